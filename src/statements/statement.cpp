#include "statements/statement.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/text.h"

namespace tierstamp {

namespace {

// True when the parameter is bound from a field of the record rather than from an argument.
bool FromRecord(const Column& column, const void* record) { return record && column.mapped; }

// Matches by column name, letter case included; with two arguments for one column the first wins.
const Argument* ArgumentOf(const Column& column, const Argument* arguments, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (strcmp(arguments[i].column, column.name) == 0) return &arguments[i];
  return nullptr;
}

// True when every argument gives a placeholder of the statement that no field of record gives.
bool ArgumentsAllTaken(const TableStatement& statement, const void* record,
                       const Argument* arguments, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    bool taken = false;
    for (const StatementColumn& parameter : statement.parameters)
      taken = taken || (!FromRecord(*parameter.column, record) &&
                        strcmp(arguments[i].column, parameter.column->name) == 0);
    if (!taken) return false;
  }
  return true;
}

// Binds the placeholders of a table's statement (Statement). Answers the first code that is not
// SQLITE_OK: SQLITE_MISUSE for an argument that no placeholder takes, or a placeholder without a
// value, before anything is bound.
int BindFields(sqlite3_stmt* stmt, const TableStatement& statement, const void* record,
               const Argument* arguments, size_t count) {
  if (!ArgumentsAllTaken(statement, record, arguments, count)) return SQLITE_MISUSE;
  for (const StatementColumn& parameter : statement.parameters)
    if (!FromRecord(*parameter.column, record) && !ArgumentOf(*parameter.column, arguments, count))
      return SQLITE_MISUSE;
  for (size_t i = 0; i < statement.parameters.size(); ++i) {
    const Column& column = *statement.parameters[i].column;
    const int index = static_cast<int>(i) + 1;
    int rc;
    if (FromRecord(column, record)) {
      rc = BindField(stmt, index, record, column.field);
    } else {
      const Argument& argument = *ArgumentOf(column, arguments, count);
      rc = argument.isText ? BindText(stmt, index, argument.text)
                           : sqlite3_bind_int(stmt, index, argument.number);
    }
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

// SQLite's limits on one connection: what the stores' and tierstamp's statements, the stores'
// schema and the interface's values need, with room to spare, and far less than a hostile schema
// or row of many megabytes takes. The longest value a record carries is 1024 bytes and the
// declared longest text 2048; the longest statement, the CREATE statement of TierstampFile, is
// under 1 KB, for 32 columns, with 29 placeholders in its insert; no statement attaches a
// database, calls a function with more than one argument, matches a LIKE pattern or joins more
// than two selects; PRAGMA integrity_check on the store's ten tables runs a program of about
// 1,400 operations.
constexpr struct {
  int limit;
  int value;
} kConnectionLimits[] = {
    {SQLITE_LIMIT_LENGTH, 1 << 20},
    {SQLITE_LIMIT_SQL_LENGTH, 100000},
    {SQLITE_LIMIT_COLUMN, 200},
    {SQLITE_LIMIT_EXPR_DEPTH, 100},
    {SQLITE_LIMIT_COMPOUND_SELECT, 4},
    {SQLITE_LIMIT_VDBE_OP, 50000},
    {SQLITE_LIMIT_FUNCTION_ARG, 8},
    {SQLITE_LIMIT_ATTACHED, 0},
    {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 100},
    {SQLITE_LIMIT_VARIABLE_NUMBER, 100},
    {SQLITE_LIMIT_TRIGGER_DEPTH, 1},
    {SQLITE_LIMIT_WORKER_THREADS, 0},
};

// The progress handler is called after this many virtual machine operations of a statement.
constexpr int kProgressPeriod = 1000;

uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// When the step that this thread runs through Statement::Step began (NowMs() + 1), or 0 outside
// such a step.
uint64_t& StepBegan() {
  static thread_local uint64_t began = 0;
  return began;
}

// SQLite's own waits inside a statement (a reader that finds every read mark of the WAL index
// held retries about a hundred times, sleeping up to 10 s in all) sleep through the VFS. The
// store's connections use this VFS over the default one: the same in every respect, except that
// a sleep of a step or preparation that began more than kSleepBoundMs ago returns at once, so
// that SQLite's retries end within about that bound. Every call is handed to the VFS that is the
// default when it is made, which tests may replace.
constexpr uint64_t kSleepBoundMs = 1000;
constexpr int kFileSize = 4096;  // room for the sqlite3_file of any default VFS of this process

sqlite3_vfs* Base() { return sqlite3_vfs_find(nullptr); }

int BoundedOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out) {
  sqlite3_vfs* base = Base();
  if (base->szOsFile > kFileSize) return SQLITE_CANTOPEN;
  return base->xOpen(base, name, file, flags, out);
}
int BoundedDelete(sqlite3_vfs*, const char* name, int syncDirectory) {
  return Base()->xDelete(Base(), name, syncDirectory);
}
int BoundedAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return Base()->xAccess(Base(), name, flags, out);
}
int BoundedFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return Base()->xFullPathname(Base(), name, size, out);
}
void* BoundedDlOpen(sqlite3_vfs*, const char* name) { return Base()->xDlOpen(Base(), name); }
void BoundedDlError(sqlite3_vfs*, int size, char* out) { Base()->xDlError(Base(), size, out); }
void (*BoundedDlSym(sqlite3_vfs*, void* module, const char* symbol))(void) {
  return Base()->xDlSym(Base(), module, symbol);
}
void BoundedDlClose(sqlite3_vfs*, void* module) { Base()->xDlClose(Base(), module); }
int BoundedRandomness(sqlite3_vfs*, int size, char* out) {
  return Base()->xRandomness(Base(), size, out);
}
int BoundedSleep(sqlite3_vfs*, int microseconds) {
  const uint64_t began = StepBegan();
  if (began != 0 && NowMs() + 1 - began > kSleepBoundMs) return 0;
  return Base()->xSleep(Base(), microseconds);
}
int BoundedCurrentTime(sqlite3_vfs*, double* now) { return Base()->xCurrentTime(Base(), now); }
int BoundedGetLastError(sqlite3_vfs*, int size, char* out) {
  return Base()->xGetLastError ? Base()->xGetLastError(Base(), size, out) : 0;
}
int BoundedCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
  sqlite3_vfs* base = Base();
  if (base->iVersion >= 2 && base->xCurrentTimeInt64) return base->xCurrentTimeInt64(base, now);
  double days = 0;
  const int rc = base->xCurrentTime(base, &days);
  *now = static_cast<sqlite3_int64>(days * 86400000.0);
  return rc;
}

