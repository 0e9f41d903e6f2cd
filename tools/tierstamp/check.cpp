// tierstamp check and backup-db: what a support engineer asks of a store's database file, read
// through tierstamp's own connections and never changed.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "database.h"
#include "exposure.h"
#include "platform/output.h"
#include "platform/system.h"
#include "schema/tables.h"
#include "statements/statement.h"

namespace {

// The texts of the store that check shows, converted from its code page; one that is not valid
// there is shown with its bytes escaped, and counted.
struct ShownTexts {
  const CodePage& codePage;
  size_t invalid = 0;

  std::string Show(const unsigned char* text, int bytes) {
    if (!text) return "NULL";
    const char* at = reinterpret_cast<const char*>(text);
    std::string utf8;
    size_t bad = 0;
    if (codePage.FromStore(at, static_cast<size_t>(bytes), &utf8, &bad)) return utf8;
    ++invalid;
    return EscapedFromStore(codePage, at, static_cast<size_t>(bytes));
  }
};

// Every row of a query as texts (NULL as "NULL"), joined by " ". A query that cannot be run
// to its end is a finding: the database is damaged where it reads. A lock is no finding: the
// check ends, as the file cannot be read.
std::vector<std::string> Rows(sqlite3* db, const std::string& sql, const std::string& what,
                              ShownTexts& texts, std::vector<std::string>* findings) {
  Statement statement(db, sql.c_str());
  std::vector<std::string> rows;
  int rc = SQLITE_ERROR;
  while (statement.prepared() && (rc = statement.Step()) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement.get()); ++i)
      row += (i ? " " : "") + texts.Show(sqlite3_column_text(statement.get(), i),
                                         sqlite3_column_bytes(statement.get(), i));
    rows.push_back(row);
  }
  if (rc != SQLITE_DONE) {
    if (IsLocked(sqlite3_errcode(db))) throw ReadFailure(db, what);
    findings->push_back("damaged: " + what + " cannot be read to its end: " +
                        sqlite3_errmsg(db));
  }
  return rows;
}

bool HasTable(sqlite3* db, const char* name) {
  return FindTable(db, name) == TablePresence::kPresent;
}

// Relation rows whose marking record, in the table of their State, is gone.
void CheckRelations(sqlite3* store, ShownTexts& texts, std::vector<std::string>* findings) {
  for (const char* relation : {"KnowRangeShip", "TierstampBasisShip"}) {
    if (!HasTable(store, relation)) continue;
    std::string sql = std::string("SELECT ID, State, FileGUID FROM ") + relation +
                      " r WHERE NOT EXISTS (SELECT 1 FROM PreTierStampFile p WHERE r.State = 1 "
                      "AND p.FileGUID = r.FileGUID) AND NOT EXISTS (SELECT 1 FROM TierstampFile "
                      "f WHERE r.State <> 1 AND f.FileGUID = r.FileGUID) ORDER BY ID;";
    for (const std::string& row : Rows(store, sql, relation, texts, findings))
      findings->push_back(std::string(relation) + " row (ID State FileGUID) " + row +
                          ": its marking record is gone");
  }
}

// The tables whose rows the store finds by a key, one row per key; key is the key as the
// table's look-ups compare it, or null for the columns of the table's index.
struct KeyedTable {
  LocalTableId table;
  const char* key;
};
constexpr KeyedTable kKeyedTables[] = {
    {LocalTableId::kPreTierStampFile, nullptr}, {LocalTableId::kTierstampFile, nullptr},
    {LocalTableId::kMarkFileInfo, nullptr},     {LocalTableId::kKeyValueTemp, "KeyName"},
    {LocalTableId::kFileFingerPrint, nullptr},
};

// Keys held by more than one row: the store reads one of them and updates or deletes all.
void CheckDuplicateKeys(sqlite3* store, ShownTexts& texts, std::vector<std::string>* findings) {
  for (const KeyedTable& keyed : kKeyedTables) {
    const Table& table = LocalTable(keyed.table);
    if (!HasTable(store, table.name)) continue;
    const char* key = keyed.key ? keyed.key : table.index.columns;
    std::string names = key;
    for (size_t at; (at = names.find(" COLLATE NOCASE")) != std::string::npos;)
      names.erase(at, strlen(" COLLATE NOCASE"));
    // Table and key are the library's fixed names, never input.
    std::string sql = std::string("SELECT COUNT(*), ") + key + " FROM " + table.name +
                      " GROUP BY " + key + " HAVING COUNT(*) > 1 ORDER BY 2;";
    // A table without its key columns is a finding of the schema already.
    if (!Statement(store, sql.c_str()).prepared()) continue;
    for (const std::string& row : Rows(store, sql, table.name, texts, findings)) {
      size_t space = row.find(' ');
      findings->push_back(std::string(table.name) + ": key (" + names + ") " +
                          row.substr(space + 1) + " is held by " + row.substr(0, space) +
                          " rows");
    }
  }
}

