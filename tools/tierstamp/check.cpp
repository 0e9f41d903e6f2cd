// tierstamp check: what is wrong with a store's database file, read through tierstamp's own
// connection and never changed.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "database.h"
#include "exposure.h"
#include "library_schema.h"
#include "platform/output.h"
#include "schema/tables.h"
#include "statements/statement.h"

using namespace tierstamp;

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
  const std::string preliminary = std::to_string(kPreliminaryState);
  const char* preliminaryTable = LocalTable(LocalTableId::kPreTierStampFile).name;
  const char* formalTable = LocalTable(LocalTableId::kTierstampFile).name;
  for (LocalTableId id : {LocalTableId::kKnowRangeShip, LocalTableId::kTierstampBasisShip}) {
    const char* relation = LocalTable(id).name;
    if (!HasTable(store, relation)) continue;
    // The library's fixed names and state, never input.
    const std::string sql = std::string("SELECT ID, State, FileGUID FROM ") + relation +
                            " r WHERE NOT EXISTS (SELECT 1 FROM " + preliminaryTable +
                            " p WHERE r.State = " + preliminary +
                            " AND p.FileGUID = r.FileGUID) AND NOT EXISTS (SELECT 1 FROM " +
                            formalTable + " f WHERE r.State <> " + preliminary +
                            " AND f.FileGUID = r.FileGUID) ORDER BY ID;";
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

}  // namespace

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
    if (HasTable(db.get(), LocalTable(LocalTableId::kPreTierStampFile).name) &&
        HasTable(db.get(), LocalTable(LocalTableId::kTierstampFile).name))
      CheckRelations(db.get(), texts, &findings);
    CheckDuplicateKeys(db.get(), texts, &findings);
    for (const std::string& addition : ForeignSchemaObjects(db.get()))
      findings.push_back(addition);
  }
  long long parked = ParkedEntries(database);
  if (parked > 0)
    findings.push_back(std::to_string(parked) +
                       (parked == 1 ? " parked audit entry" : " parked audit entries") +
                       " in " + LocalTable(LocalTableId::kTierStampLogField).name +
                       " (`tierstamp log replay` sends them)");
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