int EndsAnOverrun(void* context) {
  const auto* budget = static_cast<const StatementBudget*>(context);
  uint64_t& began = StepBegan();
  if (began == 0 || NowMs() + 1 - began <= budget->ms) return 0;
  budget->onOverrun();
  began = 0;  // said once; the statement unwinds with SQLITE_INTERRUPT
  return 1;
}

// Runs body as a step that the sleep bound (BoundedSleep) and the step budget (EndsAnOverrun)
// measure from now.
template <typename Body>
int Measured(Body&& body) {
  uint64_t& began = StepBegan();
  const uint64_t outer = began;
  began = NowMs() + 1;
  const int rc = body();
  began = outer;
  return rc;
}

}  // namespace

Statement::Statement(sqlite3* db, const char* sql) {
  // A preparation reads the schema, and may wait in SQLite's retries like a step.
  m_prepare = Measured([&] { return sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); });
  if (m_prepare != SQLITE_OK) {
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
  }
}

Statement::Statement(sqlite3* db, const TableStatement& statement, const void* record,
                     std::initializer_list<Argument> arguments)
    : Statement(db, statement, record, arguments.begin(), arguments.size()) {}

Statement::Statement(sqlite3* db, const TableStatement& statement, const void* record,
                     const Argument* arguments, size_t count)
    : Statement(db, statement.sql()) {
  m_statement = &statement;
  if (m_stmt) m_bind = BindFields(m_stmt, statement, record, arguments, count);
}

void NotAColumnName() {}

size_t ArgumentsTaken(const TableStatement& statement, const void* record) {
  size_t taken = 0;
  for (const StatementColumn& parameter : statement.parameters)
    if (!FromRecord(*parameter.column, record)) ++taken;
  return taken;
}

void Statement::Reset(const void* record, std::initializer_list<Argument> arguments) {
  if (!m_stmt) return;
  sqlite3_reset(m_stmt);  // answers the last step's code, which its caller has had
  if (m_statement)
    m_bind = BindFields(m_stmt, *m_statement, record, arguments.begin(), arguments.size());
}

namespace {

// The VFS of the store's connections, registered while this code is loaded. Each copy of the
// library in a process registers its own, under a name of its own, and takes it back when it is
// unloaded (the object's destructor), so that SQLite never keeps a VFS whose code is gone.
class StoreVfs {
 public:
  StoreVfs() {
    sqlite3_vfs* base = Base();
    if (!base) return;
    snprintf(m_name, sizeof m_name, "tierstamp-%p", static_cast<void*>(this));
    m_vfs.iVersion = 2;
    m_vfs.szOsFile = kFileSize;
    m_vfs.mxPathname = base->mxPathname;
    m_vfs.zName = m_name;
    m_vfs.xOpen = BoundedOpen;
    m_vfs.xDelete = BoundedDelete;
    m_vfs.xAccess = BoundedAccess;
    m_vfs.xFullPathname = BoundedFullPathname;
    m_vfs.xDlOpen = BoundedDlOpen;
    m_vfs.xDlError = BoundedDlError;
    m_vfs.xDlSym = BoundedDlSym;
    m_vfs.xDlClose = BoundedDlClose;
    m_vfs.xRandomness = BoundedRandomness;
    m_vfs.xSleep = BoundedSleep;
    m_vfs.xCurrentTime = BoundedCurrentTime;
    m_vfs.xGetLastError = BoundedGetLastError;
    m_vfs.xCurrentTimeInt64 = BoundedCurrentTimeInt64;
    m_registered = sqlite3_vfs_register(&m_vfs, 0) == SQLITE_OK;
  }
  ~StoreVfs() {
    if (m_registered) sqlite3_vfs_unregister(&m_vfs);
  }
  StoreVfs(const StoreVfs&) = delete;
  StoreVfs& operator=(const StoreVfs&) = delete;
  // Null when it could not be registered: the default VFS is used.
  const char* name() const { return m_registered ? m_name : nullptr; }

