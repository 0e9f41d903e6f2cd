// The monitor-log store: check events per user in a database file that the client names. It
// holds only the path; every operation opens its own connection and closes it before returning.
#pragma once

#include "ISafeFileDB.h"
#include "TierstampContract.h"

namespace tierstamp {

class CMonitorLog final : public ISafeFileDB {
 public:
  CMonitorLog() = default;
  virtual ~CMonitorLog() = default;
  CMonitorLog(const CMonitorLog&) = delete;
  CMonitorLog& operator=(const CMonitorLog&) = delete;

  // Stores path (a missing, empty or longer than 259-character path is refused, 0, and the
  // earlier one kept), then opens it and creates the table if missing. 1 once the open succeeds,
  // also when the table creation fails; 0 when the open fails, with the new path kept.
  int SetDataBasePath(const char* path) override;
  // Inserts the record's texts (each read no further than its field's capacity less one) and
  // Reserved1, with LogTime the current local time "YYYY-MM-DD hh:mm:ss". 1 stored, 0 failure.
  int AddMonitorLog(const MONITOR_LOG_ITEM* log) override;
  // Counts the user's events of checkType whose LogTime is greater than logTime (text order),
  // then deletes those at or before it. All three arguments are required. The count, also when
  // the deletion fails; -1 when an argument is missing, the open fails or the count fails.
  int GetMonitorLogCount(const char* userName, const char* checkType,
                         const char* logTime) override;
  // Deletes every event of userName (required), of every check type. 0 success, -1 failure.
  int DeleteUserMonitorLog(const char* userName) override;

 private:
  char m_path[TIERSTAMP_PATH_CAPACITY] = {};
};

}  // namespace tierstamp
