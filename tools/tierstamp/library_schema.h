// What the library's own schema is, and how a database's schema differs from it: the tables,
// columns and definitions that the library creates, for check and status.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

// An in-memory database with the tables and look-up indexes that the library creates, as it
// creates them: what a store's database is compared with. Closed at the end of the scope.
class LibrarySchema {
 public:
  LibrarySchema();
  ~LibrarySchema() { sqlite3_close(db_); }
  LibrarySchema(const LibrarySchema&) = delete;
  LibrarySchema& operator=(const LibrarySchema&) = delete;
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Every table of the store that is missing ("table T: missing"), with the columns that differ
// from what the library creates, one line each ("column TierstampFile.FileName: missing"), or,
// where every column is the library's, whose full definition is not ("definition of table T:
// ...": a constraint, a collation, WITHOUT ROWID), and a user_version that the library does not
// write. Empty for the library's own schema.
std::vector<std::string> SchemaDifferences(sqlite3* db);

// A statement of the schema in one form for comparing: outside its string literals, in lower
// case, without the quotes of names and without the blanks that separate nothing.
std::string CanonicalSql(const std::string& sql);
