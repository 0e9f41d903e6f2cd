/*
 * Builds the library's schema in an empty in-memory database and lists how a store's database
 * differs from it. Both sides are read through the same SQLite queries, so their answers come in
 * the same form. Columns are compared by name first, and the texts that declare a table are
 * compared only when its columns agree. CanonicalSql strips case, quoting and spacing from those
 * texts, and ForeignSchemaObjects uses it for indexes too.
 */
#include "library_schema.h"

#include <cctype>

#include "schema/tables.h"
#include "statements/statement.h"

using namespace tierstamp;

namespace {

// A column as PRAGMA table_info describes it: name, then "type notnull default pk".
struct ColumnInfo {
  std::string name;
  std::string declared;
};

std::vector<ColumnInfo> TableInfo(sqlite3* db, const char* table) {
  // Table names are the library's fixed names, never input.
  Statement info(db, (std::string("PRAGMA table_info(\"") + table + "\");").c_str());
  // A table that does not exist gives no rows, so the list stays empty; SchemaDifferences reads
  // that as a missing table.
  std::vector<ColumnInfo> columns;
  while (info.prepared() && info.Step() == SQLITE_ROW) {
    auto text = [&](int i) {
      const unsigned char* value = sqlite3_column_text(info.get(), i);
      return value ? std::string(reinterpret_cast<const char*>(value)) : std::string("NULL");
    };
    // Fields 2 to 5 are type, notnull, default and pk: INTEGER, 1, NULL, 1 becomes "INTEGER NOT
    // NULL PRIMARY KEY". In a key of several columns pk is the position in the key, so anything
    // but 0 counts.
    std::string declared = text(2);
    if (text(3) != "0") declared += " NOT NULL";
    if (text(4) != "NULL") declared += " DEFAULT " + text(4);
    if (text(5) != "0") declared += " PRIMARY KEY";
    columns.push_back({text(1), declared});
  }
  return columns;
}

// The text that declares a table, as SQLite keeps it.
std::string TableSql(sqlite3* db, const char* table) {
  Statement sql(db, "SELECT sql FROM sqlite_master WHERE type='table' AND name=?;");
  if (!sql.prepared()) return "";
  BindText(sql.get(), 1, table);
  // No such table gives the same empty text as a statement that cannot be prepared.
  if (sql.Step() != SQLITE_ROW) return "";
  const unsigned char* text = sqlite3_column_text(sql.get(), 0);
  return text ? reinterpret_cast<const char*>(text) : "";
}

// The pointer leads into columns, so it holds only while that vector lives and is not changed.
const ColumnInfo* Named(const std::vector<ColumnInfo>& columns, const std::string& name) {
  for (const ColumnInfo& column : columns)
    if (column.name == name) return &column;
  return nullptr;
}

// A text of the database as a finding shows it: at most its first and its last hundred bytes or
// so, with " ... " between them.
std::string Shortened(const std::string& text) {
  constexpr size_t kHead = 120, kTail = 80;
  // Texts of up to 200 bytes stay whole. One of 1000 bytes becomes 120 + 5 + 80 = 205 bytes.
  if (text.size() <= kHead + kTail) return text;
  return text.substr(0, kHead) + " ... " + text.substr(text.size() - kTail);
}

}  // namespace

// The result serves comparison only and is not meant to be run. For example, CREATE TABLE "T" ( a
// TEXT ) becomes create table t(a text).
std::string CanonicalSql(const std::string& sql) {
  auto word = [](char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  std::string canonical;
  bool literal = false, blank = false;
  for (char c : sql) {
    if (literal || c == '\'') {
      // Text in single quotes is kept byte for byte, because case and spaces matter there. A
      // doubled quote inside a literal closes it and opens it again at once, so the state stays
      // right.
      if (c == '\'') literal = !literal;
      canonical += c;
      continue;
    }
    // blank is left as it is, so the space before a quoted name still separates it from the word
    // before.
    if (c == '"' || c == '`' || c == '[' || c == ']') continue;
    if (isspace(static_cast<unsigned char>(c))) {
      blank = true;
      continue;
    }
    // A space is written only where two words would otherwise run together; around brackets,
    // commas and operators it disappears.
    if (blank && !canonical.empty() && word(canonical.back()) && word(c)) canonical += ' ';
    blank = false;
    canonical += static_cast<char>(tolower(static_cast<unsigned char>(c)));
  }
  return canonical;
}

LibrarySchema::LibrarySchema() {
  sqlite3_open(":memory:", &db_);
  size_t count = 0;
  const Table* tables = LocalTables(&count);
  for (size_t t = 0; t < count; ++t) {
    // As the store creates them, so that their texts compare too.
    const std::string create = CreateTableStatement(tables[t]) + IndexStatement(tables[t]);
    // The table and its index go in as one string, and sqlite3_exec runs the statements in it one
    // after another.
    sqlite3_exec(db_, create.c_str(), nullptr, nullptr, nullptr);
  }
}

std::vector<std::string> SchemaDifferences(sqlite3* store) {
  std::vector<std::string> findings;
  const LibrarySchema expected;
  size_t count = 0;
  const Table* tables = LocalTables(&count);
  for (size_t t = 0; t < count; ++t) {
    std::vector<ColumnInfo> want = TableInfo(expected.get(), tables[t].name);
    std::vector<ColumnInfo> have = TableInfo(store, tables[t].name);
    // One finding stands for the whole table; going on would also report each of its columns as
    // missing.
    if (have.empty()) {
      findings.push_back(std::string("table ") + tables[t].name + ": missing");
      continue;
    }
    // Remembers the count so that the comparison of definitions below runs only if the columns
    // gave no finding. Otherwise one changed column would be reported twice.
    const size_t before = findings.size();
    for (const ColumnInfo& column : want) {
      const ColumnInfo* found = Named(have, column.name);
      std::string where = std::string("column ") + tables[t].name + "." + column.name;
      if (!found)
        findings.push_back(where + ": missing");
      else if (found->declared != column.declared)
        findings.push_back(where + ": declared \"" + Shortened(found->declared) +
                           "\", the library creates \"" + column.declared + "\"");
    }
    // The reverse pass: the loop above starts from the library's columns and cannot see extra ones
    // in the store.
    for (const ColumnInfo& column : have)
      if (!Named(want, column.name))
        findings.push_back(std::string("column ") + tables[t].name + "." + column.name +
                           ": not created by the library");
    // The same columns: the rest of the definition (constraints, collations, WITHOUT ROWID).
    const std::string declared = TableSql(store, tables[t].name);
    const std::string own = TableSql(expected.get(), tables[t].name);
    if (findings.size() == before && CanonicalSql(declared) != CanonicalSql(own))
      findings.push_back(std::string("definition of table ") + tables[t].name +
                         ": not the library's: declared as " + Shortened(declared) +
                         "; the library declares " + own);
  }
  // The library never sets the header's user version: another one comes from another program.
  Statement version(store, "PRAGMA user_version;");
  if (version.prepared() && version.Step() == SQLITE_ROW &&
      sqlite3_column_int64(version.get(), 0) != 0)
    findings.push_back("user_version " + std::to_string(sqlite3_column_int64(version.get(), 0)) +
                       ": the library leaves it 0");
  return findings;
}
