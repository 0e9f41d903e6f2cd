// tierstamp's own read-only connections to a database file and the reads made on them. The
// store's operations always go through the library.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "report.h"

// A read-only connection, closed at the end of the scope. Throws a library Failure when the file
// cannot be opened or read. A database in WAL mode is read through its -shm file; when that
// cannot be made or read (a directory the user may not write), the file is opened as immutable,
// and immutable() says so: that view may miss the last commits, still in the -wal file.
class ReadOnlyDatabase {
 public:
  explicit ReadOnlyDatabase(const std::string& path);
  ~ReadOnlyDatabase() { sqlite3_close(db_); }
  ReadOnlyDatabase(const ReadOnlyDatabase&) = delete;
  ReadOnlyDatabase& operator=(const ReadOnlyDatabase&) = delete;
  sqlite3* get() const { return db_; }
  bool immutable() const { return immutable_; }
  // The warning that an immutable view is given with, naming the file.
  std::string ImmutableWarning() const;

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
  bool immutable_ = false;
};

// Runs a query of the store's database on tierstamp's own read-only connection and hands each
// row to row(); a library Failure naming table when the database cannot be read. An immutable
// view is warned of on stderr.
void ReadRows(const std::string& database, const std::string& sql, const char* table,
              const std::function<void(sqlite3_stmt*)>& row);

// The cause of a failure when another connection holds the database.
inline constexpr char kLockedCause[] = "the database is locked by another process";

// The failure of a read on tierstamp's own connection, from SQLite's code on it: "cannot read
// WHAT: the database is locked by another process" or "...: the database is damaged (`tierstamp
// check` says where)" with exit code 6, any other cause with SQLite's message and exit code 2.
Failure ReadFailure(sqlite3* db, const std::string& what);
// Whether SQLite's code is that of a database that another process keeps locked.
bool IsLocked(int code);

// The first read of a connection, which finds out whether the file can be read at all: SQLite's
// answer to reading the list of tables.
int FirstRead(sqlite3* db);

// Whether the database has a table of that name; kUnreadable when the list of tables cannot be
// read (SQLite's code and message stay on the connection).
enum class TablePresence { kPresent, kMissing, kUnreadable };
TablePresence FindTable(sqlite3* db, const char* name);

// The rows of one of the library's tables (a fixed name, never input), or -1 when they cannot be
// counted.
long long CountTable(sqlite3* db, const char* table);

// The first fault that PRAGMA quick_check finds in a database, and how many more (or the error
// that ended the check); empty when it finds none.
std::string QuickCheck(sqlite3* db);

// Throws a library Failure for a file that is no store: not a SQLite database (a zero-length
// file is an empty one), or one without any of the store's tables; a read Failure when the list
// of tables cannot be read.
void RequireStoreTables(sqlite3* db, const std::string& path);

