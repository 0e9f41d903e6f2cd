// tierstamp's own connections to a database file, for reading it and for explaining why the
// library could not use it. The store's operations always go through the library.
#pragma once

#include <sqlite3.h>

#include <string>

// A read-only connection, closed at the end of the scope. Throws a library Failure when the file
// cannot be opened.
class ReadOnlyDatabase {
 public:
  explicit ReadOnlyDatabase(const std::string& path);
  ~ReadOnlyDatabase() { sqlite3_close(db_); }
  ReadOnlyDatabase(const ReadOnlyDatabase&) = delete;
  ReadOnlyDatabase& operator=(const ReadOnlyDatabase&) = delete;
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Why a store operation on the database at path failed, in a few words: "the database is locked
// by another process", "the database file is read-only", "permission denied: DIR", "not a
// database: FILE", "not a file: FILE"; empty when none of these holds (any more).
std::string FindDatabaseCause(const std::string& path);
