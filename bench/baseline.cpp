// The baseline of the audit log, the auxiliary records and the monitor-log store.
#include <time.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "baseline.h"
#include "baseline_sql.h"
#include "TierstampContract.h"
#include "peers/audit_log.h"
#include "platform/platform.h"

using namespace tierstamp;

namespace baseline {

using namespace sql;

// ---- audit log --------------------------------------------------------------------------------

namespace {

constexpr const char kLogColumns[] =
    "(UserID,UserName,ComputerID,ComputerName,IPAddr,FileGuid,FileName,FilePath,FileSec,SecType,"
    "TierstampState,LogTime,Type,Result,Comment,Notes,PackageName,FileVersion,Reserved1,"
    "Reserved3,ID,Reserved2,Reserved4) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,NULL,NULL,NULL);";

// Both texts are function-local statics built on the first call, so the returned pointers stay
// valid and later calls do no string work.
const char* InsertText(bool offline) {
  static const std::string local = std::string("INSERT INTO TierStampLog") + kLogColumns;
  static const std::string field = std::string("INSERT INTO TierStampLog_Field") + kLogColumns;
  return offline ? field.c_str() : local.c_str();
}

// Writes one row to the table chosen by offline and opens no transaction itself, so the caller
// decides whether two inserts belong together.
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

namespace {

// The entry's path cut back to its folder, in place.
void CutPath(TIERSTAMP_LOG& entry) {
  const size_t length = strnlen(entry.FilePath, sizeof entry.FilePath - 1);
  for (size_t i = length; i-- > 0;) {
    if (entry.FilePath[i] == '\\' || entry.FilePath[i] == '/') {
      if (i + 1 < length) entry.FilePath[i + 1] = '\0';
      break;
    }
  }
}

// One send, as every send does it: the computer ID read from the INI file in the system
// directory, the host name and address looked up, the document handed to the audit object. True
// when accepted.
bool Send(IAuditLog* audit, const TIERSTAMP_LOG& entry) {
  char directory[TIERSTAMP_PATH_CAPACITY];
  char path[TIERSTAMP_PATH_CAPACITY];
  char computerId[kComputerIdCapacity] = {};
  if (platform::SystemDirectory(directory, sizeof directory) &&
      platform::JoinPath(directory, "KeystoneClient.ini", false, path, sizeof path))
    platform::ProfileString(path, "SYSTEM", "ComputerID", "", computerId, sizeof computerId);
  char hostName[kHostNameCapacity] = {};
  char ipAddr[kIpAddrCapacity] = {};
  GetLocalHostAndIp(hostName, ipAddr);
  const std::string document = WriteUploadDocument(&entry, 1, {computerId, hostName, ipAddr});
  return audit->UploadOperLog(2, document.c_str()) == 0;
}

}  // namespace

int WriteTierstampLog(sqlite3* db, const TIERSTAMP_LOG* log, IAuditLog* audit) {
  TIERSTAMP_LOG entry = *log;
  CutPath(entry);
  const bool accepted = audit && Send(audit, entry);
  return StoreTierstampLog(db, &entry, accepted);
}

int StoreTierstampLog(sqlite3* db, const TIERSTAMP_LOG* log, bool accepted) {
  // The stored path is cut back to its folder in a copy of the entry.
  TIERSTAMP_LOG entry = *log;
  CutPath(entry);
  if (accepted) return InsertLog(db, false, entry) ? 0 : 3;
  if (!RunText(db, "BEGIN IMMEDIATE")) return 3;
  if (!InsertLog(db, true, entry) || !InsertLog(db, false, entry) || !RunText(db, "COMMIT")) {
    RunText(db, "ROLLBACK");
    return 3;
  }
  return 0;
}

namespace {

class ReplayLockHeld {
 public:
  explicit ReplayLockHeld(sqlite3* db) {
    const char* file = sqlite3_db_filename(db, "main");
    platform::SystemError error;
    m_lock = platform::OpenReplayLock(file ? file : "", &error);
    m_held = m_lock && platform::TryReplayLock(m_lock, &error) == platform::kReplayLockHeld;
  }
  ~ReplayLockHeld() { platform::CloseReplayLock(m_lock); }
  bool held() const { return m_held; }

