// The monitor-log store, handed out by vCreateObject(L"IFileSecDB"). It keeps check events per
// user in the table MonitorLog of a database file that the caller names. The object holds only
// that path: every call opens its own connection to the file (a missing file is created, empty)
// and closes it before it returns. Its results are not the marking store's status codes: each
// operation below gives its own. Text arguments are NUL-terminated, bound as given up to their
// terminator and compared byte for byte (letter case included); the record stays the caller's and
// is not kept. Use from threads and processes: see vTierStampLocalData.h; besides, do not call
// SetDataBasePath while another call on the same object runs.
// The slot order below is a binary contract with the host. There is no destructor in the table:
// hand the object back with vReleaseObject(L"IFileSecDB", object).
#pragma once

#include "TierstampRecords.h"

class ISafeFileDB {
 public:
  // Stores path (at most 259 bytes) as the database file of the later calls, opens it and creates
  // the table if missing. 1 once the open succeeded, also when the table could not be created
  // (the later calls then fail). 0: path null, empty or longer than 259 bytes, the earlier path
  // kept; 0 when the open fails, the new path kept. Until a path is set, the other calls work on
  // an empty private database without the table, and fail.
  virtual int SetDataBasePath(const char* path) = 0;
  // Adds one event from *pLog (CheckType, UserName, FileGUID, FileName, Reserved1, Reserved2),
  // stamped with the current local time as "YYYY-MM-DD hh:mm:ss". 1 stored. 0: pLog null, the open
  // failed, the clock could not be read, or the insert failed (also when the file stayed locked
  // through the retry).
  virtual int AddMonitorLog(const MONITOR_LOG_ITEM* pLog) = 0;
  // Counts the events of userName and checkType whose time is greater than logTime, then deletes
  // those at or before it. Times compare as text, character by character: a threshold in the
  // stored form is a point in time; a date alone lies before every time of that day. Answers the
  // count (0 or more), also when the deletion failed (the older events then wait for the next
  // call). -1: an argument null, the open failed, or the count failed (nothing is deleted).
  virtual int GetMonitorLogCount(const char* userName, const char* checkType,
                                 const char* logTime) = 0;
  // Deletes every event of userName, of every check type. 0 success, also when there was none.
  // -1: userName null, the open failed, or the deletion failed.
  virtual int DeleteUserMonitorLog(const char* userName) = 0;
};
