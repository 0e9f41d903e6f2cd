// tierstamp check and backup-db: what a support engineer asks of a store's database file, read
// through tierstamp's own connections and never changed.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "database.h"
#include "output.h"
#include "sql.h"
#include "system.h"
#include "tables.h"

namespace {

// The database beside the library, which must be a file.
std::string StoreDatabase(Context& context) {
  std::string database = context.library.DatabasePath();
  tool_system::FileKind kind = tool_system::KindOf(database);
  if (kind == tool_system::FileKind::kMissing)
    throw Failure(kExitLibrary, "no store database at " + database);
  if (kind != tool_system::FileKind::kFile)
    throw Failure(kExitLibrary, database + " is not a file, so not a store database");
  return database;
}

// Every row of a query as texts (NULL as "NULL"), joined by " ".
std::vector<std::string> Rows(sqlite3* db, const std::string& sql) {
  Statement statement(db, sql.c_str());
  if (!statement.prepared())
    throw Failure(kExitLibrary, "cannot read the database: " + std::string(sqlite3_errmsg(db)));
  std::vector<std::string> rows;
  int rc;
  while ((rc = statement.Step()) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement.get()); ++i) {
      const unsigned char* text = sqlite3_column_text(statement.get(), i);
      row += (i ? " " : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    rows.push_back(row);
  }
  if (rc != SQLITE_DONE)
    throw Failure(kExitLibrary, "cannot read the database: " + std::string(sqlite3_errmsg(db)));
  return rows;
}

// A column as PRAGMA table_info describes it: name, then "type notnull default pk".
struct ColumnInfo {
  std::string name;
  std::string declared;
};

std::vector<ColumnInfo> TableInfo(sqlite3* db, const char* table) {
  // Table names are the library's fixed names, never input.
  Statement info(db, (std::string("PRAGMA table_info(\"") + table + "\");").c_str());
  std::vector<ColumnInfo> columns;
  while (info.prepared() && info.Step() == SQLITE_ROW) {
    auto text = [&](int i) {
      const unsigned char* value = sqlite3_column_text(info.get(), i);
      return value ? std::string(reinterpret_cast<const char*>(value)) : std::string("NULL");
    };
    std::string declared = text(2);
    if (text(3) != "0") declared += " NOT NULL";
    if (text(4) != "NULL") declared += " DEFAULT " + text(4);
    if (text(5) != "0") declared += " PRIMARY KEY";
    columns.push_back({text(1), declared});
  }
  return columns;
}

// The tables and columns that the library creates, compared with the store's.
void CheckSchema(sqlite3* store, std::vector<std::string>* findings) {
  sqlite3* expected = nullptr;
  sqlite3_open(":memory:", &expected);
  size_t count = 0;
  const Table* tables = LocalTables(&count);
  for (size_t t = 0; t < count; ++t) {
    std::string create = std::string("CREATE TABLE \"") + tables[t].name + "\"(" +
                         ColumnDeclarations(tables[t]) + ");";
    sqlite3_exec(expected, create.c_str(), nullptr, nullptr, nullptr);
    std::vector<ColumnInfo> want = TableInfo(expected, tables[t].name);
    std::vector<ColumnInfo> have = TableInfo(store, tables[t].name);
    if (have.empty()) {
      findings->push_back(std::string("table ") + tables[t].name + ": missing");
      continue;
    }
    for (const ColumnInfo& column : want) {
      const ColumnInfo* found = nullptr;
      for (const ColumnInfo& candidate : have)
        if (candidate.name == column.name) found = &candidate;
      std::string where = std::string("column ") + tables[t].name + "." + column.name;
      if (!found)
        findings->push_back(where + ": missing");
      else if (found->declared != column.declared)
        findings->push_back(where + ": declared \"" + found->declared + "\", the library creates \"" +
                            column.declared + "\"");
    }
    for (const ColumnInfo& column : have) {
      bool known = false;
      for (const ColumnInfo& candidate : want) known = known || candidate.name == column.name;
      if (!known)
        findings->push_back(std::string("column ") + tables[t].name + "." + column.name +
                            ": not created by the library");
    }
  }
  sqlite3_close(expected);
}

// Relation rows whose marking record, in the table of their State, is gone.
void CheckRelations(sqlite3* store, std::vector<std::string>* findings) {
  for (const char* relation : {"KnowRangeShip", "TierstampBasisShip"}) {
    std::string sql = std::string("SELECT ID, State, FileGUID FROM ") + relation +
                      " r WHERE NOT EXISTS (SELECT 1 FROM PreTierStampFile p WHERE r.State = 1 "
                      "AND p.FileGUID = r.FileGUID) AND NOT EXISTS (SELECT 1 FROM TierstampFile "
                      "f WHERE r.State <> 1 AND f.FileGUID = r.FileGUID) ORDER BY ID;";
    for (const std::string& row : Rows(store, sql))
      findings->push_back(std::string(relation) + " row (ID State FileGUID) " + row +
                          ": its marking record is gone");
  }
}

bool HasTable(sqlite3* db, const char* name) {
  Statement exists(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?;");
  BindText(exists.get(), 1, name);
  return exists.prepared() && exists.Step() == SQLITE_ROW;
}

}  // namespace

void Check(Context& context, Arguments& arguments) {
  arguments.End();
  std::string database = StoreDatabase(context);
  ReadOnlyDatabase db(database);
  std::vector<std::string> findings;
  for (const std::string& line : Rows(db.get(), "PRAGMA integrity_check;"))
    if (line != "ok") findings.push_back("integrity: " + line);
  CheckSchema(db.get(), &findings);
  if (HasTable(db.get(), "PreTierStampFile") && HasTable(db.get(), "TierstampFile")) {
    if (HasTable(db.get(), "KnowRangeShip") && HasTable(db.get(), "TierstampBasisShip"))
      CheckRelations(db.get(), &findings);
  }
  long long parked = ParkedEntries(database);
  if (parked > 0)
    findings.push_back(std::to_string(parked) +
                       (parked == 1 ? " parked audit entry" : " parked audit entries") +
                       " in TierStampLog_Field (`tierstamp log replay` sends them)");
  for (const std::string& finding : findings) output::Print(output::kOut, "%s\n", finding.c_str());
  if (!findings.empty())
    throw Failure(kExitCheck, std::to_string(findings.size()) +
                                  (findings.size() == 1 ? " finding" : " findings") + " in " +
                                  database);
  output::Print(output::kOut, "%s: all is well\n", database.c_str());
}

void BackupDb(Context& context, Arguments& arguments) {
  std::string target = arguments.Next("FILE");
  arguments.End();
  if (target.empty()) InputError("FILE is empty");
  if (tool_system::Exists(target))
    InputError(target + " exists; backup-db does not overwrite a file");
  std::string database = StoreDatabase(context);
  // Made here, empty, so that no file that appears meanwhile is overwritten either.
  bool exists = false;
  std::string why;
  if (!tool_system::CreateNewFile(target, &exists, &why)) {
    if (exists) InputError(target + " exists; backup-db does not overwrite a file");
    throw Failure(kExitLibrary, "cannot create " + target + ": " + why);
  }
  ReadOnlyDatabase source(database);
  sqlite3* copy = nullptr;
  int rc = sqlite3_open_v2(target.c_str(), &copy, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_backup* backup = rc == SQLITE_OK ? sqlite3_backup_init(copy, "main", source.get(), "main")
                                           : nullptr;
  if (backup) {
    // Copies in one pass; a writer that holds the file makes it wait, up to a few seconds.
    for (int attempt = 0; attempt < 50; ++attempt) {
      rc = sqlite3_backup_step(backup, -1);
      if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
      sqlite3_sleep(100);
    }
    sqlite3_backup_finish(backup);
  }
  std::string reason = copy ? sqlite3_errmsg(copy) : "out of memory";
  if (rc == SQLITE_DONE) rc = sqlite3_close(copy) == SQLITE_OK ? SQLITE_DONE : SQLITE_ERROR;
  else sqlite3_close(copy);
  if (rc != SQLITE_DONE) {
    tool_system::RemoveFile(target);
    throw Failure(kExitLibrary, "the copy of " + database + " failed: " + reason);
  }
  output::Print(output::kOut, "%s copied to %s\n", database.c_str(), target.c_str());
}
