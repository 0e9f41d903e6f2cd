// The marking store's connection: where the database lives, opening and closing it, its tables,
// and DBExecSql, the runner of every writing statement.
#include "marking_store.h"

#include <cstring>

#include "platform/platform.h"
#include "schema.h"
#include "sql.h"
#include "trace.h"

namespace {

constexpr size_t kPathCapacity = 260;
constexpr const char kDatabaseFile[] = "vTierStampData.db";
constexpr int kBusyRetryMs = 100;
constexpr int kBusyBudgetMs = 1000;

// <directory of the library>/vTierStampData.db, or false when it does not fit kPathCapacity.
bool LocalDatabasePath(char (&path)[kPathCapacity]) {
  if (!platform::OwnModulePath(path, sizeof path)) return false;
  char* slash = strrchr(path, '/');
  // Keeps the slash: "/opt/app/lib.so" gives 9, so the name lands at path[9]. Without a slash it
  // is 0 and the bare file name remains.
  size_t directory = slash ? static_cast<size_t>(slash - path) + 1 : 0;
  // sizeof counts the name's terminating null, 17 + 1 = 18, so the directory part may take at most
  // 242 characters.
  if (directory + sizeof kDatabaseFile > sizeof path) return false;
  memcpy(path + directory, kDatabaseFile, sizeof kDatabaseFile);
  return true;
}

}  // namespace

// A constructor cannot answer a failure: the store then exists without a connection, which
// IsDBOpen tells.
CTierstampLocalData::CTierstampLocalData() {
  char path[kPathCapacity];
  if (!LocalDatabasePath(path)) {
    SCRIBE("CTierstampLocalData::Open").Print("error 打开客户端数据库失败！\n");
    return;
  }
  Open(path);
}

CTierstampLocalData::CTierstampLocalData(const char* databasePath) { Open(databasePath); }

CTierstampLocalData::~CTierstampLocalData() { Close(); }

void CTierstampLocalData::Open(const char* path) {
  if (sqlite3_open(path, &m_pDB) != SQLITE_OK) {
    SCRIBE("CTierstampLocalData::Open").Print("error 打开客户端数据库失败！\n");
    // A failed open still hands back a handle; keeping it would make the store look open.
    sqlite3_close(m_pDB);
    m_pDB = nullptr;
    return;
  }
  CreateTierstampTable();
}

void CTierstampLocalData::Close() {
  if (!m_pDB) return;
  if (sqlite3_close(m_pDB) != SQLITE_OK) {
    DebugOut("关闭数据库失败");
    DebugOut(sqlite3_errmsg(m_pDB));
  }
  m_pDB = nullptr;
}

void CTierstampLocalData::CreateTierstampTable() {
  DebugOut("###CreateTierstampTable in\n");
  if (!IsDBOpen()) {
    DebugOut("###IsDBOpen false\n");
  } else {
    size_t count = 0;
    const TableSchema* tables = LocalTables(&count);
    char message[128];
    for (size_t i = 0; i < count; ++i) {
      Statement create(m_pDB, tables[i].createStatement);
      if (!create.prepared()) {
        snprintf(message, sizeof message, "###CREATE %s false\n", tables[i].name);
        DebugOut(message);
        // The first failure skips the remaining tables but leaves the connection open.
        break;
      }
      if (DBExecSql(create.handle()) != SQLITE_DONE) {
        snprintf(message, sizeof message, "###创建%s失败", tables[i].name);
        DebugOut(message);
        break;
      }
    }
  }
  DebugOut("###CreateTierstampTable out");
}

int CTierstampLocalData::DBExecSql(sqlite3_stmt** ppStmt) {
  if (!ppStmt || !*ppStmt) {
    DebugOut("###DBExecSql param");
    return 1;
  }
  int rc = SQLITE_DONE;
  // Ten busy steps at most, each followed by a 100 ms sleep; after the tenth the caller gets
  // SQLITE_BUSY.
  for (int waited = 0; waited < kBusyBudgetMs;) {
    rc = sqlite3_step(*ppStmt);
    if (rc == SQLITE_DONE) break;
    // SQLITE_ROW ends the loop here too, so a statement that yields rows never counts as success.
    if (rc != SQLITE_BUSY) {
      DebugOut(sqlite3_errmsg(m_pDB));
      break;
    }
    SCRIBE("CTierstampLocalData::DBExecSql").Print("数据库忙碌，稍后重试\n");
    platform::SleepMs(kBusyRetryMs);
    waited += kBusyRetryMs;
  }
  sqlite3_finalize(*ppStmt);
  *ppStmt = nullptr;
  return rc;
}

WriteTransaction::~WriteTransaction() {
  if (open_) Run("ROLLBACK");
}

// A statement that fails to prepare is null, for which DBExecSql answers 1, so this is false.
bool WriteTransaction::Run(const char* sql) {
  Statement statement(store_.db(), sql);
  return store_.DBExecSql(statement.handle()) == SQLITE_DONE;
}

bool WriteTransaction::Begin() {
  // IMMEDIATE takes the write lock at once, so another writer is met here and not halfway through
  // the group.
  open_ = Run("BEGIN IMMEDIATE");
  return open_;
}

bool WriteTransaction::Commit() {
  // When COMMIT fails, open_ stays true and the destructor still rolls back.
  if (!open_ || !Run("COMMIT")) return false;
  open_ = false;
  return true;
}
