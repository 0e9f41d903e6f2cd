// The marking audit log of the store: the local copy of every entry in TierStampLog, the
// parking of entries that the audit object did not accept in TierStampLog_Field, and the replay
// that sends parked entries again and removes each accepted one.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "audit_upload.h"
#include "sql.h"
#include "status.h"
#include "text.h"
#include "trace.h"
#include "marking_store.h"
#include "tables.h"

namespace {

constexpr const char kReplayFunction[] = "CTierstampLocalData::UploadOfflineLogList";

// The columns of both audit tables and the fields they hold, in record order. ID comes first: it
// is read back from the offline table but never written (the database assigns it).
const std::vector<Field>& LogFields() {
  static const std::vector<Field> fields = MappedFields(*LocalTable("TierStampLog"));
  return fields;
}

// The fields that an insert writes: all but ID.
const std::vector<Field>& WrittenFields() {
  static const std::vector<Field> fields(LogFields().begin() + 1, LogFields().end());
  return fields;
}

std::string InsertStatement(const char* table) {
  return std::string("INSERT INTO ") + table + "(" + ColumnList(WrittenFields()) + ") VALUES(" +
         Placeholders(WrittenFields().size()) + ");";
}

const char* InsertLocalText() {
  static const std::string text = InsertStatement("TierStampLog");
  return text.c_str();
}

const char* InsertOfflineText() {
  static const std::string text = InsertStatement("TierStampLog_Field");
  return text.c_str();
}

const char* ReadOfflineText() {
  static const std::string text =
      "SELECT " + ColumnList(LogFields()) + " FROM TierStampLog_Field ORDER BY ID;";
  return text.c_str();
}

// Ends the path right after its last separator ("\" or "/") when something follows it:
// "C:\Docs\plan.docx" and "C:\Docs\Sub" become "C:\Docs\"; "C:\Docs\" and "plan.docx" stay.
void CutToFolder(char (&path)[sizeof TIERSTAMP_LOG::FilePath]) {
  const size_t length = FieldLength(path, sizeof path);
  for (size_t i = length; i-- > 0;) {
    if (path[i] == '\\' || path[i] == '/') {
      if (i + 1 < length) path[i + 1] = '\0';
      return;
    }
  }
}

// Runs one insert statement of the entry. Answers kOk, kPrepareFailed or kStepFailed, each
// failure with its trace.
int InsertLogRow(LocalDatabase& store, const char* insertText, const TIERSTAMP_LOG& entry) {
  Statement insert(store.db(), insertText);
  if (!insert.prepared()) {
    DebugOut("####error sqlite3_prepare");
    return kPrepareFailed;
  }
  if (BindFields(insert.get(), 1, &entry, WrittenFields()) != SQLITE_OK ||
      store.DBExecSql(insert.handle()) != SQLITE_DONE) {
    DebugOut("写入数据库日志失败!");
    return kStepFailed;
  }
  return kOk;
}

// Stores an entry that the audit object accepted (sent == 0) in TierStampLog; any other entry
// in TierStampLog_Field and TierStampLog together or not at all, so a failure never leaves a
// parked row that the host was told was not stored.
int StoreEntry(LocalDatabase& database, const TIERSTAMP_LOG& entry, int sent) {
  if (sent == 0) return InsertLogRow(database, InsertLocalText(), entry);
  WriteTransaction transaction(database);
  if (!transaction.Begin()) {
    DebugOut("写入数据库日志失败!");
    return kStepFailed;
  }
  int status = InsertLogRow(database, InsertOfflineText(), entry);
  if (status == kOk) status = InsertLogRow(database, InsertLocalText(), entry);
  if (status == kOk && !transaction.Commit()) {
    DebugOut("写入数据库日志失败!");
    status = kStepFailed;
  }
  return status;
}

// The replay, phase 1: the number of parked entries into *count.
int CountParked(LocalDatabase& database, int64_t* count) {
  return database.CountForList("select COUNT(*) as sqlcount from TierStampLog_Field;",
                               NoParameters, count);
}

// Phase 2: room for count entries, or null after the allocation message.
std::unique_ptr<TIERSTAMP_LOG[]> AllocateEntries(int64_t count) {
  std::unique_ptr<TIERSTAMP_LOG[]> entries;
  if (count <= static_cast<int64_t>(PTRDIFF_MAX / sizeof(TIERSTAMP_LOG)))
    entries.reset(new (std::nothrow) TIERSTAMP_LOG[static_cast<size_t>(count)]);
  if (!entries) SCRIBE(kReplayFunction).Print("error new TIERSTAMP_LOG\n");
  return entries;
}

// Phase 3: entries[0..count) from the parked rows, in ascending ID, the order they were parked.
int ReadParked(LocalDatabase& database, TIERSTAMP_LOG* entries, int64_t count) {
  Statement reader(database.db(), ReadOfflineText());
  if (!reader.prepared()) return kPrepareFailed;
  for (int64_t i = 0; i < count; ++i) {
    TIERSTAMP_LOG& entry = entries[i];
    memset(&entry, 0, sizeof entry);
    if (reader.Step() != SQLITE_ROW) {
      DebugOut("查询日志信息end！");
      return kStepFailed;
    }
    ReadFields(reader.get(), 0, &entry, LogFields());
    // An ID that does not fit the record's field would name another row: counted as refused.
    const int64_t id = sqlite3_column_int64(reader.get(), 0);
    if (id < 0 || id > INT32_MAX) entry.ID = -1;
  }
  return kOk;
}

// Makes the commit of a replay's deletion need no more room on the disk. In the rollback journal
// the database's header page is otherwise saved at the commit, after the send: on a full disk
// that commit of a delivered entry would fail, and the entry would be sent again at every replay.
// Writing the header's user version back unchanged saves the page before the send.
bool SaveHeaderPage(LocalDatabase& database) {
  int64_t version = 0;
  if (CountRows(database.db(), "PRAGMA user_version;", NoParameters, &version) !=
      CountEnd::kCounted)
    return false;
  char sql[48];
  snprintf(sql, sizeof sql, "PRAGMA user_version=%lld;", static_cast<long long>(version));
  Statement write(database.db(), sql);
  return database.DBExecSql(write.handle()) == SQLITE_DONE;
}

// Phase 4: sends each entry alone, each in a transaction of its own: its row is deleted first
// and the entry is sent only once the deletion ran; the deletion is committed when the audit
// object accepted the entry and rolled back when it did not. So no entry is sent whose row
// cannot be removed (it would be sent again at every replay while the disk is full), and a
// refused entry stays. Answers 5 when an entry was refused, 3 when a row could not be deleted
// or its deletion not committed (the entry is sent again next time); the entries after either
// are tried.
int SendParked(LocalDatabase& database, const TIERSTAMP_LOG* entries, int64_t count) {
  int status = kOk;
  for (int64_t i = 0; i < count; ++i) {
    const TIERSTAMP_LOG& entry = entries[i];
    if (entry.ID < 0) {
      SCRIBE(kReplayFunction).Print("一条离线上报失败");
      status = kPrepareFailed;
      continue;
    }
    WriteTransaction transaction(database);
    if (!transaction.Begin() || database.DeleteOfflineLogList(&entry.ID, 1) != kOk ||
        !SaveHeaderPage(database)) {
      SCRIBE(kReplayFunction).Print("删除一条离线日志失败");
      status = kStepFailed;
      continue;
    }
    if (UploadTierStampLog(&entry, 1) != 0) {
      SCRIBE(kReplayFunction).Print("一条离线上报失败");
      status = kPrepareFailed;
      continue;
    }
    if (!transaction.Commit()) {
      SCRIBE(kReplayFunction).Print("删除一条离线日志失败");
      status = kStepFailed;
    }
  }
  return status;
}

int ReplayParked(LocalDatabase& database) {
  if (!database.IsDBOpen()) return kNotOpen;
  int64_t count = 0;
  if (int status = CountParked(database, &count)) return status;
  if (count <= 0) {
    SCRIBE(kReplayFunction).Print("没有离线日志需要上传\n");
    return kOk;
  }
  std::unique_ptr<TIERSTAMP_LOG[]> entries = AllocateEntries(count);
  if (!entries) return kPrepareFailed;
  if (int status = ReadParked(database, entries.get(), count)) return status;
  return SendParked(database, entries.get(), count);
}

}  // namespace

int CTierstampLocalData::WriteTierstampLog(const TIERSTAMP_LOG* log, int upload) {
  return TracedCall({"####WriteTierstampLog in"}, {"###WriteTierstampLog out"}, kStepFailed,
                    [&]() -> int {
                      if (!log) return kBadArgument;
                      TIERSTAMP_LOG entry = *log;
                      CutToFolder(entry.FilePath);
                      // Sent before the database is looked at: an entry goes out even when it
                      // cannot be stored.
                      const int sent = upload == 1 ? UploadTierStampLog(&entry, 1) : 1;
                      if (!m_db.IsDBOpen()) {
                        DebugOut("####error open");
                        return kNotOpen;
                      }
                      return StoreEntry(m_db, entry, sent);
                    });
}

int CTierstampLocalData::UploadOfflineLogList() {
  return TracedCall({"###UploadOfflineLogList in\n", {kReplayFunction}},
                    {"###UploadOfflineLogList out"}, kPrepareFailed,
                    [&] { return ReplayParked(m_db); });
}
