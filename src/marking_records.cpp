// The marking record in its two stages: insert-or-update by GUID, item read, list read with the
// existence test of each listed file, and deletion together with the record's relations.
//
// A state of 1 chooses the preliminary table PreTierStampFile, any other value the formal table
// TierstampFile. The statements that are not fixed texts are generated once per table from its
// column sequence below.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "sql.h"
#include "status.h"
#include "text.h"
#include "trace.h"
#include "marking_store.h"

namespace {

constexpr size_t kPathCapacity = 260;

#define INFO_FIELD(column, member, type) RECORD_FIELD(TIERSTAMP_INFO, column, member, type)

const Field kGuidField = INFO_FIELD("FileGUID", FileGUID, Text);

// Columns of PreTierStampFile in the order its statements use them (FileGUID apart).
const Field kPreSequence[] = {
    INFO_FIELD("FileName", FileName, Text),
    INFO_FIELD("FilePath", FilePath, Text),
    INFO_FIELD("FileSec", FileSec, Int32),
    INFO_FIELD("SecType", SecType, Int32),
    INFO_FIELD("RecommendSec", RecommendSec, Int32),
    INFO_FIELD("RecommendSecType", RecommendSecType, Int32),
    INFO_FIELD("FileSize", FileSize, Int64),
    INFO_FIELD("UnitName", UnitName, Text),
    INFO_FIELD("State", State, Int32),
    INFO_FIELD("SubmitUserID", SubmitUserID, Int32),
    INFO_FIELD("SubmitUserName", SubmitUserName, Text),
    INFO_FIELD("SubmitTime", SubmitTime, Text),
    INFO_FIELD("AuditUserID", Pre.AuditUserID, Int32),
    INFO_FIELD("AuditUserName", Pre.AuditUserName, Text),
    INFO_FIELD("DeadlineType", DeadlineType, Int32),
    INFO_FIELD("DeadlineSpace", DeadlineSpace, Int32),
    INFO_FIELD("DeadlineDate", DeadlineDate, Text),
    INFO_FIELD("DeadlineDesc", DeadlineDesc, Text),
    INFO_FIELD("KnownRangeType", KnownRangeType, Int32),
    INFO_FIELD("KnownRange", KnownRange, Text),
    INFO_FIELD("Notes", Notes, Text),
};

// Columns of TierstampFile in the order its statements use them (FileGUID apart).
const Field kFormalSequence[] = {
    INFO_FIELD("FileName", FileName, Text),
    INFO_FIELD("FilePath", FilePath, Text),
    INFO_FIELD("IsUpload", Formal.IsUpload, Flag),
    INFO_FIELD("DownloadTime", Formal.DownloadTime, Text),
    INFO_FIELD("FileSec", FileSec, Int32),
    INFO_FIELD("SecType", SecType, Int32),
    INFO_FIELD("RecommendSec", RecommendSec, Int32),
    INFO_FIELD("RecommendSecType", RecommendSecType, Int32),
    INFO_FIELD("FileSize", FileSize, Int64),
    INFO_FIELD("UnitName", UnitName, Text),
    INFO_FIELD("Permission", Permission, Int32),
    INFO_FIELD("State", State, Int32),
    INFO_FIELD("SubmitTime", SubmitTime, Text),
    INFO_FIELD("SubmitUserID", SubmitUserID, Int32),
    INFO_FIELD("SubmitUserName", SubmitUserName, Text),
    INFO_FIELD("ResponseUserID", Formal.ResponseUserID, Int32),
    INFO_FIELD("ResponseUserName", Formal.ResponseUserName, Text),
    INFO_FIELD("TierstampTime", Formal.TierstampTime, Text),
    INFO_FIELD("IssueUserID", Formal.IssueUserID, Int32),
    INFO_FIELD("IssueUserName", Formal.IssueUserName, Text),
    INFO_FIELD("IssueTime", Formal.IssueTime, Text),
    INFO_FIELD("DeadlineType", DeadlineType, Int32),
    INFO_FIELD("DeadlineSpace", DeadlineSpace, Int32),
    INFO_FIELD("DeadlineDate", DeadlineDate, Text),
    INFO_FIELD("DeadlineDesc", DeadlineDesc, Text),
    INFO_FIELD("KnownRangeType", KnownRangeType, Int32),
    INFO_FIELD("KnownRange", KnownRange, Text),
    INFO_FIELD("Notes", Notes, Text),
};

#undef INFO_FIELD

// One table of marking records: its column sequence and its fixed statements.
struct RecordTable {
  const char* name;
  bool preliminary;
  const Field* sequence;
  size_t count;
  size_t listGuidColumn;  // the list read selects FileGUID just before sequence[listGuidColumn]
  const char* countByGuid;
  const char* countAll;
  const char* deleteByGuid;
};

const RecordTable kPreTable = {
    "PreTierStampFile", true, kPreSequence, CountOf(kPreSequence), 2,
    "select COUNT(*) as sqlcount from PreTierStampFile where FileGUID = ?;",
    "select COUNT(*) as sqlcount from PreTierStampFile;",
    "DELETE from PreTierStampFile where FileGUID = ?;",
};

const RecordTable kFormalTable = {
    "TierstampFile", false, kFormalSequence, CountOf(kFormalSequence), 4,
    "select COUNT(*) as sqlcount from TierstampFile where FileGUID = ?;",
    "select COUNT(*) as sqlcount from TierstampFile;",
    "DELETE from TierstampFile where FileGUID = ?;",
};

const RecordTable& TableOf(int state) { return state == 1 ? kPreTable : kFormalTable; }

// The statements generated from a table's column sequence.
//   insert: FileName, FileGUID, then the sequence from FilePath on;
//   update: the whole sequence, then FileGUID in the condition;
//   item:   the whole sequence of the row with the GUID;
//   list:   every row, the sequence with FileGUID at listGuidColumn.
struct RecordStatements {
  std::string insert, update, item, list;
};

RecordStatements BuildStatements(const RecordTable& table) {
  const Field* sequence = table.sequence;
  const size_t count = table.count;
  const size_t guidAt = table.listGuidColumn;
  RecordStatements sql;
  sql.insert = std::string("INSERT INTO ") + table.name + "(" + sequence[0].column + ",FileGUID," +
               ColumnList(sequence + 1, count - 1) + ") VALUES(" + Placeholders(count + 1) + ");";
  sql.update = std::string("UPDATE ") + table.name + " SET " + ColumnList(sequence, count, "=?") +
               " WHERE FileGUID=?;";
  sql.item = "SELECT " + ColumnList(sequence, count) + " FROM " + table.name + " WHERE FileGUID=?;";
  sql.list = "SELECT " + ColumnList(sequence, guidAt) + ",FileGUID," +
             ColumnList(sequence + guidAt, count - guidAt) + " FROM " + table.name + ";";
  return sql;
}

const RecordStatements& StatementsOf(const RecordTable& table) {
  static const RecordStatements pre = BuildStatements(kPreTable);
  static const RecordStatements formal = BuildStatements(kFormalTable);
  return table.preliminary ? pre : formal;
}

// Binds the insert: FileName, FileGUID, then the sequence from FilePath on.
void BindInsert(sqlite3_stmt* insert, const TIERSTAMP_INFO* info, const RecordTable& table) {
  BindField(insert, 1, info, table.sequence[0]);
  BindField(insert, 2, info, kGuidField);
  BindFields(insert, 3, info, table.sequence + 1, table.count - 1);
}

// Binds the update: the whole sequence, then FileGUID.
void BindUpdate(sqlite3_stmt* update, const TIERSTAMP_INFO* info, const RecordTable& table) {
  BindFields(update, 1, info, table.sequence, table.count);
  BindField(update, static_cast<int>(table.count) + 1, info, kGuidField);
}

// The field read from column `column` of the list read.
const Field& ListField(const RecordTable& table, size_t column) {
  if (column < table.listGuidColumn) return table.sequence[column];
  if (column == table.listGuidColumn) return kGuidField;
  return table.sequence[column - 1];
}

// Most characters the list read copies into a text field: 259 for the names, paths and long
// texts, 63 for the 128-byte fields, 35 for the times, and 32 (its column's width) for the GUID.
size_t ListTextLimit(const Field& field) {
  if (field.offset == kGuidField.offset) return 32;
  if (field.capacity >= 512) return 259;
  if (field.capacity >= 128) return 63;
  return 35;
}

const char* ColumnText(sqlite3_stmt* stmt, int column) {
  const unsigned char* text = sqlite3_column_text(stmt, column);
  return text ? reinterpret_cast<const char*>(text) : "";
}

// The path whose existence decides whether a listed row is delivered: for a preliminary record
// FilePath immediately followed by FileName (no separator is added), for a formal record FilePath
// alone. False when the path does not fit the path buffer: a cut path would name another file.
bool ListedFilePath(sqlite3_stmt* rows, bool preliminary, char (&path)[kPathCapacity]) {
  const char* name = ColumnText(rows, 0);
  const char* folder = ColumnText(rows, 1);
  int length = preliminary ? snprintf(path, sizeof path, "%s%s", folder, name)
                           : snprintf(path, sizeof path, "%s", folder);
  return length >= 0 && static_cast<size_t>(length) < sizeof path;
}

// Inserts the record, or updates every row of its GUID in the table of its state.
int WriteRecord(CTierstampLocalData& store, const TIERSTAMP_INFO* info) {
  if (!info || IsEmpty(info->FileGUID) || info->State <= 0) {
    DebugOut("####error param");
    return kBadArgument;
  }
  if (!store.IsDBOpen()) {
    DebugOut("####error open");
    return kNotOpen;
  }
  const RecordTable& table = TableOf(info->State);
  int rows = 0;
  {
    Statement count(store.db(), table.countByGuid);
    if (!count.prepared()) {
      DebugOut("####error select prepare");
      return kStepFailed;
    }
    BindField(count.get(), 1, info, kGuidField);
    if (count.Step() != SQLITE_ROW) {
      DebugOut("####error select step");
      return kStepFailed;
    }
    rows = sqlite3_column_int(count.get(), 0);
  }
  const RecordStatements& sql = StatementsOf(table);
  Statement write(store.db(), rows == 0 ? sql.insert.c_str() : sql.update.c_str());
  if (write.prepared()) {
    if (rows == 0) {
      BindInsert(write.get(), info, table);
    } else {
      BindUpdate(write.get(), info, table);
    }
  }
  // A statement that did not prepare reaches the runner as none, which it refuses.
  if (store.DBExecSql(write.handle()) != SQLITE_DONE) {
    DebugOut("###SetTierstampInfo 添加或更新定密记录失败");
    return kStepFailed;
  }
  return kOk;
}

// Fills *info from the first row of guidFile in the table of state.
int ReadRecord(CTierstampLocalData& store, int state, const char* guidFile, TIERSTAMP_INFO* info) {
  if (IsEmpty(guidFile) || state <= 0 || !info) return kBadArgument;
  // A GUID that does not fit the record's field was never stored through it.
  const size_t guidLength = strnlen(guidFile, sizeof info->FileGUID);
  if (guidLength >= sizeof info->FileGUID) return kBadArgument;
  if (!store.IsDBOpen()) return kNotOpen;
  // The key is in the record also when no row is found.
  CopyText(info->FileGUID, sizeof info->FileGUID - 1, guidFile, guidLength);
  const RecordTable& table = TableOf(state);
  Statement item(store.db(), StatementsOf(table).item.c_str());
  if (!item.prepared()) return kPrepareFailed;
  BindText(item.get(), 1, guidFile);
  const int rc = item.Step();
  if (rc == SQLITE_DONE) return kNoRow;
  if (rc != SQLITE_ROW) return kStepFailed;
  ReadFields(item.get(), 0, info, table.sequence, table.count);
  return kOk;
}

int CountRecords(sqlite3* db, const RecordTable& table, int* count) {
  Statement all(db, table.countAll);
  if (!all.prepared()) return kNoRow;
  if (all.Step() != SQLITE_ROW) return kStepFailed;
  *count = sqlite3_column_int(all.get(), 0);
  return kOk;
}

// Reads the first *count rows of the table and packs those whose file exists to the front of
// list; *count becomes their number. On failure *count keeps its value and the records packed
// so far stay in place.
int ListRecords(sqlite3* db, const RecordTable& table, TIERSTAMP_INFO* list, int* count) {
  Statement rows(db, StatementsOf(table).list.c_str());
  if (!rows.prepared()) return kPrepareFailed;
  const size_t columns = table.count + 1;
  char path[kPathCapacity];
  int found = 0;
  for (int i = 0; i < *count; ++i) {
    const int rc = rows.Step();
    if (rc != SQLITE_ROW) {
      DebugOut("查询总数有误！");
      return rc == SQLITE_DONE && !table.preliminary ? kNoRow : kStepFailed;
    }
    if (!ListedFilePath(rows.get(), table.preliminary, path) || !platform::PathExists(path))
      continue;
    TIERSTAMP_INFO* slot = list + found++;
    memset(slot, 0, sizeof *slot);
    for (size_t column = 0; column < columns; ++column) {
      const Field& field = ListField(table, column);
      ReadField(rows.get(), static_cast<int>(column), slot, field, ListTextLimit(field));
    }
  }
  *count = found;
  return kOk;
}

}  // namespace

