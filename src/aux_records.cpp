// Mark-file info (a file's MD5 with its label, seal and watermark indexes, per file GUID, in
// MarkFileInfo) and the key-value store (KeyValueTemp). Both upsert by counting the rows of the
// key first and then updating or inserting. Messages go to the logger, each under the name of
// its operation; every operation logs its entry first and its exit last, on every path.
//
// GUIDs and key names compare exactly (binary collation).
#include "sql.h"
#include "status.h"
#include "text.h"
#include "trace.h"
#include "marking_store.h"

namespace {

constexpr const char kSetMarkFileInfo[] = "CTierstampLocalData::SetMarkFileInfo";
constexpr const char kGetMarkFileInfo[] = "CTierstampLocalData::GetMarkFileInfo";
constexpr const char kSetKeyValue[] = "CTierstampLocalData::SetKeyValue";
constexpr const char kGetKeyValue[] = "CTierstampLocalData::GetKeyValue";

// The stored fields of MARK_FILE_INFO, in the order of the statements below. FilePath is carried
// in the record but neither stored nor filled.
const Field kMarkFileFields[] = {
    RECORD_FIELD(MARK_FILE_INFO, "MD5", MD5, Text),
    RECORD_FIELD(MARK_FILE_INFO, "LabelIndex", LabelIndex, Int32),
    RECORD_FIELD(MARK_FILE_INFO, "SealIndex", SealIndex, Int32),
    RECORD_FIELD(MARK_FILE_INFO, "WatermarkIndex", WatermarkIndex, Int32),
};
constexpr size_t kMarkFileFieldCount = CountOf(kMarkFileFields);

// The MD5 digest is read back as its first 32 characters.
constexpr size_t kMd5ReadLength = 32;

constexpr const char kCountMarkFile[] =
    "select COUNT(*) as sqlcount from MarkFileInfo where FileGUID = ?;";
constexpr const char kInsertMarkFile[] =
    "INSERT INTO MarkFileInfo(MD5,LabelIndex,SealIndex,WatermarkIndex,FileGUID)"
    "\tVALUES(?,?,?,?,?);";
constexpr const char kUpdateMarkFile[] =
    "UPDATE MarkFileInfo SET MD5=?,LabelIndex=?,SealIndex=?,WatermarkIndex=? WHERE FileGUID=?;";
constexpr const char kSelectMarkFile[] =
    "SELECT MD5,LabelIndex,SealIndex,WatermarkIndex from MarkFileInfo WHERE FileGUID=?;";

constexpr const char kCountKey[] =
    "select COUNT(*) as sqlcount from KeyValueTemp where KeyName = ?;";
constexpr const char kInsertKey[] = "INSERT INTO KeyValueTemp(Value,KeyName)\tVALUES(?,?);";
constexpr const char kUpdateKey[] = "UPDATE KeyValueTemp SET Value=? WHERE KeyName=?;";
constexpr const char kSelectKey[] = "SELECT Value from KeyValueTemp WHERE KeyName=?;";

// Counts the rows whose key (the statement's one parameter) equals key. The step is taken once,
// without the busy retry: a locked file fails it at once. Answers kOk with the count in *rows,
// or kStepFailed after logging the failure under function.
int CountRows(sqlite3* db, const char* sql, const char* key, const char* function, int* rows) {
  Statement count(db, sql);
  if (!count.prepared()) {
    SCRIBE(function).Print("####error select prepare\n");
    return kStepFailed;
  }
  if (BindText(count.get(), 1, key) != SQLITE_OK || count.Step() != SQLITE_ROW) {
    SCRIBE(function).Print("####error select step\n");
    return kStepFailed;
  }
  *rows = sqlite3_column_int(count.get(), 0);
  return kOk;
}

int WriteMarkFileInfo(CTierstampLocalData& store, const char* guidFile,
                      const MARK_FILE_INFO* info) {
  if (IsEmpty(guidFile) || !info) {
    SCRIBE(kSetMarkFileInfo).Print("error NULL == guidFile\n");
    return kBadArgument;
  }
  if (!store.IsDBOpen()) {
    SCRIBE(kSetMarkFileInfo).Print("####error open db\n");
    return kNotOpen;
  }
  int rows = 0;
  if (int status = CountRows(store.db(), kCountMarkFile, guidFile, kSetMarkFileInfo, &rows))
    return status;

  // Both statements take the stored fields first and the GUID last. A statement that did not
  // prepare goes to the runner, which refuses it; one that did not bind is not run at all.
  Statement write(store.db(), rows == 0 ? kInsertMarkFile : kUpdateMarkFile);
  int bind = SQLITE_OK;
  if (write.prepared()) {
    bind = BindFields(write.get(), 1, info, kMarkFileFields, kMarkFileFieldCount);
    if (bind == SQLITE_OK)
      bind = BindText(write.get(), static_cast<int>(kMarkFileFieldCount) + 1, guidFile);
  }
  if (bind != SQLITE_OK || store.DBExecSql(write.handle()) != SQLITE_DONE) {
    SCRIBE(kSetMarkFileInfo).Print("写入文件标签信息失败!\n");
    return kStepFailed;
  }
  return kOk;
}

int ReadMarkFileInfo(CTierstampLocalData& store, const char* guidFile, MARK_FILE_INFO* info) {
  if (IsEmpty(guidFile) || !info) {
    SCRIBE(kGetMarkFileInfo).Print("error NULL == guidFile\n");
    return kBadArgument;
  }
  if (!store.IsDBOpen()) {
    SCRIBE(kGetMarkFileInfo).Print("####error open db\n");
    return kNotOpen;
  }
  Statement select(store.db(), kSelectMarkFile);
  if (!select.prepared()) return kStepFailed;
  // A failed step reads as a missing row.
  if (BindText(select.get(), 1, guidFile) != SQLITE_OK || select.Step() != SQLITE_ROW)
    return kNoRow;
  ReadField(select.get(), 0, info, kMarkFileFields[0], kMd5ReadLength);
  ReadFields(select.get(), 1, info, kMarkFileFields + 1, kMarkFileFieldCount - 1);
  return kOk;
}

int WriteKeyValue(CTierstampLocalData& store, const char* keyName, const char* value) {
  if (IsEmpty(keyName) || !value) {
    SCRIBE(kSetKeyValue).Print("error param\n");
    return kBadArgument;
  }
  if (!store.IsDBOpen()) {
    SCRIBE(kSetKeyValue).Print("####error open db\n");
    return kNotOpen;
  }
  int rows = 0;
  if (int status = CountRows(store.db(), kCountKey, keyName, kSetKeyValue, &rows)) return status;

  // Both statements take the value first and the key name second.
  Statement write(store.db(), rows == 0 ? kInsertKey : kUpdateKey);
  int bind = SQLITE_OK;
  if (write.prepared()) {
    bind = BindText(write.get(), 1, value);
    if (bind == SQLITE_OK) bind = BindText(write.get(), 2, keyName);
  }
  if (bind != SQLITE_OK || store.DBExecSql(write.handle()) != SQLITE_DONE) {
    SCRIBE(kSetKeyValue).Print("写入key-value信息失败!\n");
    return kStepFailed;
  }
  return kOk;
}

int ReadKeyValue(CTierstampLocalData& store, const char* keyName, char* value, int capacity) {
  if (IsEmpty(keyName) || !value || capacity < 0) {
    SCRIBE(kGetKeyValue).Print("error NULL == keyName\n");
    return kBadArgument;
  }
  if (!store.IsDBOpen()) {
    SCRIBE(kGetKeyValue).Print("####error open db\n");
    return kNotOpen;
  }
  Statement select(store.db(), kSelectKey);
  if (!select.prepared()) return kStepFailed;
  // A failed step reads as a missing row.
  if (BindText(select.get(), 1, keyName) != SQLITE_OK || select.Step() != SQLITE_ROW) return kNoRow;
  // The caller's zero fill terminates the value; a NULL value leaves the buffer as it was.
  if (const char* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0))) {
    CopyText(value, static_cast<size_t>(capacity), text,
             static_cast<size_t>(sqlite3_column_bytes(select.get(), 0)));
  }
  return kOk;
}

}  // namespace

