// Fingerprint and backup entries of file versions (FileFingerPrint), one per (path, fingerprint):
// counted and listed per path, added or updated, and deleted singly or per path. Messages go to
// the debug output; every operation writes its entry first and its exit last, on every path.
//
// FilePath and Fingerprint compare without regard to ASCII letter case (their column collation),
// so every match below does too.
#include <cstring>
#include <string>

#include "sql.h"
#include "status.h"
#include "text.h"
#include "trace.h"
#include "marking_store.h"

namespace {

// Every field of BACKUP_FILE_INFO with its column, in record order. The first two identify the
// entry, and an update sets the fifteen after them; the listing fills all but the first from
// their columns (the path is the caller's).
const Field kBackupFields[] = {
    RECORD_FIELD(BACKUP_FILE_INFO, "FilePath", FilePath, Text),
    RECORD_FIELD(BACKUP_FILE_INFO, "Fingerprint", Fingerprint, Text),
    RECORD_FIELD(BACKUP_FILE_INFO, "FingerprintParent", FingerprintParent, Text),
    RECORD_FIELD(BACKUP_FILE_INFO, "Type", Type, Int32),
    RECORD_FIELD(BACKUP_FILE_INFO, "Version", Version, Int32),
    RECORD_FIELD(BACKUP_FILE_INFO, "FileSize", FileSize, Int64),
    RECORD_FIELD(BACKUP_FILE_INFO, "ModifiedTime", ModifiedTime, Text),
    RECORD_FIELD(BACKUP_FILE_INFO, "RecordTime", RecordTime, Text),
    RECORD_FIELD(BACKUP_FILE_INFO, "BackUpPath", BackUpPath, Text),
    RECORD_FIELD(BACKUP_FILE_INFO, "Compress", Compress, Int32),
    RECORD_FIELD(BACKUP_FILE_INFO, "BackUpStatus", BackUpStatus, Int32),
    RECORD_FIELD(BACKUP_FILE_INFO, "Reserved1", Reserved1, Int32),
    RECORD_FIELD(BACKUP_FILE_INFO, "Reserved2", Reserved2, Int32),
    RECORD_FIELD(BACKUP_FILE_INFO, "Reserved3", Reserved3, Int32),
    RECORD_FIELD(BACKUP_FILE_INFO, "Reserved4", Reserved4, Text),
    RECORD_FIELD(BACKUP_FILE_INFO, "Reserved5", Reserved5, Text),
    RECORD_FIELD(BACKUP_FILE_INFO, "Reserved6", Reserved6, Text),
};
constexpr size_t kFieldCount = CountOf(kBackupFields);
constexpr size_t kKeyCount = 2;  // FilePath, Fingerprint
const Field* const kValueFields = kBackupFields + kKeyCount;
constexpr size_t kValueCount = kFieldCount - kKeyCount;
const Field* const kListFields = kBackupFields + 1;
constexpr size_t kListCount = kFieldCount - 1;

constexpr const char kCountPath[] =
    "select COUNT(ID) as sqlcount from FileFingerPrint where FilePath=?;";
constexpr const char kCountEntry[] =
    "select COUNT(ID) as sqlcount from FileFingerPrint where FilePath = ? and Fingerprint = ?;";
constexpr const char kDeleteEntry[] =
    "DELETE FROM FileFingerPrint WHERE FilePath=? and Fingerprint=?;";
constexpr const char kDeletePath[] = "DELETE FROM FileFingerPrint WHERE FilePath=?;";

// The sixteen columns after FilePath of every entry of one path; the rows come in no particular
// order.
const char* ListStatement() {
  static const std::string sql =
      "SELECT " + ColumnList(kListFields, kListCount) + " FROM FileFingerPrint WHERE FilePath=?;";
  return sql.c_str();
}

// A new entry: all seventeen columns, bound in record order.
const char* InsertStatement() {
  static const std::string sql = "INSERT INTO FileFingerPrint(" +
                                 ColumnList(kBackupFields, kFieldCount) + ") VALUES(" +
                                 Placeholders(kFieldCount) + ");";
  return sql.c_str();
}

// An existing entry: the fifteen value columns from parameters 1 to 15, the path and the
// fingerprint as parameters 16 and 17. The stored key keeps the letter case it was stored with.
const char* UpdateStatement() {
  static const std::string sql = "UPDATE FileFingerPrint SET " +
                                 ColumnList(kValueFields, kValueCount, "=?") +
                                 " WHERE FilePath=? and Fingerprint=?;";
  return sql.c_str();
}

// Writes the number of entries of filePath into *count; the step is taken without the busy
// retry. 4 when the count does not prepare, 3 when its step fails.
int CountEntries(CTierstampLocalData& store, const char* filePath, int* count) {
  Statement select(store.db(), kCountPath);
  if (!select.prepared()) return kNoRow;
  if (BindText(select.get(), 1, filePath) != SQLITE_OK || select.Step() != SQLITE_ROW)
    return kStepFailed;
  *count = sqlite3_column_int(select.get(), 0);
  return kOk;
}

// Fills list[0..length) from the entries of filePath; the step is taken without the busy retry.
int ListEntries(CTierstampLocalData& store, const char* filePath, size_t pathLength,
                BACKUP_FILE_INFO* list, int length) {
  Statement select(store.db(), ListStatement());
  if (!select.prepared()) return kPrepareFailed;
  if (BindText(select.get(), 1, filePath) != SQLITE_OK) {
    DebugOut("查询结果有误！");
    return kStepFailed;
  }
  for (int i = 0; i < length; ++i) {
    // The records filled so far stay filled; the rest stay as the caller passed them.
    if (select.Step() != SQLITE_ROW) {
      DebugOut("查询结果有误！");
      return kStepFailed;
    }
    BACKUP_FILE_INFO& record = list[i];
    memset(&record, 0, sizeof record);
    // The path as the caller spelled it, which may differ in letter case from the stored one.
    CopyText(record.FilePath, sizeof record.FilePath - 1, filePath, pathLength);
    ReadFields(select.get(), 0, &record, kListFields, kListCount);
  }
  return kOk;
}

int ReadEntries(CTierstampLocalData& store, const char* filePath, BACKUP_FILE_INFO* list,
                int* count) {
  if (IsEmpty(filePath) || !count) return kBadArgument;
  // Each listed record carries the path, so a path that does not fit its field is refused.
  size_t pathLength = strnlen(filePath, sizeof BACKUP_FILE_INFO::FilePath);
  if (pathLength >= sizeof BACKUP_FILE_INFO::FilePath) return kBadArgument;
  if (!store.IsDBOpen()) return kNotOpen;
  if (!list) return CountEntries(store, filePath, count);
  return ListEntries(store, filePath, pathLength, list, *count);
}

int WriteEntry(CTierstampLocalData& store, const BACKUP_FILE_INFO* info) {
  if (!info || IsEmpty(info->FilePath) || IsEmpty(info->Fingerprint)) {
    DebugOut("####error param");
    return kBadArgument;
  }
  if (!store.IsDBOpen()) {
    DebugOut("####error open");
    return kNotOpen;
  }
  int rows = 0;
  {
    // Stepped once, without the busy retry: a locked file fails the count at once.
    Statement count(store.db(), kCountEntry);
    if (!count.prepared()) {
      DebugOut("####error select prepare");
      return kStepFailed;
    }
    if (BindFields(count.get(), 1, info, kBackupFields, kKeyCount) != SQLITE_OK ||
        count.Step() != SQLITE_ROW) {
      DebugOut("####error select step");
      return kStepFailed;
    }
    rows = sqlite3_column_int(count.get(), 0);
  }

  // A statement that did not prepare goes to the runner, which refuses it; one that did not
  // bind is not run at all.
  Statement write(store.db(), rows == 0 ? InsertStatement() : UpdateStatement());
  int bind = SQLITE_OK;
  if (write.prepared()) {
    if (rows == 0) {
      bind = BindFields(write.get(), 1, info, kBackupFields, kFieldCount);
    } else {
      bind = BindFields(write.get(), 1, info, kValueFields, kValueCount);
      if (bind == SQLITE_OK)
        bind = BindFields(write.get(), static_cast<int>(kValueCount) + 1, info, kBackupFields,
                          kKeyCount);
    }
  }
  if (bind != SQLITE_OK || store.DBExecSql(write.handle()) != SQLITE_DONE) {
    DebugOut("###添加或更新文件指纹记录失败");
    return kStepFailed;
  }
  return kOk;
}

int DeleteEntries(CTierstampLocalData& store, const char* filePath, const char* fingerprint) {
  if (IsEmpty(filePath)) return kBadArgument;
  if (!store.IsDBOpen()) return kNotOpen;
  bool single = !IsEmpty(fingerprint);
  Statement remove(store.db(), single ? kDeleteEntry : kDeletePath);
  if (!remove.prepared()) return kPrepareFailed;
  int bind = BindText(remove.get(), 1, filePath);
  if (bind == SQLITE_OK && single) bind = BindText(remove.get(), 2, fingerprint);
  if (bind != SQLITE_OK || store.DBExecSql(remove.handle()) != SQLITE_DONE) {
    DebugOut("###删除备份指纹信息失败");
    return kStepFailed;
  }
  return kOk;
}

}  // namespace