 private:
  platform::ReplayLockFile* m_lock = nullptr;
  bool m_held = false;
};

bool CanDelete(sqlite3* db) {
  if (sqlite3_db_readonly(db, "main") == 1 || !RunText(db, "BEGIN IMMEDIATE")) return false;
  sqlite3_stmt* s = Prepare(db, "PRAGMA user_version;");
  bool written = s && sqlite3_step(s) == SQLITE_ROW;
  char sql[48];
  if (written) snprintf(sql, sizeof sql, "PRAGMA user_version=%d;", sqlite3_column_int(s, 0));
  sqlite3_finalize(s);
  written = written && RunText(db, sql);
  RunText(db, "ROLLBACK");
  return written;
}

}  // namespace

int UploadOfflineLogList(sqlite3* db, IAuditLog* audit) {
  sqlite3_stmt* s = Prepare(db, "select COUNT(*) as sqlcount from TierStampLog_Field;");
  if (!s) return 4;
  if (sqlite3_step(s) != SQLITE_ROW) {
    sqlite3_finalize(s);
    return 3;
  }
  const int count = C(s, 0);
  sqlite3_finalize(s);
  if (count <= 0) return 0;
  // As every replay must: one replay of a database at a time, across processes (the replay lock
  // beside it, tried once), and nothing sent unless the rows can then be deleted (a write
  // transaction that rewrites the header's user version and rolls back).
  ReplayLockHeld lock(db);
  if (!lock.held() || !CanDelete(db)) return 3;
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
  // Each entry sent alone, then its row deleted in a write of its own (autocommit), the deletion
  // prepared once.
  sqlite3_stmt* remove = status == 0 ? Prepare(db, "DELETE FROM TierStampLog_Field WHERE ID=?;")
                                     : nullptr;
  if (status == 0 && !remove) status = 5;
  for (int i = 0; status == 0 && i < count; ++i) {
    if (!Send(audit, entries[i])) {
      status = 5;
      continue;
    }
    sqlite3_reset(remove);
    I(remove, 1, entries[i].ID);
    if (sqlite3_step(remove) != SQLITE_DONE) status = 3;
  }
  sqlite3_finalize(remove);
  delete[] entries;
  return status;
}

// ---- auxiliary records ------------------------------------------------------------------------

int SetMarkFileInfo(sqlite3* db, const char* guid, const MARK_FILE_INFO* info) {
  // The count and the write that depends on it share one write transaction, so no other connection
  // can add the same GUID between them.
  return InWriteTransaction(db, [&] {
    const int rows =
        CountByKey(db, "select COUNT(*) as sqlcount from MarkFileInfo where FileGUID = ?;", guid);
    if (rows < 0) return 3;
    // FileGUID is the fifth placeholder in both texts, which is why the insert names it last. One
    // set of binds then serves the insert and the update.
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
  });
}

// Returns 0 with info filled, 3 if the statement cannot be prepared, and 4 when the step yields no
// row, in which case info is left as it was.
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
  // Works like SetMarkFileInfo: a count of 0 chooses the insert, any higher count the update,
  // within one transaction.
  return InWriteTransaction(db, [&] {
    const int rows =
        CountByKey(db, "select COUNT(*) as sqlcount from KeyValueTemp where KeyName = ?;", key);
    if (rows < 0) return 3;
    // Value comes before KeyName in both texts, so the two binds below fit either one.
    sqlite3_stmt* s = Prepare(db, rows == 0 ? "INSERT INTO KeyValueTemp(Value,KeyName)\tVALUES(?,?);"
                                            : "UPDATE KeyValueTemp SET Value=? WHERE KeyName=?;");
    if (s) {
      A(s, 1, value);
      A(s, 2, key);
    }
    return Run(s) ? 0 : 3;
  });
}

// Status 4 means that no row came back. A row whose Value is NULL still gives 0, but leaves the
// buffer unchanged.
int GetKeyValue(sqlite3* db, const char* key, char* value, int capacity) {
  sqlite3_stmt* s = Prepare(db, "SELECT Value from KeyValueTemp WHERE KeyName=?;");
  if (!s) return 3;
  A(s, 1, key);
  int status = 4;
  if (sqlite3_step(s) == SQLITE_ROW) {
    if (const unsigned char* text = sqlite3_column_text(s, 0)) {
      // The byte count is asked for after sqlite3_column_text, since that call may convert the
      // value and the size must describe the converted text.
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
  // The order follows the insert's columns from the third on and the update's SET list. Changing
  // one of the three means changing all of them.
  T(s, i++, r->FingerprintParent);
  I(s, i++, r->Type);
  I(s, i++, r->Version);
  // The size is bound as 64 bits, so files over 2 GiB keep their true size.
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

// Meant to be called twice: with a null list it only stores the number of rows in count, then with
// a list of that many entries it fills them.
int GetBackUpFileInfo(sqlite3* db, const char* path, BACKUP_FILE_INFO* list, int* count) {
  // sizeof does not evaluate its operand, so naming list->FilePath is valid here even when list is
  // null.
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
  // Exactly *count rows are wanted: fewer give status 3, further ones are left unread, and a count
  // of 0 succeeds without a step.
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
  return InWriteTransaction(db, [&] {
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
                  "Reserved2,Reserved3,Reserved4,Reserved5,Reserved6,ID) "
                  "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,NULL);");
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
  });
}

// A null or empty fingerprint removes every entry of the path, any other value just the matching
// one.
int DeleteBackUpFileInfo(sqlite3* db, const char* path, const char* fingerprint) {
  const bool single = fingerprint && *fingerprint;
  sqlite3_stmt* s = Prepare(db, single ? "DELETE FROM FileFingerPrint WHERE FilePath=? and "
                                         "Fingerprint=?;"
                                       : "DELETE FROM FileFingerPrint WHERE FilePath=?;");
  if (!s) return 5;
  A(s, 1, path);
  // The shorter text has a single placeholder, so the second bind must depend on the same flag
  // that chose the text.
  if (single) A(s, 2, fingerprint);
  return Run(s) ? 0 : 3;
}

// ---- monitor log ------------------------------------------------------------------------------

namespace {

// sqlite3_open can hand back a handle even when it fails, so that handle is closed before null is
// returned. On success the caller must close the result.
sqlite3* OpenFile(const char* path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path, &db) == SQLITE_OK) return db;
  sqlite3_close(db);
  return nullptr;
}

}  // namespace

// Prepares the file for the calls below but does not remember the path, which each of them takes
// again. IF NOT EXISTS lets repeated calls keep the rows already stored.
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

// Returns 1 on success and 0 on failure, the reverse of the record functions above. The time is
// taken from the local clock here, not from the item.
int AddMonitorLog(const char* path, const MONITOR_LOG_ITEM* item) {
  sqlite3* db = OpenFile(path);
  if (!db) return 0;
  time_t seconds = time(nullptr);
  tm parts;
  localtime_r(&seconds, &parts);
  char logTime[64];
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 print as 2024-03. Fixed widths with
  // the largest unit first make text order equal time order, on which GetMonitorLogCount relies.
  snprintf(logTime, sizeof logTime, "%4d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900,
           parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  // FileGUID precedes FileName here, unlike in the table. IpAddr, Result and Notes are not named,
  // so they stay NULL.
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

// Counts the entries later than logTime and then deletes the older ones, so it is not a pure
// query. logTime must have the format AddMonitorLog writes, because the comparison is between
// texts.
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
  // Any ending other than SQLITE_DONE turns the count into -1, which also keeps the delete below
  // from running.
  if (rc != SQLITE_DONE) rows = -1;
  if (rows >= 0) {
    // Removes exactly the rows the count left out. With entries at 10:00:00, 10:05:00 and 10:10:00
    // on one day and logTime at 10:05:00, the result is 1 and the first two go.
    s = Prepare(db, "DELETE FROM MonitorLog WHERE CheckType=? AND UserName=? AND LogTime<=?");
    A(s, 1, checkType);
    A(s, 2, user);
    A(s, 3, logTime);
    Run(s);
  }
  sqlite3_close(db);
  return rows;
}

// Removes the user's entries of every check type and time. Returns 0 on success and -1 on failure,
// unlike the 1 and 0 of AddMonitorLog.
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
