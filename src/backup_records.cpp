// Fingerprint and backup entries of file versions (FileFingerPrint), one per (path, fingerprint):
// counted and listed per path, added or updated, and deleted singly or per path. Messages go to
// the debug output; every operation writes its entry first and its exit last, on every path.
//
// FilePath and Fingerprint compare without regard to ASCII letter case (their column collation),
// so every match below does too.
#include <cstring>
#include <string>
#include <vector>

#include "sql.h"
#include "status.h"
#include "text.h"
#include "trace.h"
#include "marking_store.h"
#include "tables.h"

namespace {

// Every field of BACKUP_FILE_INFO with its column, in record order. The first two identify the
// entry, and an update sets the fifteen after them; the listing fills all but the first from
// their columns (the path is the caller's).
const std::vector<Field>& BackupFields() {
  static const std::vector<Field> fields = MappedFields(*LocalTable("FileFingerPrint"));
  return fields;
}
constexpr size_t kKeyCount = 2;  // FilePath, Fingerprint

const Field* KeyFields() { return BackupFields().data(); }
const Field* ValueFields() { return BackupFields().data() + kKeyCount; }
size_t ValueCount() { return BackupFields().size() - kKeyCount; }
const Field* ListFields() { return BackupFields().data() + 1; }
size_t ListCount() { return BackupFields().size() - 1; }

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
      "SELECT " + ColumnList(ListFields(), ListCount()) + " FROM FileFingerPrint WHERE FilePath=?;";
  return sql.c_str();
}

// A new entry: all seventeen columns, bound in record order.
const char* InsertStatement() {
  static const std::string sql = "INSERT INTO FileFingerPrint(" + ColumnList(BackupFields()) +
                                 ") VALUES(" + Placeholders(BackupFields().size()) + ");";
  return sql.c_str();
}

// An existing entry: the fifteen value columns from parameters 1 to 15, the path and the
// fingerprint as parameters 16 and 17. The stored key keeps the letter case it was stored with.
const char* UpdateStatement() {
  static const std::string sql = "UPDATE FileFingerPrint SET " +
                                 ColumnList(ValueFields(), ValueCount(), "=?") +
                                 " WHERE FilePath=? and Fingerprint=?;";
  return sql.c_str();
}

// Writes the number of entries of filePath into *count; the step is taken without the busy
// retry. 4 when the count does not prepare, 3 when its step fails.
int CountEntries(LocalDatabase& store, const char* filePath, int* count) {
  int64_t rows = 0;
  const int status = store.CountForList(
      kCountPath, [filePath](sqlite3_stmt* stmt) { return BindText(stmt, 1, filePath); }, &rows);
  if (status == kOk) *count = static_cast<int>(rows);
  return status;
}

// Fills list[0..length) from the entries of filePath; the step is taken without the busy retry.
int ListEntries(LocalDatabase& store, const char* filePath, size_t pathLength,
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
    ReadFields(select.get(), 0, &record, ListFields(), ListCount());
  }
  return kOk;
}

int ReadEntries(LocalDatabase& store, const char* filePath, BACKUP_FILE_INFO* list,
                int* count) {
  if (IsEmpty(filePath) || !count) return kBadArgument;
  // Each listed record carries the path, so a path that does not fit its field is refused.
  size_t pathLength = strnlen(filePath, sizeof BACKUP_FILE_INFO::FilePath);
  if (pathLength >= sizeof BACKUP_FILE_INFO::FilePath) return kBadArgument;
  if (!store.IsDBOpen()) return kNotOpen;
  if (!list) return CountEntries(store, filePath, count);
  return ListEntries(store, filePath, pathLength, list, *count);
}

int WriteEntry(LocalDatabase& store, const BACKUP_FILE_INFO* info) {
  if (!info || IsEmpty(info->FilePath) || IsEmpty(info->Fingerprint)) {
    DebugOut("####error param");
    return kBadArgument;
  }
  if (!store.IsDBOpen()) {
    DebugOut("####error open");
    return kNotOpen;
  }
  const LocalDatabase::Upsert upsert = {
      kCountEntry,  InsertStatement(),          UpdateStatement(),
      Channel{},    "####error select prepare", "####error select step",
      "###添加或更新文件指纹记录失败",
  };
  return store.RunUpsert(
      upsert,
      [info](sqlite3_stmt* count) { return BindFields(count, 1, info, KeyFields(), kKeyCount); },
      [info](sqlite3_stmt* write, bool update) {
        if (!update) return BindFields(write, 1, info, BackupFields());
        const int rc = BindFields(write, 1, info, ValueFields(), ValueCount());
        return rc == SQLITE_OK ? BindFields(write, static_cast<int>(ValueCount()) + 1, info,
                                            KeyFields(), kKeyCount)
                               : rc;
      });
}

int DeleteEntries(LocalDatabase& store, const char* filePath, const char* fingerprint) {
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

int CTierstampLocalData::GetBackUpFileInfo(const char* filePath, BACKUP_FILE_INFO* list,
                                           int* count) {
  return TracedCall({"###GetBackUpFileInfo in"}, {"###GetBackUpFileInfo out"}, kStepFailed,
                    [&] { return ReadEntries(m_db, filePath, list, count); });
}

int CTierstampLocalData::AddBackUpFileInfo(const BACKUP_FILE_INFO* info) {
  return TracedCall({"####AddBackUpFileInfo in"}, {"###AddBackUpFileInfo out"}, kStepFailed,
                    [&] { return WriteEntry(m_db, info); });
}

// Deletes the entry (filePath, fingerprint), or every entry of filePath when fingerprint is null
// or empty; deleting nothing succeeds.
int CTierstampLocalData::DeleteBackUpFileInfo(const char* filePath, const char* fingerprint) {
  return TracedCall({"###DeleteBackUpFileInfo in"}, {"###DeleteBackUpFileInfo out"}, kStepFailed,
                    [&] { return DeleteEntries(m_db, filePath, fingerprint); });
}
