#include "database.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

#include "platform/output.h"
#include "platform/system.h"
#include "report.h"
#include "schema/tables.h"
#include "statements/statement.h"

using namespace tool_system;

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

std::string DirectoryOf(const std::string& path) {
  size_t slash = LastSeparator(path);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

namespace {

// A column as PRAGMA table_info describes it: name, then "type notnull default pk".
struct ColumnInfo {
  std::string name;
  std::string declared;
};

std::vector<ColumnInfo> TableInfo(sqlite3* db, const char* table) {
  // Table names are the library's fixed names, never input.
  Statement info(db, (std::string("PRAGMA table_info(\"") + table + "\");").c_str());
  std::vector<ColumnInfo> columns;
  while (info.prepared() && info.Step() == SQLITE_ROW) {
    auto text = [&](int i) {
      const unsigned char* value = sqlite3_column_text(info.get(), i);
      return value ? std::string(reinterpret_cast<const char*>(value)) : std::string("NULL");
    };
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
  if (sql.Step() != SQLITE_ROW) return "";
  const unsigned char* text = sqlite3_column_text(sql.get(), 0);
  return text ? reinterpret_cast<const char*>(text) : "";
}

const ColumnInfo* Named(const std::vector<ColumnInfo>& columns, const std::string& name) {
  for (const ColumnInfo& column : columns)
    if (column.name == name) return &column;
  return nullptr;
}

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

std::string CanonicalSql(const std::string& sql) {
  auto word = [](char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  std::string canonical;
  bool literal = false, blank = false;
  for (char c : sql) {
    if (literal || c == '\'') {
      if (c == '\'') literal = !literal;
      canonical += c;
      continue;
    }
    if (c == '"' || c == '`' || c == '[' || c == ']') continue;
    if (isspace(static_cast<unsigned char>(c))) {
      blank = true;
      continue;
    }
    if (blank && !canonical.empty() && word(canonical.back()) && word(c)) canonical += ' ';
    blank = false;
    canonical += static_cast<char>(tolower(static_cast<unsigned char>(c)));
  }
  return canonical;
}

std::string Shortened(const std::string& text) {
  constexpr size_t kHead = 120, kTail = 80;
  if (text.size() <= kHead + kTail) return text;
  return text.substr(0, kHead) + " ... " + text.substr(text.size() - kTail);
}

LibrarySchema::LibrarySchema() {
  sqlite3_open(":memory:", &db_);
  size_t count = 0;
  const Table* tables = LocalTables(&count);
  for (size_t t = 0; t < count; ++t) {
    // As the store creates them, so that their texts compare too.
    const std::string create = CreateTableStatement(tables[t]) + IndexStatement(tables[t]);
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
    if (have.empty()) {
      findings.push_back(std::string("table ") + tables[t].name + ": missing");
      continue;
    }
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
