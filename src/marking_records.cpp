// The marking record in its two stages: insert-or-update by GUID, item read, list read with the
// existence test of each listed file, and deletion together with the record's relations.
//
// A state of 1 chooses the preliminary table PreTierStampFile, any other value the formal table
// TierstampFile. The statements that are not fixed texts are generated once per table from its
// column sequence below, whose fields come from the table descriptions.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sql.h"
#include "status.h"
#include "text.h"
#include "trace.h"
#include "marking_store.h"
#include "tables.h"

namespace {

constexpr size_t kPathCapacity = 260;

const Table& PreTable() { return *LocalTable("PreTierStampFile"); }
const Table& FormalTable() { return *LocalTable("TierstampFile"); }

const Field& GuidField() {
  static const Field guid = FieldOf(PreTable(), "FileGUID");
  return guid;
}

// One table of marking records: its column sequence and its fixed statements.
// The column order of its statements (FileGUID apart) is fixed per table.
struct RecordTable {
  const char* name;
  bool preliminary;
  std::vector<Field> sequence;
  size_t listGuidColumn;  // the list read selects FileGUID just before sequence[listGuidColumn]
  const char* countByGuid;
  const char* countAll;
  const char* deleteByGuid;
};

const RecordTable& TableOf(int state) {
  static const RecordTable pre = {
      "PreTierStampFile", true,
      FieldsOf(PreTable(), {"FileName", "FilePath", "FileSec", "SecType", "RecommendSec",
                            "RecommendSecType", "FileSize", "UnitName", "State", "SubmitUserID",
                            "SubmitUserName", "SubmitTime", "AuditUserID", "AuditUserName",
                            "DeadlineType", "DeadlineSpace", "DeadlineDate", "DeadlineDesc",
                            "KnownRangeType", "KnownRange", "Notes"}),
      2,
      "select COUNT(*) as sqlcount from PreTierStampFile where FileGUID = ?;",
      "select COUNT(*) as sqlcount from PreTierStampFile;",
      "DELETE from PreTierStampFile where FileGUID = ?;",
  };
  static const RecordTable formal = {
      "TierstampFile", false,
      FieldsOf(FormalTable(),
               {"FileName", "FilePath", "IsUpload", "DownloadTime", "FileSec", "SecType",
                "RecommendSec", "RecommendSecType", "FileSize", "UnitName", "Permission",
                "State", "SubmitTime", "SubmitUserID", "SubmitUserName", "ResponseUserID",
                "ResponseUserName", "TierstampTime", "IssueUserID", "IssueUserName",
                "IssueTime", "DeadlineType", "DeadlineSpace", "DeadlineDate", "DeadlineDesc",
                "KnownRangeType", "KnownRange", "Notes"}),
      4,
      "select COUNT(*) as sqlcount from TierstampFile where FileGUID = ?;",
      "select COUNT(*) as sqlcount from TierstampFile;",
      "DELETE from TierstampFile where FileGUID = ?;",
  };
  return state == 1 ? pre : formal;
}

// The statements generated from a table's column sequence.
//   insert: FileName, FileGUID, then the sequence from FilePath on;
//   update: the whole sequence, then FileGUID in the condition;
//   item:   the whole sequence of the row with the GUID;
//   list:   every row, the sequence with FileGUID at listGuidColumn.
struct RecordStatements {
  std::string insert, update, item, list;
};

RecordStatements BuildStatements(const RecordTable& table) {
  const Field* sequence = table.sequence.data();
  const size_t count = table.sequence.size();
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
  static const RecordStatements pre = BuildStatements(TableOf(1));
  static const RecordStatements formal = BuildStatements(TableOf(2));
  return table.preliminary ? pre : formal;
}

// Binds the insert: FileName, FileGUID, then the sequence from FilePath on.
int BindInsert(sqlite3_stmt* insert, const TIERSTAMP_INFO* info, const RecordTable& table) {
  int rc = BindField(insert, 1, info, table.sequence[0]);
  if (rc == SQLITE_OK) rc = BindField(insert, 2, info, GuidField());
  if (rc == SQLITE_OK)
    rc = BindFields(insert, 3, info, table.sequence.data() + 1, table.sequence.size() - 1);
  return rc;
}

// Binds the update: the whole sequence, then FileGUID.
int BindUpdate(sqlite3_stmt* update, const TIERSTAMP_INFO* info, const RecordTable& table) {
  int rc = BindFields(update, 1, info, table.sequence);
  if (rc == SQLITE_OK)
    rc = BindField(update, static_cast<int>(table.sequence.size()) + 1, info, GuidField());
  return rc;
}

// Most characters the list read copies into a text field: 259 for the names, paths and long
// texts, 63 for the 128-byte fields, 35 for the times, and 32 (its column's width) for the GUID.
size_t ListTextLimit(const Field& field) {
  if (field.offset == GuidField().offset) return 32;
  if (field.capacity >= 512) return 259;
  if (field.capacity >= 128) return 63;
  return 35;
}

// One column of the list read: the field it fills and the most bytes of it that are copied.
struct ListColumn {
  Field field;
  size_t limit;
};

// The list read's columns in select order (the sequence with FileGUID at listGuidColumn), worked
// out once per table.
std::vector<ListColumn> BuildListColumns(const RecordTable& table) {
  std::vector<ListColumn> columns;
  for (size_t i = 0; i <= table.sequence.size(); ++i) {
    const Field& field = i < table.listGuidColumn    ? table.sequence[i]
                         : i == table.listGuidColumn ? GuidField()
                                                     : table.sequence[i - 1];
    columns.push_back({field, ListTextLimit(field)});
  }
  return columns;
}

const std::vector<ListColumn>& ListColumns(const RecordTable& table) {
  static const std::vector<ListColumn> pre = BuildListColumns(TableOf(1));
  static const std::vector<ListColumn> formal = BuildListColumns(TableOf(2));
  return table.preliminary ? pre : formal;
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
int WriteRecord(LocalDatabase& database, const TIERSTAMP_INFO* info) {
  if (!info || IsEmpty(info->FileGUID) || info->State <= 0) {
    DebugOut("####error param");
    return kBadArgument;
  }
  if (!database.IsDBOpen()) {
    DebugOut("####error open");
    return kNotOpen;
  }
  const RecordTable& table = TableOf(info->State);
  const RecordStatements& sql = StatementsOf(table);
  const LocalDatabase::Upsert upsert = {
      table.countByGuid,       sql.insert.c_str(),    sql.update.c_str(),
      Channel{},               "####error select prepare", "####error select step",
      "###SetTierstampInfo 添加或更新定密记录失败",
  };
  return database.RunUpsert(
      upsert, [info](sqlite3_stmt* count) { return BindField(count, 1, info, GuidField()); },
      [info, &table](sqlite3_stmt* write, bool update) {
        return update ? BindUpdate(write, info, table) : BindInsert(write, info, table);
      });
}

// Fills *info from the first row of guidFile in the table of state.
int ReadRecord(LocalDatabase& store, int state, const char* guidFile, TIERSTAMP_INFO* info) {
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
  ReadFields(item.get(), 0, info, table.sequence);
  return kOk;
}

int CountRecords(LocalDatabase& database, const RecordTable& table, int* count) {
  int64_t rows = 0;
  const int status = database.CountForList(table.countAll, NoParameters, &rows);
  if (status == kOk) *count = static_cast<int>(rows);
  return status;
}

// Reads the first *count rows of the table and packs those whose file exists to the front of
// list; *count becomes their number. On failure *count keeps its value and the records packed
// so far stay in place.
int ListRecords(sqlite3* db, const RecordTable& table, TIERSTAMP_INFO* list, int* count) {
  Statement rows(db, StatementsOf(table).list.c_str());
  if (!rows.prepared()) return kPrepareFailed;
  const std::vector<ListColumn>& columns = ListColumns(table);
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
    for (size_t column = 0; column < columns.size(); ++column)
      ReadField(rows.get(), static_cast<int>(column), slot, columns[column].field,
                columns[column].limit);
  }
  *count = found;
  return kOk;
}

}  // namespace

