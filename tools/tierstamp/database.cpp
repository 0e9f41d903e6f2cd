#include "database.h"

#include <algorithm>

#include "platform/output.h"
#include "report.h"
#include "schema/tables.h"
#include "statements/statement.h"

using namespace tierstamp;

bool IsLocked(int code) { return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED; }

Failure ReadFailure(sqlite3* db, const std::string& what) {
  const int code = sqlite3_errcode(db) & 0xff;
  if (IsLocked(code))
    return Failure(kExitUnreadable, "cannot read " + what + ": " + kLockedCause);
  if (code == SQLITE_CORRUPT)
    return Failure(kExitUnreadable,
                   "cannot read " + what + ": the database is damaged (`tierstamp check` says where)");
  return Failure(kExitLibrary, "cannot read " + what + ": " + sqlite3_errmsg(db));
}

int FirstRead(sqlite3* db) {
  return sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
}

TablePresence FindTable(sqlite3* db, const char* name) {
  Statement exists(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?;");
  if (!exists.prepared()) return TablePresence::kUnreadable;
  BindText(exists.get(), 1, name);
  return exists.Step() == SQLITE_ROW ? TablePresence::kPresent : TablePresence::kMissing;
}

long long CountTable(sqlite3* db, const char* table) {
  const std::string sql = std::string("SELECT COUNT(*) FROM \"") + table + "\";";
  Statement count(db, sql.c_str());
  if (!count.prepared() || count.Step() != SQLITE_ROW) return -1;
  return sqlite3_column_int64(count.get(), 0);
}

namespace {

// A URI that names the file as immutable: SQLite then takes no locks and reads no -wal or -shm.
std::string ImmutableUri(const std::string& path) {
  std::string uri = "file://";
  if (!path.empty() && path[0] != '/' && path[0] != '\\') uri += '/';  // file:///C:/... on Windows
  for (char c : path) {
    if (c == '\\') uri += '/';
    else if (c == '%') uri += "%25";
    else if (c == '?') uri += "%3f";
    else if (c == '#') uri += "%23";
    else uri += c;
  }
  return uri + "?immutable=1";
}

}  // namespace

ReadOnlyDatabase::ReadOnlyDatabase(const std::string& path) : path_(path) {
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
  // Others may have written the file: its schema runs nothing of theirs here either.
  if (rc == SQLITE_OK) rc = HardenConnection(db_);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db_, 2000);  // our own connection: wait for a writer to finish
    rc = FirstRead(db_) & 0xff;
    // WAL without a usable -shm: the directory may not be written, or the -shm not read.
    if (rc == SQLITE_READONLY || rc == SQLITE_CANTOPEN) {
      sqlite3_close(db_);
      db_ = nullptr;
      rc = sqlite3_open_v2(ImmutableUri(path).c_str(), &db_,
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
      if (rc == SQLITE_OK) rc = HardenConnection(db_);
      immutable_ = true;
    } else {
      // A lock that did not end while the first read waited: the next reads fail at once.
      if (IsLocked(rc)) sqlite3_busy_timeout(db_, 0);
      rc = SQLITE_OK;  // other failures show at the statements that meet them
    }
  }
  if (rc != SQLITE_OK) {
    std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw Failure(kExitLibrary, "cannot open " + path + ": " + reason);
  }
}

std::string ReadOnlyDatabase::ImmutableWarning() const {
  return "tierstamp: warning: " + path_ +
         " cannot be read beside its writers (this user cannot make or read its -shm file); "
         "it was read as a file that does not change, and the last commits, which may still be "
         "in its -wal file, may be missing\n";
}

void ReadRows(const std::string& database, const std::string& sql, const char* table,
              const std::function<void(sqlite3_stmt*)>& row) {
  ReadOnlyDatabase db(database);
  if (db.immutable()) output::Write(output::kErr, db.ImmutableWarning());
  Statement rows(db.get(), sql.c_str());
  int rc = SQLITE_ERROR;
  while (rows.prepared() && (rc = rows.Step()) == SQLITE_ROW) row(rows.get());
  if (rc != SQLITE_DONE) throw ReadFailure(db.get(), table);
}

// The first fault that PRAGMA quick_check finds in a database, and how many more; empty when
// it finds none.
std::string QuickCheck(sqlite3* db) {
  Statement check(db, "PRAGMA quick_check;");
  std::vector<std::string> faults;
  int rc = SQLITE_ERROR;
  while (check.prepared() && (rc = check.Step()) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(check.get(), 0);
    std::string lines = text ? reinterpret_cast<const char*>(text) : "NULL";
    // A row may hold several lines, under a heading "*** in database main ***".
    for (size_t at = 0, end; at < lines.size(); at = end + 1) {
      end = std::min(lines.find('\n', at), lines.size());
      std::string line = lines.substr(at, end - at);
      if (line != "ok" && line.rfind("***", 0) != 0) faults.push_back(line);
    }
  }
  if (rc != SQLITE_DONE) faults.push_back(sqlite3_errmsg(db));
  if (faults.empty()) return "";
  if (faults.size() == 1) return faults[0];
  return faults[0] + ", and " + std::to_string(faults.size() - 1) + " more";
}

void RequireStoreTables(sqlite3* db, const std::string& path) {
  size_t count = 0;
  const Table* tables = LocalTables(&count);
  for (size_t i = 0; i < count; ++i) {
    const TablePresence presence = FindTable(db, tables[i].name);
    if (presence == TablePresence::kPresent) return;
    if (presence == TablePresence::kUnreadable) {
      if ((sqlite3_errcode(db) & 0xff) == SQLITE_NOTADB)
        throw Failure(kExitLibrary, path + " is not a SQLite database, so not a store");
      throw ReadFailure(db, path);
    }
  }
  throw Failure(kExitLibrary,
                path + " is a SQLite database but not a store: it has none of the store's tables");
}
