// tierstamp's own connections to a database file, for reading it and for explaining why the
// library could not use it. The store's operations always go through the library.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "TierstampContract.h"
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

// A text of the database as a finding shows it: at most its first and its last hundred bytes or
// so, with " ... " between them.
std::string Shortened(const std::string& text);
// The first fault that PRAGMA quick_check finds in a database, and how many more (or the error
// that ended the check); empty when it finds none.
std::string QuickCheck(sqlite3* db);
// "the database is damaged: PATH, PRAGMA quick_check reports ..." when the quick check of the
// database at path finds a fault; empty when it finds none or cannot run (a lock, no database).
std::string DamageCause(const std::string& path);

// Throws a library Failure for a file that is no store: not a SQLite database (a zero-length
// file is an empty one), or one without any of the store's tables; a read Failure when the list
// of tables cannot be read.
void RequireStoreTables(sqlite3* db, const std::string& path);

// What a cause is looked for: a write that failed, or a read that found nothing (status 4) or
// did not run to its end (status 3), where only what keeps a reader out counts.
enum class Probe { kWrite, kRead };

// Why a store operation on the database at path failed, in a few words: "the database is locked
// by another process", "the database file is read-only", "permission denied: DIR" ("access
// denied" on Windows), "not a database: FILE", "not a file: FILE", "no space left on device",
// a path too long for the store, tables that differ from the library's; empty when none of
// these holds (any more).
// store: the database is the marking store's, whose tables are compared with the library's (a
// monitor-log database is the client's own).
std::string FindDatabaseCause(const std::string& path, Probe probe = Probe::kWrite,
                              bool store = true);

// Whether the database file's header says WAL journal mode.
bool InWalMode(const std::string& database);

// What keeps the store from the files beside its database: for one that it would have to make
// in a directory that this user may not write (-wal and -shm of a database in WAL mode, then
// -replay when replay is set; the -journal of one in the default mode, which each write makes
// and deletes), "permission denied: DIR (the store cannot make FILE there; ...)"; for a -wal
// or -shm that this user may not write, "permission denied: FILE". Empty when neither holds.
std::string CompanionCause(const std::string& database, bool replay);

// "the database path PATH is N bytes; the store opens at most 259 ...", or empty for a path the
// store can open.
std::string PathTooLong(const std::string& path);

// The directory part of a path ("." when it has none).
std::string DirectoryOf(const std::string& path);

// The longest database path, in bytes, that the store can open.
inline constexpr size_t kLongestDatabasePath = TIERSTAMP_PATH_CAPACITY - 1;