 private:
  sqlite3_vfs m_vfs = {};
  char m_name[40] = {};
  bool m_registered = false;
};

const char* StoreVfsName() {
  static const StoreVfs vfs;
  return vfs.name();
}

}  // namespace

int OpenStoreConnection(const char* path, sqlite3** db) {
  return sqlite3_open_v2(path, db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, StoreVfsName());
}

int Statement::Step() {
  if (m_bind != SQLITE_OK) return m_bind;
  return Measured([this] { return sqlite3_step(m_stmt); });
}

int HardenConnection(sqlite3* db, const StatementBudget* budget) {
  constexpr struct {
    int option;
    int value;
  } kSettings[] = {
      {SQLITE_DBCONFIG_DEFENSIVE, 1},
      {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
      {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
      {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
      {SQLITE_DBCONFIG_DQS_DML, 0},
      {SQLITE_DBCONFIG_DQS_DDL, 0},
      {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
  };
  for (const auto& setting : kSettings) {
    const int rc = sqlite3_db_config(db, setting.option, setting.value, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  for (const auto& limit : kConnectionLimits) sqlite3_limit(db, limit.limit, limit.value);
  if (budget) sqlite3_progress_handler(db, kProgressPeriod, EndsAnOverrun,
                                       const_cast<StatementBudget*>(budget));
  return sqlite3_exec(db, "PRAGMA ignore_check_constraints=ON;", nullptr, nullptr, nullptr);
}

int BindText(sqlite3_stmt* stmt, int index, const char* text) {
  return sqlite3_bind_text(stmt, index, text, static_cast<int>(strlen(text)), SQLITE_STATIC);
}

int BindField(sqlite3_stmt* stmt, int index, const void* record, const Field& field) {
  const char* at = static_cast<const char*>(record) + field.offset;
  switch (field.type) {
    case FieldType::Text:
      return sqlite3_bind_text(stmt, index, at, static_cast<int>(FieldLength(at, field.capacity)),
                               SQLITE_STATIC);
    case FieldType::Int64: {
      int64_t value;
      // Copying the bytes puts no alignment demand on the field's offset.
      memcpy(&value, at, sizeof value);
      return sqlite3_bind_int64(stmt, index, value);
    }
    case FieldType::Flag: {
      // The client may leave any byte in a one-byte flag; reading it as a bool would be
      // undefined for values other than 0 and 1. Every non-zero byte means true.
      unsigned char flag;
      memcpy(&flag, at, sizeof flag);
      return sqlite3_bind_int(stmt, index, flag != 0 ? 1 : 0);
    }
    case FieldType::Int32:
      break;
  }
  int32_t value;
  memcpy(&value, at, sizeof value);
  return sqlite3_bind_int(stmt, index, value);
}

void ReadField(sqlite3_stmt* stmt, int column, void* record, const Field& field,
               size_t textLimit) {
  char* at = static_cast<char*>(record) + field.offset;
  switch (field.type) {
    case FieldType::Text: {
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      if (!text) return;
      // Without a limit, a field of 33 bytes takes at most 32, so the caller's zero fill still
      // ends the text. A given limit is used as it is and must be below the capacity.
      size_t limit = textLimit ? textLimit : field.capacity - 1;
      // The length is asked for after sqlite3_column_text, so it counts the bytes of the UTF-8
      // form just fetched.
      CopyText(at, limit, text, static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
      return;
    }
    case FieldType::Int64: {
      int64_t value = sqlite3_column_int64(stmt, column);
      memcpy(at, &value, sizeof value);
      return;
    }
    case FieldType::Flag:
      *reinterpret_cast<bool*>(at) = sqlite3_column_int64(stmt, column) != 0;
      return;
    case FieldType::Int32: {
      int32_t value = sqlite3_column_int(stmt, column);
      memcpy(at, &value, sizeof value);
      return;
    }
  }
}

void ReadFields(sqlite3_stmt* stmt, const TableStatement& statement, void* record) {
  for (size_t i = 0; i < statement.results.size(); ++i) {
    // Unmapped columns are skipped but still count in i, which keeps the positions equal to the
    // result columns.
    const StatementColumn& result = statement.results[i];
    if (result.column->mapped)
      ReadField(stmt, static_cast<int>(i), record, result.column->field, result.textLimit);
  }
}

std::string ColumnList(const std::vector<Field>& fields) {
  std::string list;
  for (const Field& field : fields) {
    if (!list.empty()) list += ',';
    list += field.column;
  }
  return list;
}

void ReadFields(sqlite3_stmt* stmt, int firstColumn, void* record,
                const std::vector<Field>& fields) {
  for (size_t i = 0; i < fields.size(); ++i)
    ReadField(stmt, firstColumn + static_cast<int>(i), record, fields[i]);
}

}  // namespace tierstamp
