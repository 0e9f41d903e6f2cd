#include "baseline.h"

#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace baseline {

namespace {

// A text field bound up to its terminator, never beyond its capacity less one.
template <size_t N>
void T(sqlite3_stmt* s, int i, const char (&field)[N]) {
  sqlite3_bind_text(s, i, field, static_cast<int>(strnlen(field, N - 1)), SQLITE_STATIC);
}
void A(sqlite3_stmt* s, int i, const char* text) {
  sqlite3_bind_text(s, i, text, static_cast<int>(strlen(text)), SQLITE_STATIC);
}
void I(sqlite3_stmt* s, int i, int value) { sqlite3_bind_int(s, i, value); }

// A text column copied into a field without a terminator, at most limit bytes (0: capacity - 1);
// NULL leaves the field as it was.
template <size_t N>
void R(sqlite3_stmt* s, int c, char (&field)[N], size_t limit = N - 1) {
  const unsigned char* text = sqlite3_column_text(s, c);
  if (!text) return;
  size_t n = static_cast<size_t>(sqlite3_column_bytes(s, c));
  memcpy(field, text, n < limit ? n : limit);
}
int C(sqlite3_stmt* s, int c) { return sqlite3_column_int(s, c); }

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return nullptr;
  }
  return s;
}

// Steps a writing statement once and finalises it: true when it ran to its end.
bool Run(sqlite3_stmt* s) {
  if (!s) return false;
  int rc = sqlite3_step(s);
  sqlite3_finalize(s);
  return rc == SQLITE_DONE;
}

bool RunText(sqlite3* db, const char* sql) { return Run(Prepare(db, sql)); }

// Counts rows of one key: prepare, bind the key, one step, finalise. -1 on failure.
int CountByKey(sqlite3* db, const char* sql, const char* key) {
  sqlite3_stmt* s = Prepare(db, sql);
  if (!s) return -1;
  A(s, 1, key);
  int rows = sqlite3_step(s) == SQLITE_ROW ? C(s, 0) : -1;
  sqlite3_finalize(s);
  return rows;
}

// ---- marking records --------------------------------------------------------------------------

