#include "causes.h"

#include <fstream>

#include "database.h"
#include "library_schema.h"
#include "platform/system.h"
#include "report.h"
#include "statements/statement.h"

using namespace tierstamp;

using namespace tool_system;

std::string DamageCause(const std::string& path) {
  try {
    ReadOnlyDatabase db(path);
    const std::string fault = QuickCheck(db.get());
    if (fault.empty() || IsLocked(sqlite3_errcode(db.get()))) return "";
    return "the database is damaged: " + path + ", PRAGMA quick_check reports " + fault +
           " (`tierstamp check` says where)";
  } catch (const Failure&) {
    return "";
  }
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = LastSeparator(path);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

namespace {

// Tries to take the write lock without waiting, and gives it back at once: SQLITE_BUSY means
// another connection holds the file.
int TryWriteLock(const std::string& path) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) {
    // As the store's connection does, this one keeps the -wal and -shm files when it closes:
    // in a prepared store nobody may make them again.
    int persist = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    rc = HardenConnection(db);
  }
  if (rc == SQLITE_OK) {
    rc = sqlite3_exec(db, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)  // the lock came; can the file be read as a database?
      rc = FirstRead(db);
  }
  // The -wal and -shm that reading a damaged file made are not kept, as the store keeps none.
  if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB) {
    int persist = 0;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  }
  sqlite3_close(db);
  return rc & 0xff;
}

// Reads the file once without waiting: SQLITE_BUSY means another connection keeps readers out.
int TryRead(const std::string& path) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  if (rc == SQLITE_OK) rc = HardenConnection(db);
  if (rc == SQLITE_OK) rc = FirstRead(db);
  sqlite3_close(db);
  return rc & 0xff;
}

// Less room than this on the database's file system makes a failed write one of a full disk:
// a write needs a few pages for the journal and the database.
constexpr unsigned long long kLeastFreeBytes = 256 * 1024;

std::string Denied(const std::string& path) { return std::string(kDenied) + ": " + path; }

// The tables that differ from the library's, as one cause.
std::string SchemaCause(const std::string& path) {
  std::vector<std::string> differences;
  try {
    ReadOnlyDatabase db(path);
    differences = SchemaDifferences(db.get());
  } catch (const Failure&) {
    return "";
  }
  if (differences.empty()) return "";
  std::string cause = "the database's tables differ from the library's (" + differences[0];
  if (differences.size() > 1)
    cause += ", and " + std::to_string(differences.size() - 1) + " more";
  return cause + "; `tierstamp check` lists them): it may be of another version of the store";
}

}  // namespace

bool InWalMode(const std::string& database) {
  std::ifstream file(database, std::ios::binary);
  char header[20] = {};
  // The file format's read and write versions: 2 in WAL journal mode.
  return file.read(header, sizeof header) && header[18] == 2 && header[19] == 2;
}

std::string CompanionCause(const std::string& database, bool replay) {
  const bool wal = InWalMode(database);
  std::vector<std::string> needed;
  if (wal) {
    needed = {database + "-wal", database + "-shm"};
    for (const std::string& file : needed)
      if (KindOf(file) == FileKind::kFile && !MayWrite(file)) return Denied(file);
    if (replay) needed.push_back(database + "-replay");
  } else {
    needed = {database + "-journal"};
  }
  const std::string directory = DirectoryOf(database);
  if (MayWrite(directory)) return "";
  for (const std::string& file : needed)
    if (!wal || KindOf(file) == FileKind::kMissing)
      return Denied(directory) + " (the store cannot make " + file +
             " there; `tierstamp prepare` prepares a store for such a folder)";
  return "";
}

std::string PathTooLong(const std::string& path) {
  if (path.size() <= kLongestDatabasePath) return "";
  return "the database path " + path + " is " + std::to_string(path.size()) +
         " bytes; the store opens at most " + std::to_string(kLongestDatabasePath) +
         " (put the library in a shorter path)";
}

std::string FindDatabaseCause(const std::string& path, Probe probe, bool store) {
  std::string tooLong = PathTooLong(path);
  if (!tooLong.empty()) return tooLong;
  std::string directory = DirectoryOf(path);
  FileKind kind = KindOf(path);
  if (kind == FileKind::kMissing) {
    std::string missing = MissingDirectory(directory);
    if (!missing.empty()) return missing;
    return !MayWrite(directory) ? Denied(directory) : "";
  }
  if (kind != FileKind::kFile) return "not a file: " + path;
  if (!MayRead(path)) return Denied(path);
  if (probe == Probe::kWrite) {
    if (!MayWrite(path)) return "the database file is read-only";
    const std::string companions = CompanionCause(path, false);
    if (!companions.empty()) return companions;
    if (FreeBytes(directory) < kLeastFreeBytes) return "no space left on device: " + directory;
  }
  switch (probe == Probe::kWrite ? TryWriteLock(path) : TryRead(path)) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kLockedCause;
    case SQLITE_NOTADB:
      return "not a database: " + path;
    case SQLITE_CORRUPT:
      return "the database is damaged: " + path + " (`tierstamp check` says where)";
    case SQLITE_READONLY:  // a reader of a WAL database that cannot make its -shm file
      if (probe == Probe::kWrite) return "the database file is read-only";
      return MayWrite(directory) ? "" : Denied(directory);
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
      return MayWrite(directory) ? Denied(path) : Denied(directory);
    default:
      if (!store) return "";
      // A replay cannot take its lock without the -replay file.
      if (probe == Probe::kWrite) {
        const std::string replay = CompanionCause(path, true);
        if (!replay.empty()) return replay;
      }
      return SchemaCause(path);
  }
}
