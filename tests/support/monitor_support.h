// Test support for the monitor-log store: its busy messages, records and events.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "ISafeFileDB.h"
#include "host.h"

namespace testing_support {

inline constexpr char kExecBusy[] = "sqlite3_exec is busy,try again!\n";
inline constexpr char kSelectBusy[] = "sqlite3_get_table is busy,try again!\n";

inline std::string Times(const std::string& text, int n) {
  std::string all;
  for (int i = 0; i < n; ++i) all += text;
  return all;
}

inline MONITOR_LOG_ITEM Item(const std::string& checkType, const std::string& userName,
                             const std::string& fileGuid = "0123456789ABCDEF0123456789ABCDEF",
                             const std::string& fileName = "C:\\Docs\\plan.docx", int reserved1 = 0,
                             const std::string& reserved2 = "") {
  MONITOR_LOG_ITEM item;
  memset(&item, 0, sizeof item);
  strncpy(item.CheckType, checkType.c_str(), sizeof item.CheckType - 1);
  strncpy(item.UserName, userName.c_str(), sizeof item.UserName - 1);
  strncpy(item.FileGUID, fileGuid.c_str(), sizeof item.FileGUID - 1);
  strncpy(item.FileName, fileName.c_str(), sizeof item.FileName - 1);
  item.Reserved1 = reserved1;
  strncpy(item.Reserved2, reserved2.c_str(), sizeof item.Reserved2 - 1);
  return item;
}

inline void InsertEvent(Db& db, const std::string& type, const std::string& user,
                        const std::string& time) {
  db.Exec("INSERT INTO MonitorLog(CheckType, UserName, LogTime) VALUES('" + type + "', '" + user +
          "', '" + time + "')");
}

// Stored times of one user and check type, in order.
inline std::vector<std::string> TimesOf(Db& db, const std::string& user, const std::string& type) {
  std::vector<std::string> times;
  for (auto& row : db.Rows("SELECT LogTime FROM MonitorLog WHERE UserName='" + user +
                           "' AND CheckType='" + type + "' ORDER BY LogTime"))
    times.push_back(*row[0]);
  return times;
}

// The three alice/usb events of the purge cases, at two seconds in a row and the next day.
inline constexpr char kFirst[] = "2024-03-05 14:07:09";
inline constexpr char kSecond[] = "2024-03-05 14:07:10";
inline constexpr char kThird[] = "2024-03-06 08:00:00";

}  // namespace testing_support
