#include "database.h"

#include "report.h"
#include "system.h"

using namespace tool_system;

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
  size_t slash = LastSeparator(path);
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
  FileKind kind = KindOf(path);
  if (kind == FileKind::kMissing)
    return !MayWrite(directory) ? "permission denied: " + directory : "";
  if (kind != FileKind::kFile) return "not a file: " + path;
  if (!MayRead(path)) return "permission denied: " + path;
  if (!MayWrite(path)) return "the database file is read-only";
  // Each write makes a journal beside the file.
  if (!MayWrite(directory)) return "permission denied: " + directory;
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
