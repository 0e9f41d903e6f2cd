// The monitor-log store. Every operation opens a connection at the stored path (OpenDB), runs its
// statements through the busy-retrying runner (ExecDB for statements that change rows, SelectDB
// for the count) and closes the connection (CloseDB) before it returns. Every value
// from the caller is bound as a parameter; the statements are the table's (StatementsOf).
#include "monitor/monitor_log.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/text.h"
#include "core/sql.h"
#include "core/trace.h"
#include "platform/platform.h"
#include "schema/tables.h"

namespace tierstamp {

namespace {

constexpr size_t kMessageCapacity = 512;      // formatted messages: 511 characters
constexpr size_t kCreateMessageCapacity = 128;  // the table-creation message: 127 characters

// Trace texts that hosts and their support tools know. They name the calls and the connection
// variable of the store's first form (sqlite3_exec, sqlite3_get_table, z_pDB), which this code no
// longer has: they are fixed texts, kept as they are.
constexpr const char kExecBusy[] = "sqlite3_exec is busy,try again!\n";
constexpr const char kSelectBusy[] = "sqlite3_get_table is busy,try again!\n";
constexpr const char kExecError[] = "error sqlite3_exec[%s], %s\n";
constexpr const char kSelectError[] = "error sqlite3_get_table[%s], %s\n";
constexpr const char kNoConnection[] = "error !z_pDB\n";

// Statements wait for a locked file for about four seconds, with the busy message once per
// 200 ms waited (20 of them for the whole wait); each attempt prepares the statement afresh.
constexpr RetryPolicy kMonitorPolicy = {4000, 200, SQLITE_BUSY};

// A step runs as long as a statement may wait for a locked file at most; one that runs longer
// ends, and its call fails.
void StatementOverran() { DebugOut("statement ran past 4 s, stopped!\n"); }
constexpr StatementBudget kStatementBudget = {kMonitorPolicy.budgetMs, StatementOverran};

const char* CreateTableSql() {
  static const std::string sql =
      "CREATE TABLE IF NOT EXISTS MonitorLog (" + ColumnDeclarations(MonitorLogTable()) + ")";
  return sql.c_str();
}

const TableStatements& MonitorStatements() { return StatementsOf(MonitorLogTable()); }

// The monitor table's statements, named for what they do. Its statement of the countByKey kind
// counts nothing itself: it selects a user's events of one check type newer than a time, one row
// each, and the runner counts the rows (SelectDB). That of the remove kind purges the same user's
// events of that check type at or before the time; that of the removeGroup kind deletes every
// event of one user.
const TableStatement& NewerEvents() { return MonitorStatements().countByKey; }
const TableStatement& ExpiredEvents() { return MonitorStatements().remove; }
const TableStatement& EventsOfUser() { return MonitorStatements().removeGroup; }

// The caller's values of one statement: the record's fields (when there is a record) and the
// arguments of the other columns. Bound again to every fresh preparation.
struct Parameters {
  const MONITOR_LOG_ITEM* item;
  const Argument* arguments;
  size_t count;
};

enum class Runner { Exec, Select };

// The statement runner of ExecDB and SelectDB. Each attempt prepares sql, binds the values and
// steps it to its end, counting the rows it yields. A busy database (at preparing or stepping)
// is tried again for about four seconds (kMonitorPolicy), with the busy message once per 200 ms
// waited; any other error writes the error message with the statement text and the database's
// error text. Answers the number of rows, or -1 on failure.
int RunStatement(Runner runner, sqlite3* db, const TableStatement& statement,
                 const Parameters& values) {
  const char* sql = statement.sql();
  const bool select = runner == Runner::Select;
  if (!db) {
    DebugOut(select ? "error SelectDB: NULL == pDB\n" : "###error ExecDB: NULL == pDB\n");
    return -1;
  }
  int rows = 0;
  const int rc = RunWithRetry(
      kMonitorPolicy,
      [&] {
        rows = 0;
        Statement prepared(db, statement, values.item, values.arguments, values.count);
        int result = prepared.prepared() ? SQLITE_OK : prepared.prepareCode();
        if (result == SQLITE_OK) {
          while ((result = prepared.Step()) == SQLITE_ROW) ++rows;
        }
        return result;
      },
      [select] { DebugOut(select ? kSelectBusy : kExecBusy); });
  if (rc == SQLITE_DONE) return rows;
  if (rc == SQLITE_BUSY) return -1;
  DebugOutFormat(kMessageCapacity, select ? kSelectError : kExecError, sql, sqlite3_errmsg(db));
  return -1;
}

// Runs a statement that changes rows. True on success.
bool ExecDB(sqlite3* db, const TableStatement& statement, const Parameters& values) {
  return RunStatement(Runner::Exec, db, statement, values) >= 0;
}

// Runs a query and answers the number of rows it yields, or -1 on failure.
int SelectDB(sqlite3* db, const TableStatement& statement, const Parameters& values) {
  return RunStatement(Runner::Select, db, statement, values);
}

// Opens a connection at path (a missing file is created, empty). On failure writes the open
// message, with the database's error text when detailed is set, releases the failed connection
// and answers null.
sqlite3* OpenDB(const char* path, bool detailed) {
  sqlite3* db = nullptr;
  // The client's file may be written by others as well: the connection is hardened like the
  // marking store's; a connection that cannot be is not used.
  if (OpenStoreConnection(path, &db) == SQLITE_OK &&
      HardenConnection(db, &kStatementBudget) == SQLITE_OK)
    return db;
  if (detailed)
    DebugOutFormat(kMessageCapacity, "error sqlite3_open 打开db失败, %s\n", sqlite3_errmsg(db));
  else
    DebugOut("error sqlite3_open 打开db失败");
  sqlite3_close(db);
  return nullptr;
}

// Closes a connection; a failure is only reported.
void CloseDB(sqlite3* db) {
  if (sqlite3_close(db) != SQLITE_OK)
    DebugOutFormat(kMessageCapacity, "error sqlite3_close 失败, %s\n", sqlite3_errmsg(db));
}

// A connection for one call at path, or null after the open's messages and kNoConnection.
sqlite3* OpenForCall(const char* path) {
  sqlite3* db = OpenDB(path, true);
  if (!db) DebugOut(kNoConnection);
  return db;
}

// The connection of one call, closed when the call ends, on every path.
class Connection {
 public:
  explicit Connection(sqlite3* db) : m_db(db) {}
  ~Connection() {
    if (m_db) CloseDB(m_db);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  sqlite3* get() const { return m_db; }

 private:
  sqlite3* m_db;
};

// Creates the table if it is missing, in one attempt without retry. A failure is only reported.
void CreateMonitorLogTable(sqlite3* db) {
  int rc;
  {
    Statement create(db, CreateTableSql());
    rc = create.prepared() ? create.Step() : create.prepareCode();
  }
  if (rc != SQLITE_DONE)
    DebugOutFormat(kCreateMessageCapacity, "###error 创建MonitorLog失败, %s\n", sqlite3_errmsg(db));
}

// The current local time in the stored form, "2024-03-05 14:07:09". False when the clock fails.
bool FormatNow(char (&text)[32]) {
  platform::LocalTime now;
  if (!platform::LocalNow(&now)) return false;
  snprintf(text, sizeof text, "%4d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
           now.hour, now.minute, now.second);
  return true;
}

}  // namespace

int CMonitorLog::SetDataBasePath(const char* path) try {
  // A path that does not fit the stored capacity is refused like a missing one.
  if (IsEmpty(path) || strnlen(path, sizeof m_path) == sizeof m_path) {
    DebugOut("SetDataBasePath error param=null ");
    return 0;
  }
  DebugOut("SetDataBasePath in");
  memset(m_path, 0, sizeof m_path);
  CopyText(m_path, sizeof m_path - 1, path, strlen(path));
  Connection connection(OpenDB(m_path, false));
  if (!connection.get()) return 0;
  CreateMonitorLogTable(connection.get());
  return 1;
} catch (...) {
  return 0;
}

int CMonitorLog::AddMonitorLog(const MONITOR_LOG_ITEM* log) try {
  if (!log) {
    DebugOut("NULL == pLog\n");
    return 0;
  }
  Connection connection(OpenForCall(m_path));
  if (!connection.get()) return 0;
  // Without a time the row would sort before every threshold and be purged at once.
  char logTime[32];
  const Argument time[] = {{"LogTime", logTime}};
  const Parameters values = {log, time, 1};
  if (!FormatNow(logTime) || !ExecDB(connection.get(), MonitorStatements().insert, values)) {
    DebugOut("error ExecDB: insert监控日志\n");
    return 0;
  }
  return 1;
} catch (...) {
  return 0;
}

int CMonitorLog::GetMonitorLogCount(const char* userName, const char* checkType,
                                    const char* logTime) try {
  if (!checkType) {
    DebugOut("error NULL == checkType\n");
    return -1;
  }
  // A null bound as a parameter matches nothing: refused instead of counting and purging nothing.
  if (!userName) {
    DebugOut("error NULL == userName\n");
    return -1;
  }
  if (!logTime) {
    DebugOut("error NULL == logTime\n");
    return -1;
  }
  Connection connection(OpenForCall(m_path));
  if (!connection.get()) return -1;
  const Argument key[] = {{"CheckType", checkType}, {"UserName", userName}, {"LogTime", logTime}};
  const Parameters values = {nullptr, key, 3};
  int count = SelectDB(connection.get(), NewerEvents(), values);
  if (count < 0) {
    DebugOut("error db 查询日志总数\n");
    return -1;
  }
  // The purge is a statement of its own: when it fails, the expired rows wait for the next call.
  if (!ExecDB(connection.get(), ExpiredEvents(), values))
    DebugOut("error ExecDB:delete过期日志\n");
  return count;
} catch (...) {
  return -1;
}

int CMonitorLog::DeleteUserMonitorLog(const char* userName) try {
  if (!userName) {
    DebugOut("error NULL == userName\n");
    return -1;
  }
  Connection connection(OpenForCall(m_path));
  if (!connection.get()) return -1;
  const Argument user[] = {{"UserName", userName}};
  const Parameters values = {nullptr, user, 1};
  if (!ExecDB(connection.get(), EventsOfUser(), values)) {
    DebugOut("error ExecDB:delete highrisk 用户日志\n");
    return -1;
  }
  return 0;
} catch (...) {
  return -1;
}

}  // namespace tierstamp