// Binds the preliminary column sequence: sequence[0] at 1, sequence[k] at k + 1 + shift.
void BindPre(sqlite3_stmt* s, const TIERSTAMP_INFO* r, int shift) {
  T(s, 1, r->FileName);
  int i = 2 + shift;
  T(s, i++, r->FilePath);
  I(s, i++, r->FileSec);
  I(s, i++, r->SecType);
  I(s, i++, r->RecommendSec);
  I(s, i++, r->RecommendSecType);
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

void BindFormal(sqlite3_stmt* s, const TIERSTAMP_INFO* r, int shift) {
  T(s, 1, r->FileName);
  int i = 2 + shift;
  T(s, i++, r->FilePath);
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
  R(s, c++, r->FileName, list ? 259 : sizeof r->FileName - 1);
  R(s, c++, r->FilePath, list ? 259 : sizeof r->FilePath - 1);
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

void ReadFormal(sqlite3_stmt* s, int c, TIERSTAMP_INFO* r, bool list) {
  R(s, c++, r->FileName, list ? 259 : sizeof r->FileName - 1);
  R(s, c++, r->FilePath, list ? 259 : sizeof r->FilePath - 1);
  r->Formal.IsUpload = sqlite3_column_int64(s, c++) != 0;
  R(s, c++, r->Formal.DownloadTime, 35);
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
    "Notes) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);";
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
    "Notes) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);";
constexpr const char kFormalUpdate[] =
    "UPDATE TierstampFile SET FileName=?,FilePath=?,IsUpload=?,DownloadTime=?,FileSec=?,"
    "SecType=?,RecommendSec=?,RecommendSecType=?,FileSize=?,UnitName=?,Permission=?,State=?,"
    "SubmitTime=?,SubmitUserID=?,SubmitUserName=?,ResponseUserID=?,ResponseUserName=?,"
    "TierstampTime=?,IssueUserID=?,IssueUserName=?,IssueTime=?,DeadlineType=?,DeadlineSpace=?,"
    "DeadlineDate=?,DeadlineDesc=?,KnownRangeType=?,KnownRange=?,Notes=? WHERE FileGUID=?;";
constexpr const char kFormalItem[] =
    "SELECT FileName,FilePath,IsUpload,DownloadTime,FileSec,SecType,RecommendSec,"
    "RecommendSecType,FileSize,UnitName,Permission,State,SubmitTime,SubmitUserID,SubmitUserName,"
    "ResponseUserID,ResponseUserName,TierstampTime,IssueUserID,IssueUserName,IssueTime,"
    "DeadlineType,DeadlineSpace,DeadlineDate,DeadlineDesc,KnownRangeType,KnownRange,Notes FROM "
    "TierstampFile WHERE FileGUID=?;";
constexpr const char kFormalList[] =
    "SELECT FileName,FilePath,IsUpload,DownloadTime,FileGUID,FileSec,SecType,RecommendSec,"
    "RecommendSecType,FileSize,UnitName,Permission,State,SubmitTime,SubmitUserID,SubmitUserName,"
    "ResponseUserID,ResponseUserName,TierstampTime,IssueUserID,IssueUserName,IssueTime,"
    "DeadlineType,DeadlineSpace,DeadlineDate,DeadlineDesc,KnownRangeType,KnownRange,Notes FROM "
    "TierstampFile;";

}  // namespace

int SetTierstampInfo(sqlite3* db, const TIERSTAMP_INFO* info) {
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
  sqlite3_finalize(s);
  s = Prepare(db, rows == 0 ? (pre ? kPreInsert : kFormalInsert) : (pre ? kPreUpdate : kFormalUpdate));
  if (s) {
    const int shift = rows == 0 ? 1 : 0;
    if (pre) {
      BindPre(s, info, shift);
      T(s, rows == 0 ? 2 : 22, info->FileGUID);
    } else {
      BindFormal(s, info, shift);
      T(s, rows == 0 ? 2 : 29, info->FileGUID);
    }
  }
  return Run(s) ? 0 : 3;
}

int GetTierstampInfoItem(sqlite3* db, int state, const char* guid, TIERSTAMP_INFO* info) {
  memcpy(info->FileGUID, guid, strnlen(guid, sizeof info->FileGUID - 1));
  sqlite3_stmt* s = Prepare(db, state == 1 ? kPreItem : kFormalItem);
  if (!s) return 5;
  A(s, 1, guid);
  int rc = sqlite3_step(s);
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
  char path[260];
  struct stat status;
  int found = 0;
  for (int i = 0; i < *count; ++i) {
    if (sqlite3_step(s) != SQLITE_ROW) {
      sqlite3_finalize(s);
      return 3;
    }
    const unsigned char* name = sqlite3_column_text(s, 0);
    const unsigned char* folder = sqlite3_column_text(s, 1);
    int length = pre ? snprintf(path, sizeof path, "%s%s", folder ? (const char*)folder : "",
                                name ? (const char*)name : "")
                     : snprintf(path, sizeof path, "%s", folder ? (const char*)folder : "");
    if (length < 0 || static_cast<size_t>(length) >= sizeof path || stat(path, &status) != 0)
      continue;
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
  for (int i = 0; ok && i < nodeCount; ++i) {
    s = Prepare(db, add);
    I(s, 1, recordId);
    I(s, 2, state);
    A(s, 3, guid);
    bindNode(s, nodes[i]);
    ok = Run(s);
  }
  if (!ok || !RunText(db, "COMMIT")) {
    RunText(db, "ROLLBACK");
    return 3;
  }
  return 0;
}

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

int SetKnownRange(sqlite3* db, int state, const char* guid, const KNOWN_RANGE_NODE* nodes,
                  int nodeCount) {
  return ReplaceList(db, state, guid, nodes, nodeCount,
                     "DELETE FROM KnowRangeShip WHERE FileGUID=?;",
                     "INSERT INTO KnowRangeShip(TierStampID,State,FileGUID,KnownNodeType,"
                     "KnownNodeID)\t\t\tVALUES(?,?,?,?,?);",
                     [](sqlite3_stmt* s, const KNOWN_RANGE_NODE& node) {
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
                    node.KnownNodeType = C(s, 3);
                    node.KnownNodeID = C(s, 4);
                  });
}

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
                    node.BasisID = C(s, 0);
                    R(s, 1, node.BasisName);
                  });
}

