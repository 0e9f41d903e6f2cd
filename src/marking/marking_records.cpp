// The marking record in its two stages: insert-or-update by GUID, item read, list read with the
// existence test of each listed file, and deletion together with the record's relations.
//
// MarkingTable(state) chooses the table: the preliminary table PreTierStampFile for a state of 1,
// the formal table TierstampFile for any other value. Every statement, with the order of its
// placeholders and result columns, is the table's own (StatementsOf).
#include <cstdio>
#include <cstring>

#include "TierstampContract.h"
#include "base/status.h"
#include "base/text.h"
#include "core/sql.h"
#include "core/trace.h"
#include "marking/marking_store.h"
#include "marking/write_transaction.h"
#include "platform/platform.h"
#include "schema/tables.h"

namespace tierstamp {

namespace {

constexpr size_t kPathCapacity = TIERSTAMP_PATH_CAPACITY;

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
Status WriteRecord(MarkingConnection& database, const TIERSTAMP_INFO* info) {
  if (!info || IsEmpty(info->FileGUID) || info->State <= 0) {
    DebugOut("####error param");
    return kBadArgument;
  }
  if (!database.Ready()) {
    DebugOut("####error open");
    return kNotOpen;
  }
  const TableStatements& sql = StatementsOf(MarkingTable(info->State));
  const Upsert upsert = {
      sql,       Channel{}, "####error select prepare", "####error select step",
      "###SetTierstampInfo 添加或更新定密记录失败",
  };
  // Every placeholder of the three statements is a field of the record.
  return RunUpsert(database, upsert, info, {});
}

// Fills *info from the first row of guidFile in the table of state.
Status ReadRecord(MarkingConnection& store, int state, const char* guidFile, TIERSTAMP_INFO* info) {
  if (IsEmpty(guidFile) || state <= 0 || !info) return kBadArgument;
  // A GUID that does not fit the record's field was never stored through it.
  const size_t guidLength = strnlen(guidFile, sizeof info->FileGUID);
  if (guidLength >= sizeof info->FileGUID) return kBadArgument;
  if (!store.Ready()) return kNotOpen;
  // The key is in the record also when no row is found.
  CopyText(info->FileGUID, sizeof info->FileGUID - 1, guidFile, guidLength);
  const TableStatement& read = StatementsOf(MarkingTable(state)).item;
  Statement item(store.db(), read, nullptr, {{"FileGUID", guidFile}});
  if (!item.prepared()) return kPrepareFailed;
  const int rc = item.Step();
  if (rc == SQLITE_DONE) return kNoRow;
  if (rc != SQLITE_ROW) return kStepFailed;
  ReadFields(item.get(), read, info);
  return kOk;
}

// Reads the first *count rows of the table and packs those whose file exists to the front of
// list; *count becomes their number. On failure *count keeps its value and the records packed
// so far stay in place.
Status ListRecords(sqlite3* db, const Table& table, TIERSTAMP_INFO* list, int* count) {
  const TableStatement& read = StatementsOf(table).list;
  Statement rows(db, read.sql());
  if (!rows.prepared()) return kPrepareFailed;
  const bool preliminary = IsPreliminary(table);
  char path[kPathCapacity];
  int found = 0;
  for (int i = 0; i < *count; ++i) {
    const int rc = rows.Step();
    if (rc != SQLITE_ROW) {
      DebugOut("查询总数有误！");
      // A formal list that ran out of rows answers "no row", a preliminary one a short list.
      return rc == SQLITE_DONE && !preliminary ? kNoRow : kListShort;
    }
    if (!ListedFilePath(rows.get(), preliminary, path) || !platform::PathExists(path)) continue;
    TIERSTAMP_INFO* slot = list + found++;
    memset(slot, 0, sizeof *slot);
    ReadFields(rows.get(), read, slot);
  }
  *count = found;
  return kOk;
}

}  // namespace

int CTierstampLocalData::SetTierstampInfo(const TIERSTAMP_INFO* info) {
  return TracedCall({"####SetTierstampInfo in"}, {"###SetTierstampInfo out"}, kThrown,
                    [&] { return WriteRecord(m_db, info); });
}

int CTierstampLocalData::GetTierstampInfoItem(int state, const char* guidFile,
                                              TIERSTAMP_INFO* info) {
  return TracedCall({"###GetTierstampInfoItem in"}, {"###GetTierstampInfoItem out"}, kThrown,
                    [&] { return ReadRecord(m_db, state, guidFile, info); });
}

int CTierstampLocalData::GetTierstampInfoList(int state, int /*reserved*/, TIERSTAMP_INFO* list,
                                              int* count) {
  return TracedCall({"###GetTierstampInfoList in"}, {}, kThrown, [&]() -> Status {
    if (!count) return kBadArgument;
    if (!m_db.Ready()) return kNotOpen;
    const Table& table = MarkingTable(state);
    if (list) return ListRecords(m_db.db(), table, list, count);
    return m_db.CountForList(StatementsOf(table).countList, {}, count);
  });
}

// Deletes the relations recorded with state, then the record, in one transaction: a failure
// leaves all of them in place.
int CTierstampLocalData::DeleteTierstampInfo(int state, const char* guidFile) {
  return TracedCall({}, {}, kThrown, [&]() -> Status {
    if (IsEmpty(guidFile) || state <= 0) return kBadArgument;
    if (!m_db.Ready()) return kNotOpen;

    // The relations of the state go first, deleted by state and GUID; then the record, from the
    // table of its state, by GUID.
    const std::initializer_list<Argument> ofState = {{"State", state}, {"FileGUID", guidFile}};
    const std::initializer_list<Argument> ofRecord = {{"FileGUID", guidFile}};
    struct Deletion {
      const TableStatement& statement;
      std::initializer_list<Argument> key;
      const char* failure;
    };
    const Deletion deletions[] = {
        {StatementsOf(LocalTable(LocalTableId::kTierstampBasisShip)).remove, ofState,
         "###删除定密依据关系失败"},
        {StatementsOf(LocalTable(LocalTableId::kKnowRangeShip)).remove, ofState,
         "###删除执行范围关系失败"},
        {StatementsOf(MarkingTable(state)).remove, ofRecord, "###删除正式定密记录失败"},
    };

    WriteTransaction transaction(m_db);
    if (!transaction.Begin()) return kStepFailed;
    for (const Deletion& deletion : deletions) {
      Statement statement(m_db.db(), deletion.statement, nullptr, deletion.key);
      if (!statement.prepared()) return kPrepareFailed;
      if (m_db.RunWrite(statement) != WriteResult::kDone) {
        DebugOut(deletion.failure);
        return kStepFailed;
      }
    }
    return transaction.Commit() ? kOk : kStepFailed;
  });
}

}  // namespace tierstamp
