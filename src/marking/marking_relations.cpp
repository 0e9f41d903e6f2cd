// The two relation lists of a marked file, kept as one row per entry: its knowledge range
// (KnowRangeShip) and its marking basis (TierstampBasisShip).
//
// A write replaces the file's list of every state with entries recorded under the given state and
// the ID of the file's marking record in the table of that state; it runs in one transaction, so
// a failure leaves the old list whole. A read counts or lists the entries of one state.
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

constexpr const char kBasisFunction[] = "CTierstampLocalData::SetTierstampBasis";

// One relation list's table: its statements (StatementsOf) and the size of its node.
struct RelationList {
  const TableStatements& sql;
  size_t nodeSize;
};

const RelationList& RangeTable() {
  static const RelationList table = {StatementsOf(LocalTable(LocalTableId::kKnowRangeShip)),
                                     sizeof(KNOWN_RANGE_NODE)};
  return table;
}

const RelationList& BasisTable() {
  static const RelationList table = {StatementsOf(LocalTable(LocalTableId::kTierstampBasisShip)),
                                     sizeof(TIERSTAMP_BASIS_NODE)};
  return table;
}

// Where a list write ended.
enum class WriteEnd {
  kReplaced,
  kLookUpNotPrepared,
  kNoRecord,  // the look-up step gave no row
  kNotBegun,
  kClearNotPrepared,
  kClearFailed,
  kAddNotPrepared,
  kAddFailed,
  kNotCommitted,
};

Status StatusOf(WriteEnd end) {
  switch (end) {
    case WriteEnd::kReplaced:
      return kOk;
    case WriteEnd::kNoRecord:
      return kNoRow;
    case WriteEnd::kLookUpNotPrepared:
    case WriteEnd::kClearNotPrepared:
    case WriteEnd::kAddNotPrepared:
      return kPrepareFailed;
    case WriteEnd::kNotBegun:
    case WriteEnd::kClearFailed:
    case WriteEnd::kAddFailed:
    case WriteEnd::kNotCommitted:
      break;
  }
  return kStepFailed;
}

bool ValidWrite(int state, const char* guidFile, const void* nodes, int nodeCount) {
  return !IsEmpty(guidFile) && nodes && nodeCount > 0 && state > 0;
}

// Replaces the file's list in table with nodes[0..nodeCount), each recorded with state and the
// ID of the file's marking record in the table of state. The look-up runs first; the deletion
// and the insertions run in one transaction, rolled back on any failure.
WriteEnd ReplaceList(MarkingConnection& store, const RelationList& table, int state,
                     const char* guidFile, const void* nodes, int nodeCount) {
  int recordId = 0;
  {
    const TableStatement& sql = StatementsOf(MarkingTable(state)).lookUp;
    Statement lookUp(store.db(), sql, nullptr, {{"FileGUID", guidFile}});
    if (!lookUp.prepared()) return WriteEnd::kLookUpNotPrepared;
    if (lookUp.Step() != SQLITE_ROW) return WriteEnd::kNoRecord;
    recordId = sqlite3_column_int(lookUp.get(), 0);
  }

  WriteTransaction transaction(store);
  if (!transaction.Begin()) return WriteEnd::kNotBegun;
  {
    Statement clear(store.db(), table.sql.removeGroup, nullptr, {{"FileGUID", guidFile}});
    if (!clear.prepared()) return WriteEnd::kClearNotPrepared;
    if (store.RunWrite(clear) != WriteResult::kDone) return WriteEnd::kClearFailed;
  }
  // One insert, prepared for the first node and reset for each next one.
  const char* node = static_cast<const char*>(nodes);
  const std::initializer_list<Argument> values = {
      {"TierStampID", recordId}, {"State", state}, {"FileGUID", guidFile}};
  Statement add(store.db(), table.sql.insert, node, values);
  if (!add.prepared()) return WriteEnd::kAddNotPrepared;
  for (int i = 0; i < nodeCount; ++i, node += table.nodeSize) {
    if (i > 0) add.Reset(node, values);
    if (store.RunWrite(add) != WriteResult::kDone) return WriteEnd::kAddFailed;
  }
  return transaction.Commit() ? WriteEnd::kReplaced : WriteEnd::kNotCommitted;
}