int DeleteTierstampInfo(sqlite3* db, int state, const char* guid) {
  if (!RunText(db, "BEGIN IMMEDIATE")) return 3;
  const char* texts[] = {"DELETE FROM TierstampBasisShip WHERE State=? and FileGUID=?;",
                         "DELETE FROM KnowRangeShip WHERE State=? and FileGUID=?;",
                         state == 1 ? "DELETE from PreTierStampFile where FileGUID = ?;"
                                    : "DELETE from TierstampFile where FileGUID = ?;"};
  bool ok = true;
  for (int i = 0; ok && i < 3; ++i) {
    sqlite3_stmt* s = Prepare(db, texts[i]);
    if (i < 2) {
      I(s, 1, state);
      A(s, 2, guid);
    } else {
      A(s, 1, guid);
    }
    ok = Run(s);
  }
  if (!ok || !RunText(db, "COMMIT")) {
    RunText(db, "ROLLBACK");
    return 3;
  }
  return 0;
}

// ---- audit log --------------------------------------------------------------------------------

namespace {

constexpr const char kLogColumns[] =
    "(UserID,UserName,ComputerID,ComputerName,IPAddr,FileGuid,FileName,FilePath,FileSec,SecType,"
    "TierstampState,LogTime,Type,Result,Comment,Notes,PackageName,FileVersion,Reserved1,"
    "Reserved3) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);";

const char* InsertText(bool offline) {
  static const std::string local = std::string("INSERT INTO TierStampLog") + kLogColumns;
  static const std::string field = std::string("INSERT INTO TierStampLog_Field") + kLogColumns;
  return offline ? field.c_str() : local.c_str();
}

bool InsertLog(sqlite3* db, bool offline, const TIERSTAMP_LOG& e) {
  sqlite3_stmt* s = Prepare(db, InsertText(offline));
  if (!s) return false;
  I(s, 1, e.UserID);
  T(s, 2, e.UserName);
  T(s, 3, e.ComputerID);
  T(s, 4, e.ComputerName);
  T(s, 5, e.IPAddr);
  T(s, 6, e.FileGuid);
  T(s, 7, e.FileName);
  T(s, 8, e.FilePath);
  I(s, 9, e.FileSec);
  I(s, 10, e.SecType);
  I(s, 11, e.TierstampState);
  T(s, 12, e.LogTime);
  I(s, 13, e.Type);
  I(s, 14, e.Result);
  T(s, 15, e.Comment);
  T(s, 16, e.Notes);
  T(s, 17, e.PackageName);
  T(s, 18, e.FileVersion);
  I(s, 19, e.Reserved1);
  T(s, 20, e.Reserved3);
  return Run(s);
}

}  // namespace

int WriteTierstampLog(sqlite3* db, const TIERSTAMP_LOG* log, bool accepted) {
  // The stored path is cut back to its folder in a copy of the entry.
  TIERSTAMP_LOG entry = *log;
  const size_t length = strnlen(entry.FilePath, sizeof entry.FilePath - 1);
  for (size_t i = length; i-- > 0;) {
    if (entry.FilePath[i] == '\\' || entry.FilePath[i] == '/') {
      if (i + 1 < length) entry.FilePath[i + 1] = '\0';
      break;
    }
  }
  if (accepted) return InsertLog(db, false, entry) ? 0 : 3;
  if (!RunText(db, "BEGIN IMMEDIATE")) return 3;
  if (!InsertLog(db, true, entry) || !InsertLog(db, false, entry) || !RunText(db, "COMMIT")) {
    RunText(db, "ROLLBACK");
    return 3;
  }
  return 0;
}

