// The monitor-log store: check events per user in a database file that the client names. It
// holds only the path; every operation opens its own connection and closes it before returning.
#pragma once

#include "ISafeFileDB.h"

class CMonitorLog final : public ISafeFileDB {
 public:
  CMonitorLog() = default;
  virtual ~CMonitorLog() = default;
  CMonitorLog(const CMonitorLog&) = delete;
  CMonitorLog& operator=(const CMonitorLog&) = delete;

  int SetDataBasePath(const char* path) override;
  int AddMonitorLog(const MONITOR_LOG_ITEM* pLog) override;
  int GetMonitorLogCount(const char* userName, const char* checkType,
                         const char* logTime) override;
  int DeleteUserMonitorLog(const char* userName) override;

 private:
  char m_szDBPath[260] = {};
};