int CTierstampLocalData::SetTierstampInfo(const TIERSTAMP_INFO* info) try {
  DebugOut("####SetTierstampInfo in");
  const int status = WriteRecord(*this, info);
  DebugOut("###SetTierstampInfo out");
  return status;
} catch (...) {
  return kStepFailed;
}

int CTierstampLocalData::GetTierstampInfoItem(int state, const char* guidFile,
                                              TIERSTAMP_INFO* info) try {
  DebugOut("###GetTierstampInfoItem in");
  const int status = ReadRecord(*this, state, guidFile, info);
  DebugOut("###GetTierstampInfoItem out");
  return status;
} catch (...) {
  return kStepFailed;
}

int CTierstampLocalData::GetTierstampInfoList(int state, int /*reserved*/, TIERSTAMP_INFO* list,
                                              int* count) try {
  DebugOut("###GetTierstampInfoList in");
  if (!count) return kBadArgument;
  if (!IsDBOpen()) return kNotOpen;
  const RecordTable& table = TableOf(state);
  return list ? ListRecords(m_pDB, table, list, count) : CountRecords(m_pDB, table, count);
} catch (...) {
  return kStepFailed;
}

// Deletes the relations recorded with state, then the record, in one transaction: a failure
// leaves all of them in place.
int CTierstampLocalData::DeleteTierstampInfo(int state, const char* guidFile) try {
  if (IsEmpty(guidFile) || state <= 0) return kBadArgument;
  if (!IsDBOpen()) return kNotOpen;

  struct Deletion {
    const char* sql;
    bool byState;  // binds state before the GUID
    const char* failure;
  };
  const Deletion deletions[] = {
      {"DELETE FROM TierstampBasisShip WHERE State=? and FileGUID=?;", true,
       "###删除定密依据关系失败"},
      {"DELETE FROM KnowRangeShip WHERE State=? and FileGUID=?;", true, "###删除执行范围关系失败"},
      {TableOf(state).deleteByGuid, false, "###删除正式定密记录失败"},
  };

  WriteTransaction transaction(*this);
  if (!transaction.Begin()) return kStepFailed;
  for (const Deletion& deletion : deletions) {
    Statement statement(m_pDB, deletion.sql);
    if (!statement.prepared()) return kPrepareFailed;
    int index = 1;
    if (deletion.byState) sqlite3_bind_int(statement.get(), index++, state);
    BindText(statement.get(), index, guidFile);
    if (DBExecSql(statement.handle()) != SQLITE_DONE) {
      DebugOut(deletion.failure);
      return kStepFailed;
    }
  }
  return transaction.Commit() ? kOk : kStepFailed;
} catch (...) {
  return kStepFailed;
}
