// The baseline of the marking records and of their knowledge range and basis.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "TierstampContract.h"
#include "baseline.h"
#include "baseline_sql.h"

namespace baseline {

using namespace sql;

// ---- marking records --------------------------------------------------------------------------

namespace {

// Binds the preliminary column sequence: sequence[0] at 1, sequence[k] at k + 1 + shift.
void BindPre(sqlite3_stmt* s, const TIERSTAMP_INFO* r, int shift) {
  // FileName is first in both texts. The insert has FileGUID second, so a shift of 1 starts the
  // rest at 3. The update has FileGUID at the end, so a shift of 0 starts them at 2. Notes, the
  // last of 21 fields, lands on 22 or 21.
  T(s, 1, r->FileName);
  int i = 2 + shift;
  T(s, i++, r->FilePath);
  I(s, i++, r->FileSec);
  I(s, i++, r->SecType);
  I(s, i++, r->RecommendSec);
  I(s, i++, r->RecommendSecType);
  // Bound as 64 bits so that large file sizes are not cut.
  sqlite3_bind_int64(s, i++, r->FileSize);
  T(s, i++, r->UnitName);
  I(s, i++, r->State);
  I(s, i++, r->SubmitUserID);
  T(s, i++, r->SubmitUserName);
  T(s, i++, r->SubmitTime);
  I(s, i++, r->Pre.AuditUserID);
  T(s, i++, r->Pre.AuditUserName);
  I(s, i++, r->DeadlineType);
  I(s, i++, r->DeadlineSpace);
  T(s, i++, r->DeadlineDate);
  T(s, i++, r->DeadlineDesc);
  I(s, i++, r->KnownRangeType);
  T(s, i++, r->KnownRange);
  T(s, i++, r->Notes);
}

// Uses the same shift as BindPre for the 28 formal fields, so Notes lands on 29 in the insert and
// 28 in the update. The order differs from the preliminary one: here SubmitTime comes before
// SubmitUserID.
void BindFormal(sqlite3_stmt* s, const TIERSTAMP_INFO* r, int shift) {
  T(s, 1, r->FileName);
  int i = 2 + shift;
  T(s, i++, r->FilePath);
  // The flag is stored as 1 or 0, and ReadFormal takes any non-zero number as true.
  I(s, i++, r->Formal.IsUpload ? 1 : 0);
  T(s, i++, r->Formal.DownloadTime);
  I(s, i++, r->FileSec);
  I(s, i++, r->SecType);
  I(s, i++, r->RecommendSec);
  I(s, i++, r->RecommendSecType);
  sqlite3_bind_int64(s, i++, r->FileSize);
  T(s, i++, r->UnitName);
  I(s, i++, r->Permission);
  I(s, i++, r->State);
  T(s, i++, r->SubmitTime);
  I(s, i++, r->SubmitUserID);
  T(s, i++, r->SubmitUserName);
  I(s, i++, r->Formal.ResponseUserID);
  T(s, i++, r->Formal.ResponseUserName);
  T(s, i++, r->Formal.TierstampTime);
  I(s, i++, r->Formal.IssueUserID);
  T(s, i++, r->Formal.IssueUserName);
  T(s, i++, r->Formal.IssueTime);
  I(s, i++, r->DeadlineType);
  I(s, i++, r->DeadlineSpace);
  T(s, i++, r->DeadlineDate);
  T(s, i++, r->DeadlineDesc);
  I(s, i++, r->KnownRangeType);
  T(s, i++, r->KnownRange);
  T(s, i++, r->Notes);
}

// Reads the preliminary sequence from column first on; limits 0 read to capacity - 1.
void ReadPre(sqlite3_stmt* s, int c, TIERSTAMP_INFO* r, bool list) {
  // In list mode the text limits are fixed numbers, while an item read uses each array's own
  // capacity less one. Each line moves c on by one, so the order of the lines must be the order of
  // the selected columns.
  R(s, c++, r->FileName, list ? 259 : sizeof r->FileName - 1);
  R(s, c++, r->FilePath, list ? 259 : sizeof r->FilePath - 1);
  // Only kPreList selects FileGUID, right after FilePath. This extra step moves all later columns
  // by one: State is column 8 for an item and 9 in a list. An item gets its GUID from the caller's
  // argument instead.
  if (list) R(s, c++, r->FileGUID, 32);
  r->FileSec = C(s, c++);
  r->SecType = C(s, c++);
  r->RecommendSec = C(s, c++);
  r->RecommendSecType = C(s, c++);
  r->FileSize = sqlite3_column_int64(s, c++);
  R(s, c++, r->UnitName, list ? 63 : sizeof r->UnitName - 1);
  r->State = C(s, c++);
  r->SubmitUserID = C(s, c++);
  R(s, c++, r->SubmitUserName, list ? 63 : sizeof r->SubmitUserName - 1);
  R(s, c++, r->SubmitTime, 35);
  r->Pre.AuditUserID = C(s, c++);
  R(s, c++, r->Pre.AuditUserName, list ? 63 : sizeof r->Pre.AuditUserName - 1);
  r->DeadlineType = C(s, c++);
  r->DeadlineSpace = C(s, c++);
  R(s, c++, r->DeadlineDate, list ? 63 : sizeof r->DeadlineDate - 1);
  R(s, c++, r->DeadlineDesc, list ? 63 : sizeof r->DeadlineDesc - 1);
  r->KnownRangeType = C(s, c++);
  R(s, c++, r->KnownRange, list ? 259 : sizeof r->KnownRange - 1);
  R(s, c++, r->Notes, list ? 259 : sizeof r->Notes - 1);
}

// The formal counterpart of ReadPre, tied in the same way to the column order of kFormalItem and
// kFormalList.
void ReadFormal(sqlite3_stmt* s, int c, TIERSTAMP_INFO* r, bool list) {
  R(s, c++, r->FileName, list ? 259 : sizeof r->FileName - 1);
  R(s, c++, r->FilePath, list ? 259 : sizeof r->FilePath - 1);
  r->Formal.IsUpload = sqlite3_column_int64(s, c++) != 0;
  R(s, c++, r->Formal.DownloadTime, 35);
  // FileGUID follows DownloadTime in kFormalList and is missing from kFormalItem, so FileSec is
  // column 5 in a list and 4 for an item.
  if (list) R(s, c++, r->FileGUID, 32);
  r->FileSec = C(s, c++);
  r->SecType = C(s, c++);
  r->RecommendSec = C(s, c++);
  r->RecommendSecType = C(s, c++);
  r->FileSize = sqlite3_column_int64(s, c++);
  R(s, c++, r->UnitName, list ? 63 : sizeof r->UnitName - 1);
  r->Permission = C(s, c++);
  r->State = C(s, c++);
  R(s, c++, r->SubmitTime, 35);
  r->SubmitUserID = C(s, c++);
  R(s, c++, r->SubmitUserName, list ? 63 : sizeof r->SubmitUserName - 1);
  r->Formal.ResponseUserID = C(s, c++);
  R(s, c++, r->Formal.ResponseUserName, list ? 63 : sizeof r->Formal.ResponseUserName - 1);
  R(s, c++, r->Formal.TierstampTime, 35);
  r->Formal.IssueUserID = C(s, c++);
  R(s, c++, r->Formal.IssueUserName, list ? 63 : sizeof r->Formal.IssueUserName - 1);
  R(s, c++, r->Formal.IssueTime, 35);
  r->DeadlineType = C(s, c++);
  r->DeadlineSpace = C(s, c++);
  R(s, c++, r->DeadlineDate, list ? 63 : sizeof r->DeadlineDate - 1);
  R(s, c++, r->DeadlineDesc, list ? 63 : sizeof r->DeadlineDesc - 1);
  r->KnownRangeType = C(s, c++);
  R(s, c++, r->KnownRange, list ? 259 : sizeof r->KnownRange - 1);
  R(s, c++, r->Notes, list ? 259 : sizeof r->Notes - 1);
}

constexpr const char kPreInsert[] =
    "INSERT INTO PreTierStampFile(FileName,FileGUID,FilePath,FileSec,SecType,RecommendSec,"
    "RecommendSecType,FileSize,UnitName,State,SubmitUserID,SubmitUserName,SubmitTime,AuditUserID,"
    "AuditUserName,DeadlineType,DeadlineSpace,DeadlineDate,DeadlineDesc,KnownRangeType,KnownRange,"
    "Notes,ID,Reserved1,Reserved2) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,NULL,NULL,NULL);";
constexpr const char kPreUpdate[] =
    "UPDATE PreTierStampFile SET FileName=?,FilePath=?,FileSec=?,SecType=?,RecommendSec=?,"
    "RecommendSecType=?,FileSize=?,UnitName=?,State=?,SubmitUserID=?,SubmitUserName=?,"
    "SubmitTime=?,AuditUserID=?,AuditUserName=?,DeadlineType=?,DeadlineSpace=?,DeadlineDate=?,"
    "DeadlineDesc=?,KnownRangeType=?,KnownRange=?,Notes=? WHERE FileGUID=?;";
constexpr const char kPreItem[] =
    "SELECT FileName,FilePath,FileSec,SecType,RecommendSec,RecommendSecType,FileSize,UnitName,"
    "State,SubmitUserID,SubmitUserName,SubmitTime,AuditUserID,AuditUserName,DeadlineType,"
    "DeadlineSpace,DeadlineDate,DeadlineDesc,KnownRangeType,KnownRange,Notes FROM "
    "PreTierStampFile WHERE FileGUID=?;";
constexpr const char kPreList[] =
    "SELECT FileName,FilePath,FileGUID,FileSec,SecType,RecommendSec,RecommendSecType,FileSize,"
    "UnitName,State,SubmitUserID,SubmitUserName,SubmitTime,AuditUserID,AuditUserName,"
    "DeadlineType,DeadlineSpace,DeadlineDate,DeadlineDesc,KnownRangeType,KnownRange,Notes FROM "
    "PreTierStampFile;";
constexpr const char kFormalInsert[] =
    "INSERT INTO TierstampFile(FileName,FileGUID,FilePath,IsUpload,DownloadTime,FileSec,SecType,"
    "RecommendSec,RecommendSecType,FileSize,UnitName,Permission,State,SubmitTime,SubmitUserID,"
    "SubmitUserName,ResponseUserID,ResponseUserName,TierstampTime,IssueUserID,IssueUserName,"
    "IssueTime,DeadlineType,DeadlineSpace,DeadlineDate,DeadlineDesc,KnownRangeType,KnownRange,"
    "Notes,ID,Reserved1,Reserved2) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,NULL,NULL,"
    "NULL);";
// The 28 values come first and the key is placeholder 29, to suit BindFormal with a shift of 0.
constexpr const char kFormalUpdate[] =
    "UPDATE TierstampFile SET FileName=?,FilePath=?,IsUpload=?,DownloadTime=?,FileSec=?,"
    "SecType=?,RecommendSec=?,RecommendSecType=?,FileSize=?,UnitName=?,Permission=?,State=?,"
    "SubmitTime=?,SubmitUserID=?,SubmitUserName=?,ResponseUserID=?,ResponseUserName=?,"
    "TierstampTime=?,IssueUserID=?,IssueUserName=?,IssueTime=?,DeadlineType=?,DeadlineSpace=?,"
    "DeadlineDate=?,DeadlineDesc=?,KnownRangeType=?,KnownRange=?,Notes=? WHERE FileGUID=?;";
// The columns follow the lines of ReadFormal without its list step, so adding a field means
// editing both, along with the list text.
constexpr const char kFormalItem[] =
    "SELECT FileName,FilePath,IsUpload,DownloadTime,FileSec,SecType,RecommendSec,"
    "RecommendSecType,FileSize,UnitName,Permission,State,SubmitTime,SubmitUserID,SubmitUserName,"
    "ResponseUserID,ResponseUserName,TierstampTime,IssueUserID,IssueUserName,IssueTime,"
    "DeadlineType,DeadlineSpace,DeadlineDate,DeadlineDesc,KnownRangeType,KnownRange,Notes FROM "
    "TierstampFile WHERE FileGUID=?;";
// Differs from kFormalItem in the FileGUID column after DownloadTime and in having no WHERE
// clause.
constexpr const char kFormalList[] =
    "SELECT FileName,FilePath,IsUpload,DownloadTime,FileGUID,FileSec,SecType,RecommendSec,"
    "RecommendSecType,FileSize,UnitName,Permission,State,SubmitTime,SubmitUserID,SubmitUserName,"
    "ResponseUserID,ResponseUserName,TierstampTime,IssueUserID,IssueUserName,IssueTime,"
    "DeadlineType,DeadlineSpace,DeadlineDate,DeadlineDesc,KnownRangeType,KnownRange,Notes FROM "
    "TierstampFile;";

}  // namespace

int SetTierstampInfo(sqlite3* db, const TIERSTAMP_INFO* info) {
  // The look-up and the write run in one write transaction, so the choice between insert and
  // update still holds when the row is written.
  return InWriteTransaction(db, [&] {
    // State 1 sends the record to PreTierStampFile, any other value to TierstampFile. The GUID is
    // looked up in that one table only, so a record in the other table is neither found nor
    // changed.
    const bool pre = info->State == 1;
    sqlite3_stmt* s =
        Prepare(db, pre ? "select COUNT(*) as sqlcount from PreTierStampFile where FileGUID = ?;"
                        : "select COUNT(*) as sqlcount from TierstampFile where FileGUID = ?;");
    if (!s) return 3;
    T(s, 1, info->FileGUID);
    if (sqlite3_step(s) != SQLITE_ROW) {
      sqlite3_finalize(s);
      return 3;
    }
    const int rows = C(s, 0);
    // The count statement must be finalised before s is reused for the write, or its handle would
    // be lost.
    sqlite3_finalize(s);
    // Two questions choose among four texts: whether the GUID already has a row, and which table
    // applies. The shift and the GUID's position below must follow the same choice.
    s = Prepare(db, rows == 0 ? (pre ? kPreInsert : kFormalInsert) : (pre ? kPreUpdate : kFormalUpdate));
    if (s) {
      const int shift = rows == 0 ? 1 : 0;
      if (pre) {
        BindPre(s, info, shift);
        // The key follows FileName in the insert, at 2. In the update it follows all 21 fields, at
        // 22.
        T(s, rows == 0 ? 2 : 22, info->FileGUID);
      } else {
        BindFormal(s, info, shift);
        // The formal update has 28 fields before its key, hence 29.
        T(s, rows == 0 ? 2 : 29, info->FileGUID);
      }
    }
    return Run(s) ? 0 : 3;
  });
}

// Returns 0 when found, 4 when there is no such record, 5 if the statement cannot be prepared and
// 3 on a failed step. The GUID is copied into info before the query, so info changes even when
// nothing is found.
int GetTierstampInfoItem(sqlite3* db, int state, const char* guid, TIERSTAMP_INFO* info) {
  memcpy(info->FileGUID, guid, strnlen(guid, sizeof info->FileGUID - 1));
  sqlite3_stmt* s = Prepare(db, state == 1 ? kPreItem : kFormalItem);
  if (!s) return 5;
  A(s, 1, guid);
  int rc = sqlite3_step(s);
  // SQLITE_DONE on the first step means that no row matches, which is kept apart from a real
  // error.
  int status = rc == SQLITE_ROW ? 0 : rc == SQLITE_DONE ? 4 : 3;
  if (status == 0) {
    if (state == 1) {
      ReadPre(s, 0, info, false);
    } else {
      ReadFormal(s, 0, info, false);
    }
  }
  sqlite3_finalize(s);
  return status;
}

// With a null list it stores the number of rows in count. With a list it reads that many rows but
// keeps only records whose file exists on disk, so the count it then stores can be lower.
int GetTierstampInfoList(sqlite3* db, int state, TIERSTAMP_INFO* list, int* count) {
  const bool pre = state == 1;
  if (!list) {
    sqlite3_stmt* s = Prepare(db, pre ? "select COUNT(*) as sqlcount from PreTierStampFile;"
                                      : "select COUNT(*) as sqlcount from TierstampFile;");
    if (!s) return 4;
    int status = 3;
    if (sqlite3_step(s) == SQLITE_ROW) {
      *count = C(s, 0);
      status = 0;
    }
    sqlite3_finalize(s);
    return status;
  }
  sqlite3_stmt* s = Prepare(db, pre ? kPreList : kFormalList);
  if (!s) return 5;
  char path[TIERSTAMP_PATH_CAPACITY];
  struct stat status;
  int found = 0;
  // The loop counts rows read, not entries kept, and *count stays unchanged until it ends. Fewer
  // rows than asked for give status 3.
  for (int i = 0; i < *count; ++i) {
    if (sqlite3_step(s) != SQLITE_ROW) {
      sqlite3_finalize(s);
      return 3;
    }
    // A NULL column gives a null pointer, so both are replaced by an empty string where the path
    // is built.
    const unsigned char* name = sqlite3_column_text(s, 0);
    const unsigned char* folder = sqlite3_column_text(s, 1);
    // A preliminary record keeps folder and name apart, and they are joined without adding a
    // separator: "/data/" and "a.doc" give "/data/a.doc". A formal record's FilePath is used as
    // the whole path.
    int length = pre ? snprintf(path, sizeof path, "%s%s", folder ? (const char*)folder : "",
                                name ? (const char*)name : "")
                     : snprintf(path, sizeof path, "%s", folder ? (const char*)folder : "");
    // snprintf returns the length it needed, so a value of at least the buffer size means the path
    // was cut. Such a row is skipped like one whose file cannot be found, and neither counts as an
    // error.
    if (length < 0 || static_cast<size_t>(length) >= sizeof path || stat(path, &status) != 0)
      continue;
    // found moves on only for kept records, so the list has no gaps: with five rows and two
    // missing files, entries 0 to 2 are filled and the count becomes 3.
    TIERSTAMP_INFO* slot = list + found++;
    memset(slot, 0, sizeof *slot);
    if (pre) {
      ReadPre(s, 0, slot, true);
    } else {
      ReadFormal(s, 0, slot, true);
    }
  }
  sqlite3_finalize(s);
  *count = found;
  return 0;
}

// ---- relations --------------------------------------------------------------------------------

namespace {

// The record ID look-up, then one transaction of the clear and one insert per node.
template <typename Node, typename BindNode>
int ReplaceList(sqlite3* db, int state, const char* guid, const Node* nodes, int nodeCount,
                const char* clear, const char* add, BindNode bindNode) {
  sqlite3_stmt* s = Prepare(db, state == 1 ? "SELECT ID FROM PreTierStampFile WHERE FileGUID=?;"
                                           : "SELECT ID FROM TierStampFile WHERE FileGUID=?;");
  if (!s) return 5;
  A(s, 1, guid);
  if (sqlite3_step(s) != SQLITE_ROW) {
    sqlite3_finalize(s);
    return 4;
  }
  const int recordId = C(s, 0);
  sqlite3_finalize(s);
  if (!RunText(db, "BEGIN IMMEDIATE")) return 3;
  s = Prepare(db, clear);
  A(s, 1, guid);
  bool ok = Run(s);
  // One insert for every node: prepared once, reset and bound again for each.
  s = ok ? Prepare(db, add) : nullptr;
  ok = s != nullptr;
  for (int i = 0; ok && i < nodeCount; ++i) {
    sqlite3_reset(s);
    I(s, 1, recordId);
    I(s, 2, state);
    A(s, 3, guid);
    bindNode(s, nodes[i]);
    ok = sqlite3_step(s) == SQLITE_DONE;
  }
  sqlite3_finalize(s);
  if (!ok || !RunText(db, "COMMIT")) {
    RunText(db, "ROLLBACK");
    return 3;
  }
  return 0;
}

// Null nodes choose the counting text, otherwise the list is read. Both texts must take State
// first and FileGUID second, since they share the binds. A failed prepare gives 4 when counting
// and 5 when reading.
template <typename Node, typename ReadNode>
int ReadList(sqlite3* db, int state, const char* guid, Node* nodes, int* count,
             const char* countSql, const char* listSql, ReadNode readNode) {
  sqlite3_stmt* s = Prepare(db, nodes ? listSql : countSql);
  if (!s) return nodes ? 5 : 4;
  I(s, 1, state);
  A(s, 2, guid);
  int status = 0;
  if (!nodes) {
    if (sqlite3_step(s) == SQLITE_ROW) {
      *count = C(s, 0);
    } else {
      status = 3;
    }
  } else {
    // *count is the number of nodes wanted. Fewer rows end with status 3, and the nodes read
    // before that stay filled.
    for (int i = 0; i < *count; ++i) {
      if (sqlite3_step(s) != SQLITE_ROW) {
        status = 3;
        break;
      }
      memset(&nodes[i], 0, sizeof nodes[i]);
      readNode(s, nodes[i]);
    }
  }
  sqlite3_finalize(s);
  return status;
}

}  // namespace

// Replaces the whole range of the record instead of adding to it, so nodes must hold the complete
// new list.
int SetKnownRange(sqlite3* db, int state, const char* guid, const KNOWN_RANGE_NODE* nodes,
                  int nodeCount) {
  return ReplaceList(db, state, guid, nodes, nodeCount,
                     "DELETE FROM KnowRangeShip WHERE FileGUID=?;",
                     "INSERT INTO KnowRangeShip(TierStampID,State,FileGUID,KnownNodeType,"
                     "KnownNodeID)\t\t\tVALUES(?,?,?,?,?);",
                     [](sqlite3_stmt* s, const KNOWN_RANGE_NODE& node) {
                       // Positions 4 and 5 continue from the three that ReplaceList binds.
                       I(s, 4, node.KnownNodeType);
                       I(s, 5, node.KnownNodeID);
                     });
}

int GetKnownRange(sqlite3* db, int state, const char* guid, KNOWN_RANGE_NODE* nodes, int* count) {
  return ReadList(db, state, guid, nodes, count,
                  "select COUNT(*) as sqlcount from KnowRangeShip where State=? and FileGUID=?;",
                  "SELECT TierStampID,State,FileGUID,KnownNodeType,KnownNodeID from "
                  "KnowRangeShip WHERE State=? and FileGUID=?;",
                  [](sqlite3_stmt* s, KNOWN_RANGE_NODE& node) {
                    // The first three selected columns repeat the record's ID, state and GUID, so
                    // the node's own values start at column 3.
                    node.KnownNodeType = C(s, 3);
                    node.KnownNodeID = C(s, 4);
                  });
}

// Shares ReplaceList with SetKnownRange and so has the same status values and the same
// all-or-nothing replacement.
int SetTierstampBasis(sqlite3* db, int state, const char* guid, const TIERSTAMP_BASIS_NODE* nodes,
                      int nodeCount) {
  return ReplaceList(db, state, guid, nodes, nodeCount,
                     "DELETE FROM TierstampBasisShip WHERE FileGUID=?;",
                     "INSERT INTO TierstampBasisShip( TierStampID,State,FileGUID,BasisID,"
                     "BasisName)\t\t\t\tVALUES(?,?,?,?,?);",
                     [](sqlite3_stmt* s, const TIERSTAMP_BASIS_NODE& node) {
                       I(s, 4, node.BasisID);
                       T(s, 5, node.BasisName);
                     });
}

int GetTierstampBasis(sqlite3* db, int state, const char* guid, TIERSTAMP_BASIS_NODE* nodes,
                      int* count) {
  return ReadList(db, state, guid, nodes, count,
                  "select COUNT(*) as sqlcount from TierstampBasisShip where State=? and "
                  "FileGUID=?;",
                  "SELECT BasisID,BasisName from TierstampBasisShip WHERE State=? and FileGUID=?;",
                  [](sqlite3_stmt* s, TIERSTAMP_BASIS_NODE& node) {
                    // Unlike the range query, this one selects only the node's two fields, so
                    // reading starts at column 0.
                    node.BasisID = C(s, 0);
                    R(s, 1, node.BasisName);
                  });
}

// Removes the record and both of its relations in one transaction, so a failure cannot leave a
// record without its lists.
int DeleteTierstampInfo(sqlite3* db, int state, const char* guid) {
  if (!RunText(db, "BEGIN IMMEDIATE")) return 3;
  // The relation tables hold rows of both states and are filtered by State. For the record itself
  // the state has already chosen the table.
  const char* texts[] = {"DELETE FROM TierstampBasisShip WHERE State=? and FileGUID=?;",
                         "DELETE FROM KnowRangeShip WHERE State=? and FileGUID=?;",
                         state == 1 ? "DELETE from PreTierStampFile where FileGUID = ?;"
                                    : "DELETE from TierstampFile where FileGUID = ?;"};
  bool ok = true;
  for (int i = 0; ok && i < 3; ++i) {
    sqlite3_stmt* s = Prepare(db, texts[i]);
    // The first two texts take state and GUID, the last one just the GUID. Reordering the array
    // would therefore break this test.
    if (i < 2) {
      I(s, 1, state);
      A(s, 2, guid);
    } else {
      A(s, 1, guid);
    }
    ok = Run(s);
  }
  // ok is false as soon as one delete fails, and COMMIT is then not attempted. Either way the
  // rollback restores the rows already deleted.
  if (!ok || !RunText(db, "COMMIT")) {
    RunText(db, "ROLLBACK");
    return 3;
  }
  return 0;
}

}  // namespace baseline
