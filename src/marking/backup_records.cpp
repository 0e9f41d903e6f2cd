// Fingerprint and backup entries of file versions (FileFingerPrint), one per (path, fingerprint):
// counted and listed per path, added or updated, and deleted singly or per path. Messages go to
// the debug output; every operation writes its entry first and its exit last, on every path.
//
// FilePath and Fingerprint compare without regard to ASCII letter case (their column collation),
// so every match below does too.
#include <cstring>

#include "base/status.h"
#include "base/text.h"
#include "core/sql.h"
#include "core/trace.h"
#include "marking/marking_store.h"
#include "marking/write_transaction.h"
#include "schema/tables.h"

namespace tierstamp {

namespace {

const TableStatements& BackupStatements() {
  return StatementsOf(LocalTable(LocalTableId::kFileFingerPrint));
}

// Fills list[0..length) from the entries of filePath; the step is taken without the busy retry.
Status ListEntries(MarkingConnection& store, const char* filePath, size_t pathLength,
                   BACKUP_FILE_INFO* list, int length) {
  // The rows come in no particular order.
  const TableStatement& read = BackupStatements().list;
  Statement select(store.db(), read, nullptr, {{"FilePath", filePath}});
  if (!select.prepared()) return kPrepareFailed;
  if (!select.bound()) {
    DebugOut("查询结果有误！");
    return kStepFailed;
  }
  for (int i = 0; i < length; ++i) {
    // The records filled so far stay filled; the rest stay as the caller passed them.
    if (select.Step() != SQLITE_ROW) {
      DebugOut("查询结果有误！");
      return kListShort;
    }
    BACKUP_FILE_INFO& record = list[i];
    memset(&record, 0, sizeof record);
    // The path as the caller spelled it, which may differ in letter case from the stored one.
    CopyText(record.FilePath, sizeof record.FilePath - 1, filePath, pathLength);
    ReadFields(select.get(), read, &record);
  }
  return kOk;
}

Status ReadEntries(MarkingConnection& store, const char* filePath, BACKUP_FILE_INFO* list,
                   int* count) {
  if (IsEmpty(filePath) || !count) return kBadArgument;
  // Each listed record carries the path, so a path that does not fit its field is refused.
  size_t pathLength = strnlen(filePath, sizeof BACKUP_FILE_INFO::FilePath);
  if (pathLength >= sizeof BACKUP_FILE_INFO::FilePath) return kBadArgument;
  if (!store.Ready()) return kNotOpen;
  // The count is stepped without the busy retry (CountForList).
  if (!list)
    return store.CountForList(BackupStatements().countList, {{"FilePath", filePath}}, count);
  return ListEntries(store, filePath, pathLength, list, *count);
}

Status WriteEntry(MarkingConnection& store, const BACKUP_FILE_INFO* info) {
  if (!info || IsEmpty(info->FilePath) || IsEmpty(info->Fingerprint)) {
    DebugOut("####error param");
    return kBadArgument;
  }
  if (!store.Ready()) {
    DebugOut("####error open");
    return kNotOpen;
  }
  const Upsert upsert = {
      BackupStatements(),         Channel{}, "####error select prepare", "####error select step",
      "###添加或更新文件指纹记录失败",
  };
  // Every placeholder of the three statements is a field of the entry. An update keeps the key
  // in the letter case it was stored with.
  return RunUpsert(store, upsert, info, {});
}

Status DeleteEntries(MarkingConnection& store, const char* filePath, const char* fingerprint) {
  if (IsEmpty(filePath)) return kBadArgument;
  if (!store.Ready()) return kNotOpen;
  // Without a fingerprint, every entry of the path.
  const bool all = IsEmpty(fingerprint);
  const std::initializer_list<Argument> path = {{"FilePath", filePath}};
  const std::initializer_list<Argument> entry = {{"FilePath", filePath},
                                                 {"Fingerprint", fingerprint}};
  Statement remove(store.db(), all ? BackupStatements().removeGroup : BackupStatements().remove,
                   nullptr, all ? path : entry);
  if (!remove.prepared()) return kPrepareFailed;
  if (store.RunWrite(remove) != WriteResult::kDone) {
    DebugOut("###删除备份指纹信息失败");
    return kStepFailed;
  }
  return kOk;
}

}  // namespace

int CTierstampLocalData::GetBackUpFileInfo(const char* filePath, BACKUP_FILE_INFO* list,
                                           int* count) {
  return TracedCall({"###GetBackUpFileInfo in"}, {"###GetBackUpFileInfo out"}, kThrown,
                    [&] { return ReadEntries(m_db, filePath, list, count); });
}

int CTierstampLocalData::AddBackUpFileInfo(const BACKUP_FILE_INFO* info) {
  return TracedCall({"####AddBackUpFileInfo in"}, {"###AddBackUpFileInfo out"}, kThrown,
                    [&] { return WriteEntry(m_db, info); });
}

// Deletes the entry (filePath, fingerprint), or every entry of filePath when fingerprint is null
// or empty; deleting nothing succeeds.
int CTierstampLocalData::DeleteBackUpFileInfo(const char* filePath, const char* fingerprint) {
  return TracedCall({"###DeleteBackUpFileInfo in"}, {"###DeleteBackUpFileInfo out"}, kThrown,
                    [&] { return DeleteEntries(m_db, filePath, fingerprint); });
}

}  // namespace tierstamp
