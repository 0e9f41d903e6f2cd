// Mark-file info (a file's MD5 with its label, seal and watermark indexes, per file GUID, in
// MarkFileInfo) and the key-value store (KeyValueTemp). Both upsert by counting the rows of the
// key first and then updating or inserting. Messages go to the logger, each under the name of
// its operation; every operation logs its entry first and its exit last, on every path.
//
// GUIDs and key names compare exactly (binary collation).
#include <vector>

#include "sql.h"
#include "status.h"
#include "text.h"
#include "trace.h"
#include "marking_store.h"
#include "tables.h"

namespace {

constexpr const char kSetMarkFileInfo[] = "CTierstampLocalData::SetMarkFileInfo";
constexpr const char kGetMarkFileInfo[] = "CTierstampLocalData::GetMarkFileInfo";
constexpr const char kSetKeyValue[] = "CTierstampLocalData::SetKeyValue";
constexpr const char kGetKeyValue[] = "CTierstampLocalData::GetKeyValue";

// The stored fields of MARK_FILE_INFO, in the order of the statements below. FilePath is carried
// in the record but neither stored nor filled.
const std::vector<Field>& MarkFileFields() {
  static const std::vector<Field> fields =
      FieldsOf(*LocalTable("MarkFileInfo"), {"MD5", "LabelIndex", "SealIndex", "WatermarkIndex"});
  return fields;
}

// How many characters of the MD5 digest are read back.
size_t Md5ReadLength() { return FindColumn(*LocalTable("MarkFileInfo"), "MD5")->readLimit; }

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

// The count's one parameter is the key.
LocalDatabase::Binder BindKey(const char* key) {
  return [key](sqlite3_stmt* count) { return BindText(count, 1, key); };
}

int WriteMarkFileInfo(LocalDatabase& store, const char* guidFile, const MARK_FILE_INFO* info) {
  if (IsEmpty(guidFile) || !info) {
    SCRIBE(kSetMarkFileInfo).Print("error NULL == guidFile\n");
    return kBadArgument;
  }
  if (!store.IsDBOpen()) {
    SCRIBE(kSetMarkFileInfo).Print("####error open db\n");
    return kNotOpen;
  }
  const LocalDatabase::Upsert upsert = {
      kCountMarkFile,           kInsertMarkFile,           kUpdateMarkFile,
      Channel{kSetMarkFileInfo}, "####error select prepare\n", "####error select step\n",
      "写入文件标签信息失败!\n",
  };
  // Both statements take the stored fields first and the GUID last.
  return store.RunUpsert(upsert, BindKey(guidFile), [&](sqlite3_stmt* write, bool) {
    int rc = BindFields(write, 1, info, MarkFileFields());
    if (rc == SQLITE_OK)
      rc = BindText(write, static_cast<int>(MarkFileFields().size()) + 1, guidFile);
    return rc;
  });
}

int ReadMarkFileInfo(LocalDatabase& store, const char* guidFile, MARK_FILE_INFO* info) {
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
  const std::vector<Field>& fields = MarkFileFields();
  ReadField(select.get(), 0, info, fields[0], Md5ReadLength());
  ReadFields(select.get(), 1, info, fields.data() + 1, fields.size() - 1);
  return kOk;
}

int WriteKeyValue(LocalDatabase& store, const char* keyName, const char* value) {
  if (IsEmpty(keyName) || !value) {
    SCRIBE(kSetKeyValue).Print("error param\n");
    return kBadArgument;
  }
  if (!store.IsDBOpen()) {
    SCRIBE(kSetKeyValue).Print("####error open db\n");
    return kNotOpen;
  }
  const LocalDatabase::Upsert upsert = {
      kCountKey,             kInsertKey,                kUpdateKey,
      Channel{kSetKeyValue}, "####error select prepare\n", "####error select step\n",
      "写入key-value信息失败!\n",
  };
  // Both statements take the value first and the key name second.
  return store.RunUpsert(upsert, BindKey(keyName), [&](sqlite3_stmt* write, bool) {
    int rc = BindText(write, 1, value);
    return rc == SQLITE_OK ? BindText(write, 2, keyName) : rc;
  });
}

int ReadKeyValue(LocalDatabase& store, const char* keyName, char* value, int capacity) {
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
// or inserts one when there is none.
int CTierstampLocalData::SetMarkFileInfo(const char* guidFile, const MARK_FILE_INFO* info) {
  const Channel logger{kSetMarkFileInfo};
  return TracedCall({"####SetMarkFileInfo in", logger}, {"###SetMarkFileInfo out", logger},
                    kStepFailed, [&] { return WriteMarkFileInfo(m_db, guidFile, info); });
}

int CTierstampLocalData::GetMarkFileInfo(const char* guidFile, MARK_FILE_INFO* info) {
  const Channel logger{kGetMarkFileInfo};
  return TracedCall({"####GetMarkFileInfo in", logger}, {"###GetMarkFileInfo out", logger},
                    kStepFailed, [&] { return ReadMarkFileInfo(m_db, guidFile, info); });
}

int CTierstampLocalData::SetKeyValue(const char* keyName, const char* value) {
  const Channel logger{kSetKeyValue};
  return TracedCall({"####SetKeyValue in \n", logger}, {"###SetKeyValue out\n", logger},
                    kStepFailed, [&] { return WriteKeyValue(m_db, keyName, value); });
}

int CTierstampLocalData::GetKeyValue(const char* keyName, char* value, int capacity) {
  const Channel logger{kGetKeyValue};
  return TracedCall({"####GetKeyValue in \n", logger}, {"###GetKeyValue out \n", logger},
                    kStepFailed, [&] { return ReadKeyValue(m_db, keyName, value, capacity); });
}