int UploadOfflineLogList(sqlite3* db) {
  sqlite3_stmt* s = Prepare(db, "select COUNT(*) as sqlcount from TierStampLog_Field;");
  if (!s) return 4;
  if (sqlite3_step(s) != SQLITE_ROW) {
    sqlite3_finalize(s);
    return 3;
  }
  const int count = C(s, 0);
  sqlite3_finalize(s);
  if (count <= 0) return 0;
  TIERSTAMP_LOG* entries = new (std::nothrow) TIERSTAMP_LOG[count];
  if (!entries) return 5;
  s = Prepare(db,
              "SELECT ID,UserID,UserName,ComputerID,ComputerName,IPAddr,FileGuid,FileName,"
              "FilePath,FileSec,SecType,TierstampState,LogTime,Type,Result,Comment,Notes,"
              "PackageName,FileVersion,Reserved1,Reserved3 FROM TierStampLog_Field ORDER BY ID;");
  int status = s ? 0 : 5;
  for (int i = 0; status == 0 && i < count; ++i) {
    TIERSTAMP_LOG& e = entries[i];
    memset(&e, 0, sizeof e);
    if (sqlite3_step(s) != SQLITE_ROW) {
      status = 3;
      break;
    }
    e.ID = C(s, 0);
    e.UserID = C(s, 1);
    R(s, 2, e.UserName);
    R(s, 3, e.ComputerID);
    R(s, 4, e.ComputerName);
    R(s, 5, e.IPAddr);
    R(s, 6, e.FileGuid);
    R(s, 7, e.FileName);
    R(s, 8, e.FilePath);
    e.FileSec = C(s, 9);
    e.SecType = C(s, 10);
    e.TierstampState = C(s, 11);
    R(s, 12, e.LogTime);
    e.Type = C(s, 13);
    e.Result = C(s, 14);
    R(s, 15, e.Comment);
    R(s, 16, e.Notes);
    R(s, 17, e.PackageName);
    R(s, 18, e.FileVersion);
    e.Reserved1 = C(s, 19);
    R(s, 20, e.Reserved3);
  }
  sqlite3_finalize(s);
  for (int i = 0; status == 0 && i < count; ++i) {
    sqlite3_stmt* remove = Prepare(db, "DELETE FROM TierStampLog_Field WHERE ID=?;");
    I(remove, 1, entries[i].ID);
    if (!Run(remove)) status = 3;
  }
  delete[] entries;
  return status;
}

// ---- auxiliary records ------------------------------------------------------------------------

int SetMarkFileInfo(sqlite3* db, const char* guid, const MARK_FILE_INFO* info) {
  const int rows =
      CountByKey(db, "select COUNT(*) as sqlcount from MarkFileInfo where FileGUID = ?;", guid);
  if (rows < 0) return 3;
  sqlite3_stmt* s = Prepare(
      db, rows == 0 ? "INSERT INTO MarkFileInfo(MD5,LabelIndex,SealIndex,WatermarkIndex,FileGUID)"
                      "\tVALUES(?,?,?,?,?);"
                    : "UPDATE MarkFileInfo SET MD5=?,LabelIndex=?,SealIndex=?,WatermarkIndex=? "
                      "WHERE FileGUID=?;");
  if (s) {
    T(s, 1, info->MD5);
    I(s, 2, info->LabelIndex);
    I(s, 3, info->SealIndex);
    I(s, 4, info->WatermarkIndex);
    A(s, 5, guid);
  }
  return Run(s) ? 0 : 3;
}

int GetMarkFileInfo(sqlite3* db, const char* guid, MARK_FILE_INFO* info) {
  sqlite3_stmt* s =
      Prepare(db, "SELECT MD5,LabelIndex,SealIndex,WatermarkIndex from MarkFileInfo WHERE "
                  "FileGUID=?;");
  if (!s) return 3;
  A(s, 1, guid);
  int status = 4;
  if (sqlite3_step(s) == SQLITE_ROW) {
    R(s, 0, info->MD5, 32);
    info->LabelIndex = C(s, 1);
    info->SealIndex = C(s, 2);
    info->WatermarkIndex = C(s, 3);
    status = 0;
  }
  sqlite3_finalize(s);
  return status;
}

int SetKeyValue(sqlite3* db, const char* key, const char* value) {
  const int rows =
      CountByKey(db, "select COUNT(*) as sqlcount from KeyValueTemp where KeyName = ?;", key);
  if (rows < 0) return 3;
  sqlite3_stmt* s = Prepare(db, rows == 0 ? "INSERT INTO KeyValueTemp(Value,KeyName)\tVALUES(?,?);"
                                          : "UPDATE KeyValueTemp SET Value=? WHERE KeyName=?;");
  if (s) {
    A(s, 1, value);
    A(s, 2, key);
  }
  return Run(s) ? 0 : 3;
}

int GetKeyValue(sqlite3* db, const char* key, char* value, int capacity) {
  sqlite3_stmt* s = Prepare(db, "SELECT Value from KeyValueTemp WHERE KeyName=?;");
  if (!s) return 3;
  A(s, 1, key);
  int status = 4;
  if (sqlite3_step(s) == SQLITE_ROW) {
    if (const unsigned char* text = sqlite3_column_text(s, 0)) {
      size_t n = static_cast<size_t>(sqlite3_column_bytes(s, 0));
      size_t limit = static_cast<size_t>(capacity);
      memcpy(value, text, n < limit ? n : limit);
    }
    status = 0;
  }
  sqlite3_finalize(s);
  return status;
}