// Counting (list null): writes the number of entries of filePath into *count. Listing: fills at
// most *count records of list with the entries of filePath, each carrying filePath as the caller
// spelled it, and leaves *count unchanged. Status 1 for a missing or empty path, a path that
// does not fit FilePath, or a missing count; 2 without a connection; counting: 4 when the count
// does not prepare, 3 when its step fails; listing: 5 when it does not prepare, 3 after
// "查询结果有误！" when the rows run out before *count records are filled.
int CTierstampLocalData::GetBackUpFileInfo(const char* filePath, BACKUP_FILE_INFO* list,
                                           int* count) try {
  DebugOut("###GetBackUpFileInfo in");
  int status = ReadEntries(*this, filePath, list, count);
  DebugOut("###GetBackUpFileInfo out");
  return status;
} catch (...) {
  return kStepFailed;
}

// Updates the other fifteen columns of the entry (FilePath, Fingerprint) of info, or inserts it
// when there is none. Texts are bound at most to their field's capacity less one. Status 1 for a
// missing record or an empty path or fingerprint, 2 without a connection, 3 when the count or
// the write fails.
int CTierstampLocalData::AddBackUpFileInfo(const BACKUP_FILE_INFO* info) try {
  DebugOut("####AddBackUpFileInfo in");
  int status = WriteEntry(*this, info);
  DebugOut("###AddBackUpFileInfo out");
  return status;
} catch (...) {
  return kStepFailed;
}

// Deletes the entry (filePath, fingerprint), or every entry of filePath when fingerprint is null
// or empty; deleting nothing succeeds. Status 1 for a missing or empty path, 2 without a
// connection, 5 when the statement does not prepare, 3 when it does not run to its end.
int CTierstampLocalData::DeleteBackUpFileInfo(const char* filePath, const char* fingerprint) try {
  DebugOut("###DeleteBackUpFileInfo in");
  int status = DeleteEntries(*this, filePath, fingerprint);
  DebugOut("###DeleteBackUpFileInfo out");
  return status;
} catch (...) {
  return kStepFailed;
}