// nodes null: *count = number of entries of the state. Otherwise fills nodes[0..*count) in the
// order the rows come; *count is left as it is, and on failure the nodes filled so far stay.
Status ReadList(MarkingConnection& store, const RelationList& table, int state,
                const char* guidFile, void* nodes, int* count) {
  if (IsEmpty(guidFile) || state <= 0 || !count) return kBadArgument;
  if (!store.Ready()) return kNotOpen;
  if (!nodes)
    return store.CountForList(table.sql.countList, {{"State", state}, {"FileGUID", guidFile}},
                              count);
  const TableStatement& read = table.sql.list;
  Statement rows(store.db(), read, nullptr, {{"State", state}, {"FileGUID", guidFile}});
  if (!rows.prepared()) return kPrepareFailed;
  char* node = static_cast<char*>(nodes);
  for (int i = 0; i < *count; ++i, node += table.nodeSize) {
    if (rows.Step() != SQLITE_ROW) {
      DebugOut("查询总数有误！");
      return kListShort;
    }
    memset(node, 0, table.nodeSize);
    ReadFields(rows.get(), read, node);
  }
  return kOk;
}

// The failure message of each end of a basis write, or null.
const char* BasisFailure(WriteEnd end) {
  switch (end) {
    case WriteEnd::kLookUpNotPrepared:
    case WriteEnd::kClearNotPrepared:
    case WriteEnd::kAddNotPrepared:
      return "###error SetTierstampBasis sqlite3_prepare!\t\n";
    case WriteEnd::kNoRecord:
      return "error SetTierstampBasis 还未设置定密信息";
    case WriteEnd::kClearFailed:
      return "###SetTierstampBasis 删除定密依据失败!\t\n";
    case WriteEnd::kAddFailed:
      return "###error SetTierstampBasis Insert BasisShip!\t\n";
    case WriteEnd::kReplaced:
    case WriteEnd::kNotBegun:
    case WriteEnd::kNotCommitted:
      break;
  }
  return nullptr;
}

}  // namespace

int CTierstampLocalData::SetKnownRange(int state, const char* guidFile,
                                       const KNOWN_RANGE_NODE* nodes, int nodeCount) {
  return TracedCall({"###SetKnownRange in"}, {}, kThrown, [&]() -> Status {
    if (!ValidWrite(state, guidFile, nodes, nodeCount)) return kBadArgument;
    if (!m_db.Ready()) return kNotOpen;
    const WriteEnd end = ReplaceList(m_db, RangeTable(), state, guidFile, nodes, nodeCount);
    if (end == WriteEnd::kClearFailed) DebugOut("###删除知悉范围失败");
    return StatusOf(end);
  });
}

int CTierstampLocalData::GetKnownRange(int state, const char* guidFile, KNOWN_RANGE_NODE* nodes,
                                       int* count) {
  return TracedCall({"###GetKnownRange in"}, {"###GetKnownRange out"}, kThrown,
                    [&] { return ReadList(m_db, RangeTable(), state, guidFile, nodes, count); });
}

int CTierstampLocalData::SetTierstampBasis(int state, const char* guidFile,
                                           const TIERSTAMP_BASIS_NODE* nodes, int nodeCount) {
  const Channel logger{kBasisFunction};
  return TracedCall({"###SetTierstampBasis in!\t\n", logger},
                    {"###SetTierstampBasis out!\t\n", logger}, kThrown, [&]() -> Status {
                      if (!ValidWrite(state, guidFile, nodes, nodeCount)) {
                        logger.Say("###error SetTierstampBasis param!\t\n");
                        return kBadArgument;
                      }
                      if (!m_db.Ready()) {
                        logger.Say("###error SetTierstampBasis db not open!\t\n");
                        return kNotOpen;
                      }
                      const WriteEnd end =
                          ReplaceList(m_db, BasisTable(), state, guidFile, nodes, nodeCount);
                      if (const char* failure = BasisFailure(end)) logger.Say(failure);
                      return StatusOf(end);
                    });
}

int CTierstampLocalData::GetTierstampBasis(int state, const char* guidFile,
                                           TIERSTAMP_BASIS_NODE* nodes, int* count) {
  return TracedCall({"###GetTierstampBasis in"}, {"###GetTierstampBasis out"}, kThrown,
                    [&] { return ReadList(m_db, BasisTable(), state, guidFile, nodes, count); });
}

}  // namespace tierstamp
