// Mark-file info (a file's MD5 with its label, seal and watermark indexes, per file GUID, in
// MarkFileInfo) and the key-value store (KeyValueTemp). Both upsert by counting the rows of the
// key first and then updating or inserting. Messages go to the logger, each under the name of
// its operation; every operation logs its entry first and its exit last, on every path.
//
// GUIDs and key names compare exactly (binary collation).
#include "base/status.h"
#include "base/text.h"
#include "core/sql.h"
#include "core/trace.h"
#include "marking/marking_store.h"
#include "marking/write_transaction.h"
#include "schema/tables.h"

namespace tierstamp {

namespace {

constexpr const char kSetMarkFileInfo[] = "CTierstampLocalData::SetMarkFileInfo";
constexpr const char kGetMarkFileInfo[] = "CTierstampLocalData::GetMarkFileInfo";
constexpr const char kSetKeyValue[] = "CTierstampLocalData::SetKeyValue";
constexpr const char kGetKeyValue[] = "CTierstampLocalData::GetKeyValue";

const TableStatements& MarkFileStatements() {
  return StatementsOf(LocalTable(LocalTableId::kMarkFileInfo));
}

const TableStatements& KeyValueStatements() {
  return StatementsOf(LocalTable(LocalTableId::kKeyValueTemp));
}

// The checks every operation here makes first: its arguments, with the operation's own message,
// then the connection. Answers kOk when both pass.
Status FirstChecks(MarkingConnection& store, const char* function, bool argumentsGiven,
                   const char* argumentMessage) {
  if (!argumentsGiven) {
    SCRIBE(function).PrintText(argumentMessage);
    return kBadArgument;
  }
  if (!store.Ready()) {
    SCRIBE(function).Print("####error open db\n");
    return kNotOpen;
  }
  return kOk;
}

// Steps the table's item statement for one key: kOk with select on the row, kNoRow when the
// statement ran to its end without one, kNotPreparedAsStep when it did not prepare, kStepFailed
// when it did not bind or step (a busy or damaged database): a failure is never reported as a
// missing row.
Status SelectItem(Statement& select) {
  if (!select.prepared()) return kNotPreparedAsStep;
  const int rc = select.Step();
  if (rc == SQLITE_DONE) return kNoRow;
  return rc == SQLITE_ROW ? kOk : kStepFailed;
}

Status WriteMarkFileInfo(MarkingConnection& store, const char* guidFile,
                         const MARK_FILE_INFO* info) {
  if (Status status = FirstChecks(store, kSetMarkFileInfo, !IsEmpty(guidFile) && info,
                                  "error NULL == guidFile\n"))
    return status;
  const Upsert upsert = {
      MarkFileStatements(),       Channel{kSetMarkFileInfo}, "####error select prepare\n",
      "####error select step\n", "写入文件标签信息失败!\n",
  };
  return RunUpsert(store, upsert, info, {{"FileGUID", guidFile}});
}

Status ReadMarkFileInfo(MarkingConnection& store, const char* guidFile, MARK_FILE_INFO* info) {
  if (Status status = FirstChecks(store, kGetMarkFileInfo, !IsEmpty(guidFile) && info,
                                  "error NULL == guidFile\n"))
    return status;
  const TableStatement& item = MarkFileStatements().item;
  Statement select(store.db(), item, nullptr, {{"FileGUID", guidFile}});
  if (Status status = SelectItem(select)) return status;
  ReadFields(select.get(), item, info);
  return kOk;
}

Status WriteKeyValue(MarkingConnection& store, const char* keyName, const char* value) {
  if (Status status =
          FirstChecks(store, kSetKeyValue, !IsEmpty(keyName) && value, "error param\n"))
    return status;
  const Upsert upsert = {
      KeyValueStatements(),       Channel{kSetKeyValue}, "####error select prepare\n",
      "####error select step\n", "写入key-value信息失败!\n",
  };
  return RunUpsert(store, upsert, nullptr, {{"KeyName", keyName}, {"Value", value}});
}

Status ReadKeyValue(MarkingConnection& store, const char* keyName, char* value, int capacity) {
  if (Status status =
          FirstChecks(store, kGetKeyValue, !IsEmpty(keyName) && value && capacity >= 0,
                      "error NULL == keyName\n"))
    return status;
  const TableStatement& item = KeyValueStatements().item;
  Statement select(store.db(), item, nullptr, {{"KeyName", keyName}});
  if (Status status = SelectItem(select)) return status;
  // The caller's zero fill terminates the value; a NULL value leaves the buffer as it was.
  if (const char* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0))) {
    CopyText(value, static_cast<size_t>(capacity), text,
             static_cast<size_t>(sqlite3_column_bytes(select.get(), 0)));
  }
  return kOk;
}

}  // namespace

// Stores the MD5 and the three indexes of info under guidFile: updates every row of the GUID,
// or inserts one when there is none.
int CTierstampLocalData::SetMarkFileInfo(const char* guidFile, const MARK_FILE_INFO* info) {
  const Channel logger{kSetMarkFileInfo};
  return TracedCall({"####SetMarkFileInfo in", logger}, {"###SetMarkFileInfo out", logger},
                    kThrown, [&] { return WriteMarkFileInfo(m_db, guidFile, info); });
}

int CTierstampLocalData::GetMarkFileInfo(const char* guidFile, MARK_FILE_INFO* info) {
  const Channel logger{kGetMarkFileInfo};
  return TracedCall({"####GetMarkFileInfo in", logger}, {"###GetMarkFileInfo out", logger},
                    kThrown, [&] { return ReadMarkFileInfo(m_db, guidFile, info); });
}

int CTierstampLocalData::SetKeyValue(const char* keyName, const char* value) {
  const Channel logger{kSetKeyValue};
  return TracedCall({"####SetKeyValue in \n", logger}, {"###SetKeyValue out\n", logger},
                    kThrown, [&] { return WriteKeyValue(m_db, keyName, value); });
}

int CTierstampLocalData::GetKeyValue(const char* keyName, char* value, int capacity) {
  const Channel logger{kGetKeyValue};
  return TracedCall({"####GetKeyValue in \n", logger}, {"###GetKeyValue out \n", logger},
                    kThrown, [&] { return ReadKeyValue(m_db, keyName, value, capacity); });
}

}  // namespace tierstamp
