// The marking store's connection: where the database lives, opening and closing it, its tables,
// and RunWrite, the runner of every writing statement.
#include "marking/marking_store.h"

#include <cstring>
#include <string>

#include "TierstampContract.h"
#include "base/status.h"
#include "core/sql.h"
#include "platform/platform.h"
#include "schema/tables.h"

namespace tierstamp {

namespace {

constexpr size_t kPathCapacity = TIERSTAMP_PATH_CAPACITY;
constexpr const char kDatabaseFile[] = TIERSTAMP_DATABASE_FILE;

// Writes wait for a locked file for about one second, with the busy message once per 100 ms
// waited: ten of them for a write that waits the whole second.
constexpr RetryPolicy kWritePolicy = {1000, 100, SQLITE_BUSY};

// vTierStampData.db in the directory of the library, or false when it does not fit kPathCapacity.
// UTF-8, as sqlite3_open takes it.
bool LocalDatabasePath(char (&path)[kPathCapacity]) {
  char library[kPathCapacity];
  return platform::OwnModulePath(library, sizeof library) &&
         platform::JoinPath(library, kDatabaseFile, true, path, sizeof path);
}

// The size that the -wal file is cut back to after a checkpoint that reset it; when the last
// connection closes it is emptied.
constexpr const char kWalSizeLimit[] = "PRAGMA journal_size_limit=1048576;";

// The one message of a store that keeps the default journal mode.
constexpr const char kNoWriteAheadLog[] = "###WAL unavailable, default journal mode\n";
// What follows it when the switch failed with an error: SQLite's text of the error.
constexpr const char kNoWriteAheadLogWhy[] = "###WAL unavailable: %s\n";

// A result that says another connection holds the file.
bool IsBusy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

// A step of the store's connection runs as long as a write may wait for a locked file at most;
// one that runs longer ends, and its call fails.
void StatementOverran() { DebugOut("###statement ran past 1 s, stopped\n"); }
constexpr StatementBudget kStatementBudget = {kWritePolicy.budgetMs, StatementOverran};

void OpenFailed() { SCRIBE("CTierstampLocalData::Open").Print("error 打开客户端数据库失败！\n"); }

}  // namespace

CTierstampLocalData::CTierstampLocalData(AuditSource& audit) : m_audit(audit) {
  char path[kPathCapacity];
  if (!LocalDatabasePath(path)) {
    OpenFailed();
    return;
  }
  m_db.Open(path);
}

CTierstampLocalData::CTierstampLocalData(const char* databasePath, AuditSource& audit)
    : m_audit(audit) {
  m_db.Open(databasePath);
}

void MarkingConnection::Open(const char* path) {
  if (OpenStoreConnection(path, &m_handle) != SQLITE_OK || !ConfigureConnection()) {
    OpenFailed();
    // A failed open still hands back a handle; keeping it would make the store look open.
    sqlite3_close(m_handle);
    m_handle = nullptr;
    return;
  }
  m_setup = Setup::kWriteAheadLog;
  FinishSetup();
}

void MarkingConnection::FinishSetup() {
  if (m_setup == Setup::kWriteAheadLog) {
    if (!UseWriteAheadLog()) return SayDeferred("the switch to WAL");
    m_setup = Setup::kTables;
  }
  if (m_setup == Setup::kTables) {
    if (CreateTablesAndIndexes()) m_setup = Setup::kDone;
    else SayDeferred("the creation of the tables");
  }
}

void MarkingConnection::SayDeferred(const char* step) {
  if (m_deferralSaid) return;
  m_deferralSaid = true;
  DebugOutFormat(256,
                 "###setup deferred: %s waited for the database file, which another connection "
                 "holds (database is locked); it is tried again at the next call\n",
                 step);
}

bool MarkingConnection::Ready() {
  if (m_handle && m_setup != Setup::kDone) FinishSetup();
  return m_handle != nullptr;
}

// Runs a setting statement of the connection, waiting for a locked file like a write: its
// preparation reads the schema, which another connection's exclusive lock keeps locked, so the
// retry covers the preparation as well as the step. Answers the last result (SQLITE_ROW or
// SQLITE_DONE on success), with the text of its one row in *answer (empty without a row).
int MarkingConnection::RunSetting(const char* sql, std::string* answer) {
  if (answer) answer->clear();
  return RunWithRetry(
      kWritePolicy,
      [&] {
        Statement setting(m_handle, sql);
        const int rc = setting.prepared() ? setting.Step() : setting.prepareCode();
        if (rc == SQLITE_ROW && answer) {
          if (const unsigned char* text = sqlite3_column_text(setting.get(), 0))
            *answer = reinterpret_cast<const char*>(text);
        }
        return rc;
      },
      [] {});
}

bool MarkingConnection::ConfigureConnection() {
  if (HardenConnection(m_handle, &kStatementBudget) != SQLITE_OK) return false;
  // The last connection to close keeps the -wal file, emptied, and the -shm file, instead of
  // deleting them; the limit empties the log after a checkpoint that reset it.
  int persist = 1;
  sqlite3_file_control(m_handle, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  RunSetting(kWalSizeLimit);
  return true;
}

bool MarkingConnection::UseWriteAheadLog() {
  // The switch writes the file's header; it answers the mode the connection is in afterwards.
  std::string mode;
  int rc = RunSetting("PRAGMA journal_mode=WAL;", &mode);
  if (IsBusy(rc)) return false;
  if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB) {
    // Not a question of WAL: the file cannot be read. A database whose header says WAL opened
    // its -wal and -shm files to be read; they are not kept for a file that is no store.
    DebugOutFormat(256, "###database damaged, journal mode unchanged: %s\n",
                   sqlite3_errmsg(m_handle));
    int persist = 0;
    sqlite3_file_control(m_handle, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    RunSetting("PRAGMA synchronous=EXTRA;");
    return true;
  }
  std::string why = rc == SQLITE_ROW ? "" : sqlite3_errmsg(m_handle);
  const int extended = rc == SQLITE_ROW ? SQLITE_OK : sqlite3_extended_errcode(m_handle);
  const bool noJournalFile =
      extended == SQLITE_READONLY_DIRECTORY || (extended & 0xff) == SQLITE_CANTOPEN;
  if (noJournalFile && WriteAheadLogFilesExist()) {
    // The header write of the switch could not make its journal file. In a rollback journal it
    // needs one, which a folder that this user may not write never gets: a prepared store whose
    // database another program switched back to a rollback journal, its -wal and -shm files
    // still there. The switch through the in-memory journal makes none; it changes a few bytes
    // of the first page in place, which a crash leaves old or new. Without those files the log
    // could not be made after the switch either, and the file is left as it is. A mode that is
    // not WAL afterwards goes back to the default.
    std::string memory;
    if (IsBusy(RunSetting("PRAGMA journal_mode=MEMORY;", &memory))) return false;
    rc = RunSetting("PRAGMA journal_mode=WAL;", &mode);
    if (IsBusy(rc)) return false;
    if (rc != SQLITE_ROW) why = sqlite3_errmsg(m_handle);
    if (sqlite3_stricmp(mode.c_str(), "wal") != 0) RunSetting("PRAGMA journal_mode=DELETE;");
  }
  const bool wal = sqlite3_stricmp(mode.c_str(), "wal") == 0;
  if (!wal) DebugOut(kNoWriteAheadLog);
  if (!wal && !why.empty()) {
    // Why, as SQLite says it: a -wal or -shm file that cannot be opened, a database file that
    // this user may only read.
    DebugOutFormat(256, kNoWriteAheadLogWhy, why.c_str());
    SCRIBE("CTierstampLocalData::Open").Print(kNoWriteAheadLogWhy, why.c_str());
  }
  // In WAL, FULL syncs the log at every commit, which is what makes the commit durable. In the
  // default mode FULL syncs the journal and the database but not the journal's deletion, which
  // is the commit itself: after a power cut the journal can come back and roll the acknowledged
  // write back. EXTRA also syncs the directory after the deletion.
  RunSetting(wal ? "PRAGMA synchronous=FULL;" : "PRAGMA synchronous=EXTRA;");
  return true;
}

bool MarkingConnection::WriteAheadLogFilesExist() const {
  const char* database = sqlite3_db_filename(m_handle, "main");
  if (!database || !*database) return false;
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string file = std::string(database) + suffix;
    if (!platform::PathExists(file.c_str())) return false;
  }
  return true;
}

void MarkingConnection::Close() {
  if (!m_handle) return;
  if (sqlite3_close(m_handle) != SQLITE_OK) {
    DebugOut("关闭数据库失败");
    DebugOut(sqlite3_errmsg(m_handle));
  }
  m_handle = nullptr;
}

bool MarkingConnection::CreateTablesAndIndexes() {
  DebugOut("###CreateTierstampTable in\n");
  bool busy = false;
  if (!m_handle) {
    DebugOut("###IsDBOpen false\n");
  } else {
    // Runs one CREATE statement of a table or its index; false, after its message, when the
    // statement does not prepare or does not run.
    auto create = [&](const std::string& sql, const char* name) {
      char message[128];
      Statement statement(m_handle, sql.c_str());
      if (!statement.prepared()) {
        busy = IsBusy(statement.prepareCode());
        snprintf(message, sizeof message, "###CREATE %s false\n", name);
      } else if (const WriteResult end = RunWrite(statement); end != WriteResult::kDone) {
        busy = end == WriteResult::kBusy;
        snprintf(message, sizeof message, "###创建%s失败", name);
      } else {
        return true;
      }
      DebugOut(message);
      return false;
    };
    size_t count = 0;
    const Table* tables = LocalTables(&count);
    for (size_t i = 0; i < count; ++i) {
      if (!create(CreateTableStatement(tables[i]), tables[i].name)) break;
      const std::string index = IndexStatement(tables[i]);
      if (!index.empty() && !create(index, tables[i].index.name)) break;
    }
  }
  DebugOut("###CreateTierstampTable out");
  return !busy;
}

WriteResult MarkingConnection::RunWrite(Statement& statement) {
  if (!statement.prepared()) {
    DebugOut("###DBExecSql param");
    return WriteResult::kNotPrepared;
  }
  // An unbound statement's step answers the bind's failure without running anything.
  if (!statement.bound()) return statement.Step() == SQLITE_DONE ? WriteResult::kDone
                                                                 : WriteResult::kFailed;
  const int rc = RunWithRetry(
      kWritePolicy, [&statement] { return statement.Step(); },
      [] { SCRIBE("CTierstampLocalData::DBExecSql").Print("数据库忙碌，稍后重试\n"); });
  if (rc == SQLITE_DONE) return WriteResult::kDone;
  if (rc != SQLITE_BUSY) DebugOut(sqlite3_errmsg(m_handle));
  return IsBusy(rc) ? WriteResult::kBusy : WriteResult::kFailed;
}

Status MarkingConnection::CountForList(const TableStatement& count,
                                       std::initializer_list<Argument> arguments, int64_t* rows) {
  switch (CountRows(m_handle, count, nullptr, arguments, rows)) {
    case CountEnd::kNotPrepared:
      return kCountNotPrepared;
    case CountEnd::kNotStepped:
      return kStepFailed;
    case CountEnd::kCounted:
      break;
  }
  return kOk;
}

Status MarkingConnection::CountForList(const TableStatement& count,
                                       std::initializer_list<Argument> arguments, int* rows) {
  int64_t counted = 0;
  const Status status = CountForList(count, arguments, &counted);
  if (status == kOk) *rows = static_cast<int>(counted);
  return status;
}

}  // namespace tierstamp
