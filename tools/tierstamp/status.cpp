// tierstamp status: what the store beside the library holds, read without changing it.
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "causes.h"
#include "command_io.h"
#include "commands.h"
#include "database.h"
#include "exposure.h"
#include "library_schema.h"
#include "platform/output.h"
#include "platform/permissions.h"
#include "platform/system.h"
#include "schema/tables.h"

using namespace tierstamp;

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

// Row counts of the store's tables; -1 for a table that is missing.
struct Counts {
  // Starting at -1 lets ReadCounts skip a missing table without writing anything, and keeps it
  // distinct from an empty table, whose count is 0.
  std::vector<long long> rows = std::vector<long long>(TableCount(), -1);
  size_t present = 0;
};

Counts ReadCounts(const ReadOnlyDatabase& db, const std::string& path) {
  RequireStoreTables(db.get(), path);
  Counts counts;
  for (size_t i = 0; i < TableCount(); ++i) {
    const TablePresence presence = FindTable(db.get(), TableName(i));
    if (presence == TablePresence::kUnreadable) throw ReadFailure(db.get(), path);
    if (presence == TablePresence::kMissing) continue;
    counts.rows[i] = CountTable(db.get(), TableName(i));
    if (counts.rows[i] < 0) throw ReadFailure(db.get(), path + ", table " + TableName(i));
    ++counts.present;
  }
  return counts;
}

// What a support engineer should know of the store beyond its rows: a directory or file that the
// user may not write, where the store cannot create or change its database; a file of the store
// that another ordinary user owns, and so may change at will; tables that differ from the
// library's, and objects that another program added.
std::vector<std::string> Warnings(const std::string& database, sqlite3* db) {
  std::vector<std::string> warnings;
  const std::string companions = CompanionCause(database, true);
  if (!companions.empty())
    warnings.push_back(companions);
  else if (!tool_system::MayWrite(database))
    warnings.push_back("the database file is read-only: every store operation that writes fails");
  for (const char* suffix : {"", "-wal", "-shm", "-replay"}) {
    const std::string owner = permissions::OtherOwner(database + suffix);
    if (!owner.empty())
      warnings.push_back(database + suffix + " is " + owner +
                         ", who may change or replace it at will");
  }
  for (const std::string& difference : SchemaDifferences(db))
    if (difference.rfind("table ", 0) != 0)  // a missing table is shown in the list of tables
      warnings.push_back("not the library's schema: " + difference);
  for (const std::string& addition : ForeignSchemaObjects(db))
    warnings.push_back("not the library's schema: " + addition);
  return warnings;
}

// The warnings of the code that the store loads, as status shows them.
std::vector<std::string> CodeWarnings(const std::vector<std::string>& code) {
  std::vector<std::string> warnings;
  for (const std::string& exposed : code)
    warnings.push_back(exposed + " (every client and service that loads the store runs this "
                                 "code: only the administrators should be able to change it)");
  return warnings;
}

// The database file, or the failure that says why there is none.
void RequireDatabaseFile(const std::string& database) {
  tool_system::FileKind kind = tool_system::KindOf(database);
  if (kind == tool_system::FileKind::kMissing) {
    std::string error = "no store database at " + database;
    std::string directory = DirectoryOf(database);
    // The causes are tried from the most specific: a path that is too long, then a directory
    // without write access. Only when neither applies is the missing file put down to a store that
    // has not been opened yet.
    if (!PathTooLong(database).empty())
      error += "; " + PathTooLong(database);
    else if (!tool_system::MayWrite(directory))
      error += "; " + std::string(tool_system::kDenied) + ": " + directory +
               " (this user cannot write the store's directory, so the library cannot create "
               "its database there)";
    else
      error += ": the library creates it when a command first opens the store, for example "
               "`tierstamp info list 1`";
    throw Failure(kExitLibrary, error);
  }
  if (kind != tool_system::FileKind::kFile)
    throw Failure(kExitLibrary, database + " is not a file, so not a store database");
}