// Whether SQLite's code of a failed copy is one of writing it: a full disk, an I/O error, a
// file that cannot be opened or written.
bool CopyNotWritten(int code) {
  switch (code & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return true;
    default:
      return false;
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
  if (IsLocked(first)) throw ReadFailure(db.get(), database);
  std::vector<std::string> findings;
  ShownTexts texts{context.codePage};
  for (const std::string& line :
       Rows(db.get(), "PRAGMA integrity_check;", "the database", texts, &findings))
    if (line != "ok") findings.push_back("integrity: " + line);
  // Without its list of tables nothing else of the file can be read.
  if (first != SQLITE_OK) {
    findings.push_back("damaged: the list of tables cannot be read: " +
                       std::string(sqlite3_errmsg(db.get())));
  } else {
    for (const std::string& difference : SchemaDifferences(db.get()))
      findings.push_back(difference);
    if (HasTable(db.get(), "PreTierStampFile") && HasTable(db.get(), "TierstampFile"))
      CheckRelations(db.get(), texts, &findings);
    CheckDuplicateKeys(db.get(), texts, &findings);
    for (const std::string& addition : ForeignSchemaObjects(db.get()))
      findings.push_back(addition);
  }
  long long parked = ParkedEntries(database);
  if (parked > 0)
    findings.push_back(std::to_string(parked) +
                       (parked == 1 ? " parked audit entry" : " parked audit entries") +
                       " in TierStampLog_Field (`tierstamp log replay` sends them)");
  for (const std::string& finding : findings) output::Print(output::kOut, "%s\n", finding.c_str());
  if (texts.invalid)
    output::Print(output::kErr,
                  "tierstamp: check: %s %s read from the store %s not valid %s text; shown with "
                  "\\xNN for each byte that is not (and \\\\ for a backslash)\n",
                  std::to_string(texts.invalid).c_str(), texts.invalid == 1 ? "text" : "texts",
                  texts.invalid == 1 ? "is" : "are", context.codePage.name().c_str());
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
  const int first = FirstRead(source.get());
  if (IsLocked(first))
    throw Failure(kExitUnreadable, "cannot copy " + database + ": " + kLockedCause);
  // What status calls no store is none here either; damage is found by the copy.
  if ((first & 0xff) != SQLITE_CORRUPT) RequireStoreTables(source.get(), database);
  // Made here, empty, so that no file that appears meanwhile is overwritten either.
  bool exists = false;
  std::string why;
  if (!tool_system::CreateNewFile(target, &exists, &why)) {
    if (exists) InputError(target + " exists; backup-db does not overwrite a file");
    throw Failure(kExitCopy, "cannot create " + target + ": " + why);
  }
  sqlite3* copy = nullptr;
  int rc = sqlite3_open_v2(target.c_str(), &copy, SQLITE_OPEN_READWRITE, nullptr);
  // The copy holds the source's schema, another program's additions included: its check runs
  // nothing of theirs either.
  if (rc == SQLITE_OK) rc = HardenConnection(copy);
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
  // The backup copies a damaged page as it is: the copy is checked before it counts.
  std::string damage = rc == SQLITE_DONE ? QuickCheck(copy) : "";
  if (rc == SQLITE_DONE) rc = sqlite3_close(copy) == SQLITE_OK ? SQLITE_DONE : SQLITE_ERROR;
  else sqlite3_close(copy);
  if (rc != SQLITE_DONE) {
    // The copy's own rollback journal goes with it.
    tool_system::RemoveFile(target + "-journal");
    tool_system::RemoveFile(target);
    if (IsLocked(rc))
      throw Failure(kExitUnreadable, "cannot copy " + database + ": " + kLockedCause);
    if ((rc & 0xff) == SQLITE_CORRUPT)
      throw Failure(kExitCheck, "the copy of " + database + " failed: the database is damaged " +
                                    "(`tierstamp check` says where): " + reason);
    if (CopyNotWritten(rc))
      throw Failure(kExitCopy, "the copy " + target + " could not be written: " + reason);
    throw Failure(kExitLibrary, "the copy of " + database + " failed: " + reason);
  }
  if (!damage.empty()) {
    // Said of the copy only while it is there to be looked at.
    const std::string copyState = tool_system::Exists(target)
                                      ? "its copy " + target + ", which is kept,"
                                      : "its copy, of which nothing is left,";
    throw Failure(kExitCheck, database + " is damaged: " + copyState +
                                  " fails PRAGMA quick_check: " + damage +
                                  "; `tierstamp check` says where the database is damaged");
  }
  output::Print(output::kOut, "%s copied to %s\n", database.c_str(), target.c_str());
}
