// The marking audit log of the store: the local copy of every entry in TierStampLog, the
// parking of entries that the audit object did not accept in TierStampLog_Field, and the replay
// that sends parked entries again and removes each accepted one.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "audit_upload.h"
#include "sql.h"
#include "status.h"
#include "text.h"
#include "trace.h"
#include "marking_store.h"

namespace {

#define LOG_FIELD(member, type) RECORD_FIELD(TIERSTAMP_LOG, #member, member, type)

// The columns of both audit tables and the fields they hold. ID comes first: it is read back
// from the offline table but never written (the database assigns it).
constexpr Field kLogFields[] = {
    LOG_FIELD(ID, Int32),
    LOG_FIELD(UserID, Int32),
    LOG_FIELD(UserName, Text),
    LOG_FIELD(ComputerID, Text),
    LOG_FIELD(ComputerName, Text),
    LOG_FIELD(IPAddr, Text),
    LOG_FIELD(FileGuid, Text),
    LOG_FIELD(FileName, Text),
    LOG_FIELD(FilePath, Text),
    LOG_FIELD(FileSec, Int32),
    LOG_FIELD(SecType, Int32),
    LOG_FIELD(TierstampState, Int32),
    LOG_FIELD(LogTime, Text),
    LOG_FIELD(Type, Int32),
    LOG_FIELD(Result, Int32),
    LOG_FIELD(Comment, Text),
    LOG_FIELD(Notes, Text),
    LOG_FIELD(PackageName, Text),
    LOG_FIELD(FileVersion, Text),
    LOG_FIELD(Reserved1, Int32),
    LOG_FIELD(Reserved3, Text),
};

#undef LOG_FIELD

const Field* const kWrittenFields = kLogFields + 1;
constexpr size_t kWrittenCount = CountOf(kLogFields) - 1;

std::string InsertStatement(const char* table) {
  return std::string("INSERT INTO ") + table + "(" + ColumnList(kWrittenFields, kWrittenCount) +
         ") VALUES(" + Placeholders(kWrittenCount) + ");";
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
  static const std::string text = "SELECT " + ColumnList(kLogFields, CountOf(kLogFields)) +
                                  " FROM TierStampLog_Field ORDER BY ID;";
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
int InsertLogRow(CTierstampLocalData& store, const char* insertText, const TIERSTAMP_LOG& entry) {
  Statement insert(store.db(), insertText);
  if (!insert.prepared()) {
    DebugOut("####error sqlite3_prepare");
    return kPrepareFailed;
  }
  if (BindFields(insert.get(), 1, &entry, kWrittenFields, kWrittenCount) != SQLITE_OK ||
      store.DBExecSql(insert.handle()) != SQLITE_DONE) {
    DebugOut("写入数据库日志失败!");
    return kStepFailed;
  }
  return kOk;
}

}  // namespace

int CTierstampLocalData::WriteTierstampLog(const TIERSTAMP_LOG* log, int upload) try {
  DebugOut("####WriteTierstampLog in");
  int status = kOk;
  if (!log) {
    status = kBadArgument;
  } else {
    TIERSTAMP_LOG entry = *log;
    CutToFolder(entry.FilePath);
    // Sent before the database is looked at: an entry goes out even when it cannot be stored.
    const int sent = upload == 1 ? UploadTierStampLog(&entry, 1) : 1;
    if (!IsDBOpen()) {
      DebugOut("####error open");
      status = kNotOpen;
    } else if (sent == 0) {
      status = InsertLogRow(*this, InsertLocalText(), entry);
    } else {
      // The parked copy and the local copy are written together or not at all, so a failure
      // never leaves a parked row that the host was told was not stored.
      WriteTransaction transaction(*this);
      if (!transaction.Begin()) {
        DebugOut("写入数据库日志失败!");
        status = kStepFailed;
      } else {
        status = InsertLogRow(*this, InsertOfflineText(), entry);
        if (status == kOk) status = InsertLogRow(*this, InsertLocalText(), entry);
        if (status == kOk && !transaction.Commit()) {
          DebugOut("写入数据库日志失败!");
          status = kStepFailed;
        }
      }
    }
  }
  DebugOut("###WriteTierstampLog out");
  return status;
} catch (...) {
  return kStepFailed;
}

int CTierstampLocalData::UploadOfflineLogList() try {
  SCRIBE("CTierstampLocalData::UploadOfflineLogList").Print("###UploadOfflineLogList in\n");
  int status = kOk;
  std::unique_ptr<TIERSTAMP_LOG[]> entries;
  int64_t count = 0;
  if (!IsDBOpen()) {
    status = kNotOpen;
  } else {
    Statement counter(m_pDB, "select COUNT(*) as sqlcount from TierStampLog_Field;");
    if (!counter.prepared()) {
      status = kNoRow;
    } else if (counter.Step() != SQLITE_ROW) {
      status = kStepFailed;
    } else {
      count = sqlite3_column_int64(counter.get(), 0);
      if (count <= 0) {
        SCRIBE("CTierstampLocalData::UploadOfflineLogList").Print("没有离线日志需要上传\n");
      } else {
        if (count <= static_cast<int64_t>(PTRDIFF_MAX / sizeof(TIERSTAMP_LOG)))
          entries.reset(new (std::nothrow) TIERSTAMP_LOG[static_cast<size_t>(count)]);
        if (!entries) {
          SCRIBE("CTierstampLocalData::UploadOfflineLogList").Print("error new TIERSTAMP_LOG\n");
          status = kPrepareFailed;
        }
      }
    }
  }

  if (status == kOk && entries) {
    // Ascending ID: the order in which the entries were parked.
    Statement reader(m_pDB, ReadOfflineText());
    if (!reader.prepared()) status = kPrepareFailed;
    for (int64_t i = 0; status == kOk && i < count; ++i) {
      TIERSTAMP_LOG& entry = entries[i];
      memset(&entry, 0, sizeof entry);
      if (reader.Step() != SQLITE_ROW) {
        DebugOut("查询日志信息end！");
        status = kStepFailed;
        break;
      }
      ReadFields(reader.get(), 0, &entry, kLogFields, CountOf(kLogFields));
      // An ID that does not fit the record's field would name another row: counted as refused.
      const int64_t id = sqlite3_column_int64(reader.get(), 0);
      if (id < 0 || id > INT32_MAX) entry.ID = -1;
    }
  }

  if (status == kOk && entries) {
    for (int64_t i = 0; i < count; ++i) {
      const TIERSTAMP_LOG& entry = entries[i];
      if (entry.ID < 0 || UploadTierStampLog(&entry, 1) != 0) {
        SCRIBE("CTierstampLocalData::UploadOfflineLogList").Print("一条离线上报失败");
        status = kPrepareFailed;
        continue;
      }
      // A row that cannot be deleted stays and is sent again at the next replay.
      if (DeleteOfflineLogList(&entry.ID, 1) != kOk)
        SCRIBE("CTierstampLocalData::UploadOfflineLogList").Print("删除一条离线日志失败");
    }
  }
  DebugOut("###UploadOfflineLogList out");
  return status;
} catch (...) {
  return kPrepareFailed;
}

int CTierstampLocalData::DeleteOfflineLogList(const int* ids, int count) try {
  DebugOut("###DeleteOfflineLogList in");
  int status = kOk;
  if (!ids || count <= 0) {
    status = kBadArgument;
  } else if (!IsDBOpen()) {
    status = kNotOpen;
  } else {
    for (int i = 0; i < count; ++i) {
      Statement remove(m_pDB, "DELETE FROM TierStampLog_Field WHERE ID=?;");
      if (!remove.prepared()) {
        status = kPrepareFailed;
        break;
      }
      if (sqlite3_bind_int(remove.get(), 1, ids[i]) != SQLITE_OK ||
          DBExecSql(remove.handle()) != SQLITE_DONE) {
        DebugOut("###删除离线日志记录失败");
        status = kStepFailed;
        break;
      }
    }
  }
  DebugOut("###DeleteOfflineLogList out");
  return status;
} catch (...) {
  return kStepFailed;
}
