// tierstamp status: what the store beside the library holds, read without changing it.
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "database.h"
#include "output.h"
#include "sql.h"
#include "system.h"
#include "tables.h"

namespace {

// The store's tables, in the order the library creates them.
size_t TableCount() {
  size_t count = 0;
  LocalTables(&count);
  return count;
}
const char* TableName(size_t i) {
  size_t count = 0;
  return LocalTables(&count)[i].name;
}
constexpr const char kOfflineTable[] = "TierStampLog_Field";

// Row counts of the store's tables; -1 for a table that is missing.
struct Counts {
  std::vector<long long> rows = std::vector<long long>(TableCount(), -1);
  size_t present = 0;
};

Counts ReadCounts(const std::string& path) {
  ReadOnlyDatabase db(path);
  Counts counts;
  for (size_t i = 0; i < TableCount(); ++i) {
    Statement exists(db.get(), "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?;");
    if (!exists.prepared()) {
      if (sqlite3_errcode(db.get()) == SQLITE_NOTADB)
        throw Failure(kExitLibrary, path + " is not a SQLite database, so not a store");
      throw Failure(kExitLibrary, "cannot read " + path + ": " + sqlite3_errmsg(db.get()));
    }
    BindText(exists.get(), 1, TableName(i));
    counts.rows[i] = -1;
    if (exists.Step() != SQLITE_ROW) continue;
    // Table names are the fixed names above, never input.
    std::string sql = std::string("SELECT COUNT(*) FROM \"") + TableName(i) + "\";";
    Statement count(db.get(), sql.c_str());
    if (!count.prepared() || count.Step() != SQLITE_ROW)
      throw Failure(kExitLibrary, "cannot count the rows of " + std::string(TableName(i)) + ": " +
                                      sqlite3_errmsg(db.get()));
    counts.rows[i] = sqlite3_column_int64(count.get(), 0);
    ++counts.present;
  }
  if (counts.present == 0)
    throw Failure(kExitLibrary, path + " is a SQLite database but not a store: it has none of "
                                       "the store's tables");
  return counts;
}

}  // namespace

long long ParkedEntries(const std::string& database) {
  try {
    ReadOnlyDatabase db(database);
    std::string sql = std::string("SELECT COUNT(*) FROM \"") + kOfflineTable + "\";";
    Statement count(db.get(), sql.c_str());
    if (!count.prepared() || count.Step() != SQLITE_ROW) return -1;
    return sqlite3_column_int64(count.get(), 0);
  } catch (const Failure&) {
    return -1;
  }
}

void Status(Context& context, Arguments& arguments) {
  bool json = arguments.TakeFlag("--json");
  arguments.End();
  StoreLibrary& library = context.library;
  library.Load();
  std::string database = library.DatabasePath();
  tool_system::FileKind kind = tool_system::KindOf(database);
  if (kind == tool_system::FileKind::kMissing)
    throw Failure(kExitLibrary, "no store database at " + database +
                                    ": the library creates it when a command first opens the "
                                    "store, for example `tierstamp info list 1`");
  if (kind != tool_system::FileKind::kFile)
    throw Failure(kExitLibrary, database + " is not a file, so not a store database");
  Counts counts = ReadCounts(database);
  // With every table there, opening a store changes nothing; otherwise it would add tables.
  bool whole = counts.present == TableCount();
  if (whole) {
    { MarkingStore store(library); }
    { MonitorStore monitor(library); }
  }
  long long parked = -1;
  for (size_t i = 0; i < TableCount(); ++i)
    if (std::string(TableName(i)) == kOfflineTable) parked = counts.rows[i];

  if (json) {
    Json::Value out(Json::objectValue);
    out["library"] = library.path();
    out["database"] = database;
    out["objectsCreated"] = whole;
    Json::Value tables(Json::objectValue);
    for (size_t i = 0; i < TableCount(); ++i)
      tables[TableName(i)] = counts.rows[i] < 0 ? Json::Value()
                                                : Json::Value(Json::Int64{counts.rows[i]});
    out["tables"] = tables;
    out["parked"] = parked < 0 ? Json::Value() : Json::Value(Json::Int64{parked});
    PrintJson(out);
    return;
  }
  output::Print(output::kOut, "library:  %s\n", library.path().c_str());
  output::Print(output::kOut, "database: %s\n", database.c_str());
  if (whole)
    output::Print(output::kOut,
                  "objects:  TierstampFileInfo and IFileSecDB created and released\n");
  else
    output::Print(output::kOut, "objects:  not created (a store would add the missing tables)\n");
  output::Print(output::kOut, "tables (rows):\n");
  for (size_t i = 0; i < TableCount(); ++i) {
    if (counts.rows[i] < 0)
      output::Print(output::kOut, "  %-20s missing\n", TableName(i));
    else
      output::Print(output::kOut, "  %-20s %lld\n", TableName(i), counts.rows[i]);
  }
  if (parked < 0)
    output::Print(output::kOut, "parked audit entries: unknown (%s is missing)\n", kOfflineTable);
  else
    output::Print(output::kOut,
                  "parked audit entries: %lld (sent again by `tierstamp log replay`)\n", parked);
}