namespace {

// The fifteen value fields of a backup entry at first, first + 1, ...
void BindBackupValues(sqlite3_stmt* s, int i, const BACKUP_FILE_INFO* r) {
  T(s, i++, r->FingerprintParent);
  I(s, i++, r->Type);
  I(s, i++, r->Version);
  sqlite3_bind_int64(s, i++, r->FileSize);
  T(s, i++, r->ModifiedTime);
  T(s, i++, r->RecordTime);
  T(s, i++, r->BackUpPath);
  I(s, i++, r->Compress);
  I(s, i++, r->BackUpStatus);
  I(s, i++, r->Reserved1);
  I(s, i++, r->Reserved2);
  I(s, i++, r->Reserved3);
  T(s, i++, r->Reserved4);
  T(s, i++, r->Reserved5);
  T(s, i++, r->Reserved6);
}

}  // namespace

int GetBackUpFileInfo(sqlite3* db, const char* path, BACKUP_FILE_INFO* list, int* count) {
  const size_t pathLength = strnlen(path, sizeof list->FilePath);
  if (!list) {
    const int rows =
        CountByKey(db, "select COUNT(ID) as sqlcount from FileFingerPrint where FilePath=?;", path);
    if (rows < 0) return 3;
    *count = rows;
    return 0;
  }
  sqlite3_stmt* s = Prepare(
      db,
      "SELECT Fingerprint,FingerprintParent,Type,Version,FileSize,ModifiedTime,RecordTime,"
      "BackUpPath,Compress,BackUpStatus,Reserved1,Reserved2,Reserved3,Reserved4,Reserved5,"
      "Reserved6 FROM FileFingerPrint WHERE FilePath=?;");
  if (!s) return 5;
  A(s, 1, path);
  int status = 0;
  for (int i = 0; i < *count; ++i) {
    if (sqlite3_step(s) != SQLITE_ROW) {
      status = 3;
      break;
    }
    BACKUP_FILE_INFO& r = list[i];
    memset(&r, 0, sizeof r);
    memcpy(r.FilePath, path, pathLength);
    R(s, 0, r.Fingerprint);
    R(s, 1, r.FingerprintParent);
    r.Type = C(s, 2);
    r.Version = C(s, 3);
    r.FileSize = sqlite3_column_int64(s, 4);
    R(s, 5, r.ModifiedTime);
    R(s, 6, r.RecordTime);
    R(s, 7, r.BackUpPath);
    r.Compress = C(s, 8);
    r.BackUpStatus = C(s, 9);
    r.Reserved1 = C(s, 10);
    r.Reserved2 = C(s, 11);
    r.Reserved3 = C(s, 12);
    R(s, 13, r.Reserved4);
    R(s, 14, r.Reserved5);
    R(s, 15, r.Reserved6);
  }
  sqlite3_finalize(s);
  return status;
}

int AddBackUpFileInfo(sqlite3* db, const BACKUP_FILE_INFO* info) {
  sqlite3_stmt* s = Prepare(db,
                            "select COUNT(ID) as sqlcount from FileFingerPrint where FilePath = ? "
                            "and Fingerprint = ?;");
  if (!s) return 3;
  T(s, 1, info->FilePath);
  T(s, 2, info->Fingerprint);
  if (sqlite3_step(s) != SQLITE_ROW) {
    sqlite3_finalize(s);
    return 3;
  }
  const int rows = C(s, 0);
  sqlite3_finalize(s);
  if (rows == 0) {
    s = Prepare(db,
                "INSERT INTO FileFingerPrint(FilePath,Fingerprint,FingerprintParent,Type,Version,"
                "FileSize,ModifiedTime,RecordTime,BackUpPath,Compress,BackUpStatus,Reserved1,"
                "Reserved2,Reserved3,Reserved4,Reserved5,Reserved6) "
                "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);");
    if (s) {
      T(s, 1, info->FilePath);
      T(s, 2, info->Fingerprint);
      BindBackupValues(s, 3, info);
    }
  } else {
    s = Prepare(db,
                "UPDATE FileFingerPrint SET FingerprintParent=?,Type=?,Version=?,FileSize=?,"
                "ModifiedTime=?,RecordTime=?,BackUpPath=?,Compress=?,BackUpStatus=?,Reserved1=?,"
                "Reserved2=?,Reserved3=?,Reserved4=?,Reserved5=?,Reserved6=? WHERE FilePath=? "
                "and Fingerprint=?;");
    if (s) {
      BindBackupValues(s, 1, info);
      T(s, 16, info->FilePath);
      T(s, 17, info->Fingerprint);
    }
  }
  return Run(s) ? 0 : 3;
}

