#include "database.h"

#include <sys/stat.h>
#include <unistd.h>

#include "report.h"

ReadOnlyDatabase::ReadOnlyDatabase(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw Failure(kExitLibrary, "cannot open " + path + ": " + reason);
  }
  sqlite3_busy_timeout(db_, 2000);  // our own connection: wait for a writer to finish
}

namespace {

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Tries to take the write lock without waiting, and gives it back at once: SQLITE_BUSY means
// another connection holds the file.
int TryWriteLock(const std::string& path) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_exec(db, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)  // the lock came; can the file be read as a database?
      rc = sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
  return rc & 0xff;
}

}  // namespace

std::string FindDatabaseCause(const std::string& path) {
  std::string directory = DirectoryOf(path);
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    return access(directory.c_str(), W_OK | X_OK) != 0 ? "permission denied: " + directory : "";
  if (!S_ISREG(info.st_mode)) return "not a file: " + path;
  if (access(path.c_str(), R_OK) != 0) return "permission denied: " + path;
  if (access(path.c_str(), W_OK) != 0) return "the database file is read-only";
  // Each write makes a journal beside the file.
  if (access(directory.c_str(), W_OK | X_OK) != 0) return "permission denied: " + directory;
  switch (TryWriteLock(path)) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "the database is locked by another process";
    case SQLITE_NOTADB:
      return "not a database: " + path;
    case SQLITE_READONLY:
      return "the database file is read-only";
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
      return "permission denied: " + path;
    default:
      return "";
  }
}
