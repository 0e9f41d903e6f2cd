// The monitor-log store reached directly, where a case needs the platform seam: its busy retry
// without waiting in real time, and a clock that cannot be read.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host.h"
#include "monitor/monitor_log.h"
#include "monitor_support.h"
#include "services.h"
#include "unit_support.h"

using namespace tierstamp;

using namespace testing_support;

namespace {

// The time that one statement finding the file locked at every attempt sleeps in all.
constexpr uint64_t kWholeBudgetMs = 4000;

class MonitorLog : public ::testing::Test {
 protected:
  void SetUp() override { TakeUnitDebugOutput(); }

  // Points the store at a file in the test's directory, then empties the debug output.
  std::string UseDatabase(const std::string& name = "monitor.db") {
    std::string path = dir_.File(name);
    EXPECT_EQ(monitor_->SetDataBasePath(path.c_str()), 1);
    TakeUnitDebugOutput();
    return path;
  }

  std::string TakeOutput() { return TakeUnitDebugOutput(); }

  TempDir dir_;
  RecordedSleeps sleeps;
  std::unique_ptr<CMonitorLog> monitor_ = std::make_unique<CMonitorLog>();
};

bool ClockFails(platform::LocalTime*) { return false; }

}  // namespace

// Each of the three operations waits out its whole retry budget of about 4 s, with a busy line
// for each 200 ms of it.
TEST_F(MonitorLog, DatabaseLockedPastTheRetryBudget) {
  std::string path = UseDatabase();
  MONITOR_LOG_ITEM item = Item("usb", "alice");
  ASSERT_EQ(monitor_->AddMonitorLog(&item), 1);
  Db other(path);
  other.Exec("BEGIN EXCLUSIVE");

  // The table creation runs once, without retry, and its failure does not change the result.
  EXPECT_EQ(monitor_->SetDataBasePath(path.c_str()), 1);
  EXPECT_EQ(TakeOutput(), "SetDataBasePath in###error 创建MonitorLog失败, database is locked\n");

  EXPECT_EQ(monitor_->AddMonitorLog(&item), 0);
  EXPECT_EQ(TakeOutput(), Times(kExecBusy, 20) + "error ExecDB: insert监控日志\n");
  EXPECT_EQ(sleeps.total(), kWholeBudgetMs);
  EXPECT_EQ(monitor_->GetMonitorLogCount("alice", "usb", "9999"), -1);
  EXPECT_EQ(TakeOutput(), Times(kSelectBusy, 20) + "error db 查询日志总数\n");
  EXPECT_EQ(sleeps.total(), 2 * kWholeBudgetMs);
  EXPECT_EQ(monitor_->DeleteUserMonitorLog("alice"), -1);
  EXPECT_EQ(TakeOutput(), Times(kExecBusy, 20) + "error ExecDB:delete highrisk 用户日志\n");
  EXPECT_EQ(sleeps.total(), 3 * kWholeBudgetMs);

  other.Exec("ROLLBACK");
  EXPECT_EQ(other.Int("SELECT COUNT(*) FROM MonitorLog"), 1);
}

// The purge waits out its retry budget while another connection keeps reading.
TEST_F(MonitorLog, BlockedPurgeStillAnswersTheCount) {
  std::string path = UseDatabase();
  Db db(path);
  for (const char* time : {kFirst, kSecond, kThird}) InsertEvent(db, "usb", "alice", time);
  Db reader(path);
  reader.Exec("BEGIN");
  EXPECT_EQ(reader.Int("SELECT COUNT(*) FROM MonitorLog"), 3);

  EXPECT_EQ(monitor_->GetMonitorLogCount("alice", "usb", kSecond), 1);
  EXPECT_EQ(TakeOutput(), Times(kExecBusy, 20) + "error ExecDB:delete过期日志\n");
  EXPECT_EQ(sleeps.total(), kWholeBudgetMs);
  reader.Exec("COMMIT");
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM MonitorLog"), 3);

  // The expired events go with the next call.
  EXPECT_EQ(monitor_->GetMonitorLogCount("alice", "usb", kSecond), 1);
  EXPECT_EQ(TimesOf(db, "alice", "usb"), std::vector<std::string>{kThird});
}

// Without a time the row would sort before every threshold and be purged at once: nothing is
// stored.
TEST_F(MonitorLog, AnEventIsRefusedWhenTheClockCannotBeRead) {
  std::string path = UseDatabase();
  MONITOR_LOG_ITEM item = Item("usb", "alice");
  {
    ScopedService clock(&platform::Services::LocalNow, &ClockFails);
    EXPECT_EQ(monitor_->AddMonitorLog(&item), 0);
  }
  EXPECT_EQ(TakeOutput(), "error ExecDB: insert监控日志\n");
  Db db(path);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM MonitorLog"), 0);
  EXPECT_TRUE(sleeps.waits().empty());

  // The clock back, the same event is stored.
  EXPECT_EQ(monitor_->AddMonitorLog(&item), 1);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM MonitorLog"), 1);
}