int CTierstampLocalData::SetTierstampInfo(const TIERSTAMP_INFO* info) {
  return TracedCall({"####SetTierstampInfo in"}, {"###SetTierstampInfo out"}, kStepFailed,
                    [&] { return WriteRecord(m_db, info); });
}

int CTierstampLocalData::GetTierstampInfoItem(int state, const char* guidFile,
                                              TIERSTAMP_INFO* info) {
  return TracedCall({"###GetTierstampInfoItem in"}, {"###GetTierstampInfoItem out"}, kStepFailed,
                    [&] { return ReadRecord(m_db, state, guidFile, info); });
}

int CTierstampLocalData::GetTierstampInfoList(int state, int /*reserved*/, TIERSTAMP_INFO* list,
                                              int* count) {
  return TracedCall({"###GetTierstampInfoList in"}, {}, kStepFailed, [&]() -> int {
    if (!count) return kBadArgument;
    if (!m_db.IsDBOpen()) return kNotOpen;
    const RecordTable& table = TableOf(state);
    return list ? ListRecords(m_db.db(), table, list, count) : CountRecords(m_db, table, count);
  });
}

// Deletes the relations recorded with state, then the record, in one transaction: a failure
// leaves all of them in place.
int CTierstampLocalData::DeleteTierstampInfo(int state, const char* guidFile) {
  return TracedCall({}, {}, kStepFailed, [&]() -> int {
    if (IsEmpty(guidFile) || state <= 0) return kBadArgument;
    if (!m_db.IsDBOpen()) return kNotOpen;

    struct Deletion {
      const char* sql;
      bool byState;  // binds state before the GUID
      const char* failure;
    };
    const Deletion deletions[] = {
        {"DELETE FROM TierstampBasisShip WHERE State=? and FileGUID=?;", true,
         "###删除定密依据关系失败"},
        {"DELETE FROM KnowRangeShip WHERE State=? and FileGUID=?;", true,
         "###删除执行范围关系失败"},
        {TableOf(state).deleteByGuid, false, "###删除正式定密记录失败"},
    };

    WriteTransaction transaction(m_db);
    if (!transaction.Begin()) return kStepFailed;
    for (const Deletion& deletion : deletions) {
      Statement statement(m_db.db(), deletion.sql);
      if (!statement.prepared()) return kPrepareFailed;
      int index = 1;
      if (deletion.byState) sqlite3_bind_int(statement.get(), index++, state);
      BindText(statement.get(), index, guidFile);
      if (m_db.DBExecSql(statement.handle()) != SQLITE_DONE) {
        DebugOut(deletion.failure);
        return kStepFailed;
      }
    }
    return transaction.Commit() ? kOk : kStepFailed;
  });
}