int DeleteBackUpFileInfo(sqlite3* db, const char* path, const char* fingerprint) {
  const bool single = fingerprint && *fingerprint;
  sqlite3_stmt* s = Prepare(db, single ? "DELETE FROM FileFingerPrint WHERE FilePath=? and "
                                         "Fingerprint=?;"
                                       : "DELETE FROM FileFingerPrint WHERE FilePath=?;");
  if (!s) return 5;
  A(s, 1, path);
  if (single) A(s, 2, fingerprint);
  return Run(s) ? 0 : 3;
}

// ---- monitor log ------------------------------------------------------------------------------

namespace {

sqlite3* OpenFile(const char* path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path, &db) == SQLITE_OK) return db;
  sqlite3_close(db);
  return nullptr;
}

}  // namespace

int SetDataBasePath(const char* path) {
  sqlite3* db = OpenFile(path);
  if (!db) return 0;
  RunText(db,
          "CREATE TABLE IF NOT EXISTS MonitorLog (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
          "CheckType VARCHAR(32) NOT NULL, FileName VARCHAR(256) NULL, FileGUID VARCHAR(32) NULL, "
          "LogTime VARCHAR(36) NULL, UserName VARCHAR(256) NULL, IpAddr VARCHAR(20) NULL, "
          "Result INTEGER, Notes VARCHAR(256) NULL, Reserved1 INTEGER, Reserved2 VARCHAR(256))");
  sqlite3_close(db);
  return 1;
}

int AddMonitorLog(const char* path, const MONITOR_LOG_ITEM* item) {
  sqlite3* db = OpenFile(path);
  if (!db) return 0;
  time_t seconds = time(nullptr);
  tm parts;
  localtime_r(&seconds, &parts);
  char logTime[64];
  snprintf(logTime, sizeof logTime, "%4d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900,
           parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  sqlite3_stmt* s = Prepare(db,
                            "INSERT INTO MonitorLog (CheckType,FileGUID,FileName,UserName,"
                            "Reserved1,Reserved2,LogTime) VALUES (?,?,?,?,?,?,?)");
  T(s, 1, item->CheckType);
  T(s, 2, item->FileGUID);
  T(s, 3, item->FileName);
  T(s, 4, item->UserName);
  I(s, 5, item->Reserved1);
  T(s, 6, item->Reserved2);
  A(s, 7, logTime);
  const bool ok = Run(s);
  sqlite3_close(db);
  return ok ? 1 : 0;
}

int GetMonitorLogCount(const char* path, const char* user, const char* checkType,
                       const char* logTime) {
  sqlite3* db = OpenFile(path);
  if (!db) return -1;
  sqlite3_stmt* s =
      Prepare(db, "SELECT ID FROM MonitorLog WHERE CheckType=? AND UserName=? AND LogTime>?");
  A(s, 1, checkType);
  A(s, 2, user);
  A(s, 3, logTime);
  int rows = 0;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) ++rows;
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) rows = -1;
  if (rows >= 0) {
    s = Prepare(db, "DELETE FROM MonitorLog WHERE CheckType=? AND UserName=? AND LogTime<=?");
    A(s, 1, checkType);
    A(s, 2, user);
    A(s, 3, logTime);
    Run(s);
  }
  sqlite3_close(db);
  return rows;
}

int DeleteUserMonitorLog(const char* path, const char* user) {
  sqlite3* db = OpenFile(path);
  if (!db) return -1;
  sqlite3_stmt* s = Prepare(db, "DELETE FROM MonitorLog WHERE UserName=?");
  A(s, 1, user);
  const bool ok = Run(s);
  sqlite3_close(db);
  return ok ? 0 : -1;
}

}  // namespace baseline