// Stores the MD5 and the three indexes of info under guidFile: updates every row of the GUID,
// or inserts one when there is none. The MD5 is bound at most to its field's capacity less one.
// Status 1 for a missing or empty GUID or a missing record, 2 without a connection, 3 when the
// count or the write fails.
int CTierstampLocalData::SetMarkFileInfo(const char* guidFile, const MARK_FILE_INFO* info) try {
  SCRIBE(kSetMarkFileInfo).Print("####SetMarkFileInfo in");
  int status = WriteMarkFileInfo(*this, guidFile, info);
  SCRIBE(kSetMarkFileInfo).Print("###SetMarkFileInfo out");
  return status;
} catch (...) {
  return kStepFailed;
}

// Fills the MD5 (its first 32 characters, no terminator written) and the three indexes of the
// first row of guidFile into the caller's zero-filled record; FilePath is left untouched.
// Status 1 for a missing or empty GUID or a missing record, 2 without a connection, 3 when the
// statement does not prepare, 4 when there is no row (or the step fails).
int CTierstampLocalData::GetMarkFileInfo(const char* guidFile, MARK_FILE_INFO* info) try {
  SCRIBE(kGetMarkFileInfo).Print("####GetMarkFileInfo in");
  int status = ReadMarkFileInfo(*this, guidFile, info);
  SCRIBE(kGetMarkFileInfo).Print("###GetMarkFileInfo out");
  return status;
} catch (...) {
  return kStepFailed;
}

// Stores value (may be empty) under keyName, replacing the value held there. Status 1 for a
// missing or empty key name or a missing value, 2 without a connection, 3 when the count or the
// write fails (also when another connection inserted the key in between).
int CTierstampLocalData::SetKeyValue(const char* keyName, const char* value) try {
  SCRIBE(kSetKeyValue).Print("####SetKeyValue in \n");
  int status = WriteKeyValue(*this, keyName, value);
  SCRIBE(kSetKeyValue).Print("###SetKeyValue out\n");
  return status;
} catch (...) {
  return kStepFailed;
}

// Copies at most capacity bytes of the value of keyName into the caller's zero-filled buffer and
// writes no terminator. Status 1 for a missing or empty key name, a missing buffer or a negative
// capacity, 2 without a connection, 3 when the statement does not prepare, 4 when there is no
// row (or the step fails).
int CTierstampLocalData::GetKeyValue(const char* keyName, char* value, int capacity) try {
  SCRIBE(kGetKeyValue).Print("####GetKeyValue in \n");
  int status = ReadKeyValue(*this, keyName, value, capacity);
  SCRIBE(kGetKeyValue).Print("###GetKeyValue out \n");
  return status;
} catch (...) {
  return kStepFailed;
}
