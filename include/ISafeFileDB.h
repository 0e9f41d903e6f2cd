// The monitor-log store, handed out by vCreateObject(L"IFileSecDB"). It keeps check events per
// user in a database file that the caller names; every call opens and closes its own connection.
// The slot order below is a binary contract with the host. There is no destructor in the table:
// hand the object back with vReleaseObject(L"IFileSecDB", object).
#pragma once

#include "TierstampRecords.h"

class ISafeFileDB {
 public:
  // Store the path and create the table if missing. 1 success, 0 failure.
  virtual int SetDataBasePath(const char* path) = 0;
  // Add one event stamped with the local time. 1 stored, 0 failure.
  virtual int AddMonitorLog(const MONITOR_LOG_ITEM* pLog) = 0;
  // Count the user's events of checkType newer than logTime and delete the older ones.
  // The count, or -1 on failure.
  virtual int GetMonitorLogCount(const char* userName, const char* checkType,
                                 const char* logTime) = 0;
  // Delete every event of the user. 0 success, -1 failure.
  virtual int DeleteUserMonitorLog(const char* userName) = 0;
};