// load: whether the library may be loaded to create its objects. Answers whether the database
// is damaged: shown, and the command then fails.
bool ShowStatus(StoreLibrary& library, const std::string& database, bool json, bool load,
                const std::vector<std::string>& codeWarnings) {
  RequireDatabaseFile(database);
  ReadOnlyDatabase db(database);
  if (db.immutable()) output::Write(output::kErr, db.ImmutableWarning());
  Counts counts = ReadCounts(db, database);
  std::vector<std::string> warnings = Warnings(database, db.get());
  // A count may read an index rather than its table: only the quick check sees every page.
  const std::string damage = QuickCheck(db.get());
  if (!damage.empty() && IsLocked(sqlite3_errcode(db.get()))) throw ReadFailure(db.get(), database);
  if (!damage.empty())
    warnings.push_back("the database is damaged: PRAGMA quick_check reports " + damage +
                       " (`tierstamp check` says where)");
  // With every table there, opening a store changes nothing; otherwise it would add tables.
  bool whole = counts.present == TableCount() && load;
  if (whole) {
    { HeldMarkingStore store(library); }
    { HeldMonitorStore monitor(library); }
  }
  warnings.insert(warnings.end(), codeWarnings.begin(), codeWarnings.end());
  const long long parked = counts.rows[static_cast<size_t>(LocalTableId::kTierStampLogField)];

  if (json) {
    Json::Value out(Json::objectValue);
    out["library"] = library.path();
    out["database"] = database;
    out["exists"] = true;
    out["objectsCreated"] = whole;
    Json::Value tables(Json::objectValue);
    for (size_t i = 0; i < TableCount(); ++i)
      tables[TableName(i)] = counts.rows[i] < 0 ? Json::Value()
                                                : Json::Value(Json::Int64{counts.rows[i]});
    out["tables"] = tables;
    out["parked"] = parked < 0 ? Json::Value() : Json::Value(Json::Int64{parked});
    Json::Value list(Json::arrayValue);
    for (const std::string& warning : warnings) list.append(warning);
    out["warnings"] = list;
    out["damaged"] = !damage.empty();
    PrintJson(out);
    return !damage.empty();
  }
  output::Print(output::kOut, "library:  %s\n", library.path().c_str());
  output::Print(output::kOut, "database: %s\n", database.c_str());
  if (whole)
    output::Print(output::kOut,
                  "objects:  TierstampFileInfo and IFileSecDB created and released\n");
  else if (!load)
    output::Print(output::kOut, "objects:  not created (the library was not loaded)\n");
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
    output::Print(output::kOut, "parked audit entries: unknown (%s is missing)\n",
                  LocalTable(LocalTableId::kTierStampLogField).name);
  else
    output::Print(output::kOut,
                  "parked audit entries: %lld (sent again by `tierstamp log replay`)\n", parked);
  for (const std::string& warning : warnings)
    output::Print(output::kOut, "warning: %s\n", warning.c_str());
  return !damage.empty();
}

}  // namespace

// With --json a store that cannot be shown is an object too: the library, the database, whether
// the file exists, the error and the warnings. Run as root or as an administrator where others
// may change the code it would load, status shows what it reads without the library, then
// fails with the reason.
void Status(Context& context, Arguments& arguments) {
  bool json = arguments.TakeFlag("--json");
  arguments.End();
  StoreLibrary& library = context.library;
  const std::vector<std::string> exposed = CodeOthersMayChange(library);
  const std::vector<std::string> codeWarnings = CodeWarnings(exposed);
  const std::string refusal = PrivilegedLoadRefusal(exposed);
  std::string database = library.DatabasePath();
  bool damaged = false;
  try {
    if (refusal.empty()) library.Load();
    damaged = ShowStatus(library, database, json, refusal.empty(), codeWarnings);
  } catch (const Failure& failure) {
    if (!json) {
      for (const std::string& warning : codeWarnings)
        output::Print(output::kOut, "warning: %s\n", warning.c_str());
      throw;
    }
    Json::Value out(Json::objectValue);
    out["library"] = library.path();
    out["database"] = database;
    out["exists"] = tool_system::Exists(database);
    out["error"] = failure.what();
    Json::Value list(Json::arrayValue);
    for (const std::string& warning : codeWarnings) list.append(warning);
    out["warnings"] = list;
    PrintJson(out);
    throw;
  }
  if (!refusal.empty()) throw Failure(kExitUnsafeCode, refusal);
  if (damaged)
    throw Failure(kExitUnreadable, database + " is damaged (`tierstamp check` says where)");
}
