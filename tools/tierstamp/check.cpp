// tierstamp check and backup-db: what a support engineer asks of a store's database file, read
// through tierstamp's own connections and never changed.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "database.h"
#include "exposure.h"
#include "output.h"
#include "statement.h"
#include "system.h"
#include "tables.h"

namespace {

// Every row of a query as texts (NULL as "NULL"), joined by " ". A query that cannot be run
// to its end is a finding: the database is damaged where it reads.
std::vector<std::string> Rows(sqlite3* db, const std::string& sql, const std::string& what,
                              std::vector<std::string>* findings) {
  Statement statement(db, sql.c_str());
  std::vector<std::string> rows;
  int rc = SQLITE_ERROR;
  while (statement.prepared() && (rc = statement.Step()) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement.get()); ++i) {
      const unsigned char* text = sqlite3_column_text(statement.get(), i);
      row += (i ? " " : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    rows.push_back(row);
  }
  if (rc != SQLITE_DONE)
    findings->push_back("damaged: " + what + " cannot be read to its end: " +
                        sqlite3_errmsg(db));
  return rows;
}

bool HasTable(sqlite3* db, const char* name) {
  return FindTable(db, name) == TablePresence::kPresent;
}

// Relation rows whose marking record, in the table of their State, is gone.
void CheckRelations(sqlite3* store, std::vector<std::string>* findings) {
  for (const char* relation : {"KnowRangeShip", "TierstampBasisShip"}) {
    if (!HasTable(store, relation)) continue;
    std::string sql = std::string("SELECT ID, State, FileGUID FROM ") + relation +
                      " r WHERE NOT EXISTS (SELECT 1 FROM PreTierStampFile p WHERE r.State = 1 "
                      "AND p.FileGUID = r.FileGUID) AND NOT EXISTS (SELECT 1 FROM TierstampFile "
                      "f WHERE r.State <> 1 AND f.FileGUID = r.FileGUID) ORDER BY ID;";
    for (const std::string& row : Rows(store, sql, relation, findings))
      findings->push_back(std::string(relation) + " row (ID State FileGUID) " + row +
                          ": its marking record is gone");
  }
}

// The tables whose rows the store finds by a key, one row per key; key is the key as the
// table's look-ups compare it, or null for the columns of the table's index.
struct KeyedTable {
  const char* name;
  const char* key;
};
constexpr KeyedTable kKeyedTables[] = {
    {"PreTierStampFile", nullptr}, {"TierstampFile", nullptr}, {"MarkFileInfo", nullptr},
    {"KeyValueTemp", "KeyName"},   {"FileFingerPrint", nullptr},
};

// Keys held by more than one row: the store reads one of them and updates or deletes all.
void CheckDuplicateKeys(sqlite3* store, std::vector<std::string>* findings) {
  for (const KeyedTable& keyed : kKeyedTables) {
    if (!HasTable(store, keyed.name)) continue;
    const char* key = keyed.key ? keyed.key : LocalTable(keyed.name)->index.columns;
    std::string names = key;
    for (size_t at; (at = names.find(" COLLATE NOCASE")) != std::string::npos;)
      names.erase(at, strlen(" COLLATE NOCASE"));
    // Table and key are the library's fixed names, never input.
    std::string sql = std::string("SELECT COUNT(*), ") + key + " FROM " + keyed.name +
                      " GROUP BY " + key + " HAVING COUNT(*) > 1 ORDER BY 2;";
    // A table without its key columns is a finding of the schema already.
    if (!Statement(store, sql.c_str()).prepared()) continue;
    for (const std::string& row : Rows(store, sql, keyed.name, findings)) {
      size_t space = row.find(' ');
      findings->push_back(std::string(keyed.name) + ": key (" + names + ") " +
                          row.substr(space + 1) + " is held by " + row.substr(0, space) +
                          " rows");
    }
  }
}

}  // namespace

std::string RequireStoreDatabase(const StoreLibrary& library) {
  std::string database = library.DatabasePath();
  tool_system::FileKind kind = tool_system::KindOf(database);
  if (kind == tool_system::FileKind::kMissing)
    throw Failure(kExitLibrary, "no store database at " + database);
  if (kind != tool_system::FileKind::kFile)
    throw Failure(kExitLibrary, database + " is not a file, so not a store database");
  return database;
}

void Check(Context& context, Arguments& arguments) {
  arguments.End();
  std::string database = RequireStoreDatabase(context.library);
  ReadOnlyDatabase db(database);
  if (db.immutable()) output::Write(output::kErr, db.ImmutableWarning());
  const int first = FirstRead(db.get());
  if ((first & 0xff) == SQLITE_NOTADB)
    throw Failure(kExitLibrary, database + " is not a SQLite database, so not a store");
  std::vector<std::string> findings;
  for (const std::string& line :
       Rows(db.get(), "PRAGMA integrity_check;", "the database", &findings))
    if (line != "ok") findings.push_back("integrity: " + line);
  // Without its list of tables nothing else of the file can be read.
  if (first != SQLITE_OK) {
    findings.push_back("damaged: the list of tables cannot be read: " +
                       std::string(sqlite3_errmsg(db.get())));
  } else {
    for (const std::string& difference : SchemaDifferences(db.get()))
      findings.push_back(difference);
    if (HasTable(db.get(), "PreTierStampFile") && HasTable(db.get(), "TierstampFile"))
      CheckRelations(db.get(), &findings);
    CheckDuplicateKeys(db.get(), &findings);
    for (const std::string& addition : ForeignSchemaObjects(db.get())) findings.push_back(addition);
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
  if (target == "-")
    InputError("FILE is \"-\": backup-db writes a database file, not standard output (name "
               "a file, ./- for one called -)");
  if (tool_system::Exists(target))
    InputError(target + " exists; backup-db does not overwrite a file");
  std::string database = RequireStoreDatabase(context.library);
  ReadOnlyDatabase source(database);
  if (source.immutable()) output::Write(output::kErr, source.ImmutableWarning());
  // Made here, empty, so that no file that appears meanwhile is overwritten either.
  bool exists = false;
  std::string why;
  if (!tool_system::CreateNewFile(target, &exists, &why)) {
    if (exists) InputError(target + " exists; backup-db does not overwrite a file");
    throw Failure(kExitLibrary, "cannot create " + target + ": " + why);
  }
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
    // The copy's own rollback journal goes with it.
    tool_system::RemoveFile(target + "-journal");
    tool_system::RemoveFile(target);
    throw Failure(kExitLibrary, "the copy of " + database + " failed: " + reason);
  }
  output::Print(output::kOut, "%s copied to %s\n", database.c_str(), target.c_str());
}
