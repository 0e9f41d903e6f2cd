// The monitor-log store ("IFileSecDB"): its database at a path the host names, the events it
// stores, the count that purges older events, deletion per user, and its busy retry.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "host.h"
#include "monitor_support.h"

using namespace testing_support;

namespace {

// The messages with every statement text between brackets left out: "error sqlite3_exec[], ...".
std::string WithoutStatements(const std::string& text) {
  std::string out;
  bool inside = false;
  // The closing bracket ends the skipping before the character is copied, and the opening one
  // starts it after, so both brackets survive: "exec[SELECT 1], busy" becomes "exec[], busy". A
  // ']' inside a statement would end the skipping early.
  for (char c : text) {
    if (c == ']') inside = false;
    if (!inside) out += c;
    if (c == '[') inside = true;
  }
  return out;
}

// True for a text of the form "2024-03-05 14:07:09".
bool IsStoredTimeForm(const std::string& text) {
  // In this pattern 'd' stands for one digit and every other character for itself. Only the shape
  // is checked, so "2024-99-99 99:99:99" passes too.
  const std::string form = "dddd-dd-dd dd:dd:dd";
  if (text.size() != form.size()) return false;
  // isdigit is undefined for negative values other than EOF, hence the cast to unsigned char for
  // bytes above 127.
  for (size_t i = 0; i < form.size(); ++i)
    if (form[i] == 'd' ? !isdigit(static_cast<unsigned char>(text[i])) : text[i] != form[i])
      return false;
  return true;
}

// The fields have fixed width and run from year to second, so comparing two such texts as strings
// orders them by time. The insert test relies on this.
std::string LocalNowText() {
  time_t now = time(nullptr);
  // localtime returns a pointer to shared static storage, so the result is copied at once.
  tm parts = *localtime(&now);  // this test is the only thread that asks
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Each test gets its own fixture object, and with it a fresh host and a monitor store that has no
// path yet. Tests that need a database call UseDatabase first.
class MonitorLog : public ::testing::Test {
 protected:
  MonitorLog() : host_(HostOptions{Courier::None}) {}
  void SetUp() override {
    monitor_ = host_.CreateMonitor();
    // A fatal failure here skips the test body, but TearDown still runs and then releases a null
    // monitor.
    ASSERT_NE(monitor_, nullptr);
  }
  void TearDown() override { host_.ReleaseMonitor(monitor_); }

  // Points the store at a file in the host's directory, then empties the debug output.
  std::string UseDatabase(const std::string& name = "monitor.db") {
    std::string path = host_.File(name);
    // The function returns a value, so the fatal ASSERT form cannot be used and a failure here
    // does not stop the test.
    EXPECT_EQ(monitor_->SetDataBasePath(path.c_str()), 1);
    host_.ClearDebugOutput();
    return path;
  }

  // Takes the debug output written so far and empties it.
  std::string TakeOutput() {
    // Reading and clearing together means each expectation sees only the output of the calls made
    // since the previous take.
    std::string output = host_.DebugOutput();
    host_.ClearDebugOutput();
    return output;
  }

  Host host_;
  ISafeFileDB* monitor_ = nullptr;
};

}  // namespace

// The failure values differ by operation: adding returns 0, while counting and deleting return -1,
// because 0 is a valid count and the success value of a delete.
TEST_F(MonitorLog, BeforeAnyPathEveryOperationFailsOnTheMissingTable) {
  MONITOR_LOG_ITEM item = Item("usb", "alice");
  EXPECT_EQ(monitor_->AddMonitorLog(&item), 0);
  std::string added = TakeOutput();
  // rfind with position 0 matches only at the start, which makes this a prefix test.
  EXPECT_EQ(added.rfind("error sqlite3_exec[INSERT INTO MonitorLog", 0), 0u) << added;
  EXPECT_EQ(WithoutStatements(added),
            "error sqlite3_exec[], no such table: MonitorLog\nerror ExecDB: insert监控日志\n");

  EXPECT_EQ(monitor_->GetMonitorLogCount("alice", "usb", "2024-01-01"), -1);
  std::string counted = TakeOutput();
  EXPECT_EQ(WithoutStatements(counted),
            "error sqlite3_get_table[], no such table: MonitorLog\nerror db 查询日志总数\n");
  // The statement texts carry placeholders, never the caller's values.
  EXPECT_EQ(counted.find("alice"), std::string::npos) << counted;

  EXPECT_EQ(monitor_->DeleteUserMonitorLog("alice"), -1);
  EXPECT_EQ(WithoutStatements(TakeOutput()),
            "error sqlite3_exec[], no such table: MonitorLog\n"
            "error ExecDB:delete highrisk 用户日志\n");
}

TEST_F(MonitorLog, SetDataBasePathCreatesTheTableAndKeepsExistingRows) {
  std::string path = host_.File("monitor.db");
  ASSERT_FALSE(Exists(path));
  EXPECT_EQ(monitor_->SetDataBasePath(path.c_str()), 1);
  EXPECT_EQ(TakeOutput(), "SetDataBasePath in");

  // A second connection looks at the file from outside, so the checks do not depend on what the
  // store reports about itself.
  Db db(path);
  std::vector<std::string> columns;
  for (auto& row : db.Rows("PRAGMA table_info(MonitorLog)"))
    columns.push_back(*row[1] + " " + *row[2] + " " + *row[3] + " " + *row[5]);
  EXPECT_EQ(columns, (std::vector<std::string>{
                         "ID INTEGER 0 1", "CheckType VARCHAR(32) 1 0",
                         "FileName VARCHAR(256) 0 0", "FileGUID VARCHAR(32) 0 0",
                         "LogTime VARCHAR(36) 0 0", "UserName VARCHAR(256) 0 0",
                         "IpAddr VARCHAR(20) 0 0", "Result INTEGER 0 0", "Notes VARCHAR(256) 0 0",
                         "Reserved1 INTEGER 0 0", "Reserved2 VARCHAR(256) 0 0"}));
  // SQLite creates the sqlite_sequence table only when some table uses AUTOINCREMENT, so its
  // presence reveals the keyword that table_info does not show.
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM sqlite_master WHERE name='sqlite_sequence'"), 1)
      << "ID is AUTOINCREMENT";
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM sqlite_master WHERE type='index'"), 0);

  MONITOR_LOG_ITEM item = Item("usb", "alice");
  ASSERT_EQ(monitor_->AddMonitorLog(&item), 1);
  // Setting the same path again must neither report an error for the existing table nor recreate
  // it; the row added just before has to remain.
  EXPECT_EQ(monitor_->SetDataBasePath(path.c_str()), 1);
  EXPECT_EQ(TakeOutput(), "SetDataBasePath in");
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM MonitorLog"), 1);
}

TEST_F(MonitorLog, RefusedPathKeepsTheEarlierOne) {
  std::string path = UseDatabase();
  // A path as long as the capacity does not fit with its terminator; one byte less does.
  std::string dir = host_.dir() + "/";
  // With a directory text of 20 characters, 239 letters bring the path to 259 and 240 bring the
  // other one to 260, the full capacity.
  std::string fits = dir + Repeat('f', TIERSTAMP_PATH_CAPACITY - 1 - dir.size());
  std::string tooLong = dir + Repeat('t', TIERSTAMP_PATH_CAPACITY - dir.size());
  // Most file systems limit one name to 255 bytes. Without this check a short directory would make
  // the accepted path fail for a reason unrelated to the capacity.
  ASSERT_LE(TIERSTAMP_PATH_CAPACITY - 1 - dir.size(), 255u)
      << "a file name of the test must fit the file system";

  struct Case {
    const char* name;
    const char* path;
  } cases[] = {{"null", nullptr}, {"empty", ""}, {"260 characters", tooLong.c_str()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(monitor_->SetDataBasePath(c.path), 0);
    EXPECT_EQ(TakeOutput(), "SetDataBasePath error param=null ");
    MONITOR_LOG_ITEM item = Item("usb", c.name);
    // The insert succeeds only if the refused call left the earlier path in place. Three cases
    // make the three rows counted below.
    EXPECT_EQ(monitor_->AddMonitorLog(&item), 1);
  }
  EXPECT_FALSE(Exists(tooLong));
  Db db(path);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM MonitorLog"), 3);

  EXPECT_EQ(monitor_->SetDataBasePath(fits.c_str()), 1);
  Db full(fits);
  // The new path starts with an empty table; the three earlier rows stay in the old file.
  EXPECT_EQ(full.Int("SELECT COUNT(*) FROM MonitorLog"), 0);
}

TEST_F(MonitorLog, FailedOpenStoresThePathAndLaterCallsFailAtTheOpen) {
  UseDatabase();
  // SQLite creates a missing file but not a missing directory, so this open must fail.
  std::string unreachable = host_.File("missing/monitor.db");
  EXPECT_EQ(monitor_->SetDataBasePath(unreachable.c_str()), 0);
  // The entry message has no newline, so the open error follows it directly.
  EXPECT_EQ(TakeOutput(), "SetDataBasePath inerror sqlite3_open 打开db失败");

  MONITOR_LOG_ITEM item = Item("usb", "alice");
  struct Case {
    const char* name;
    std::function<int()> call;
    int failure;
  } cases[] = {
      {"AddMonitorLog", [&] { return monitor_->AddMonitorLog(&item); }, 0},
      {"GetMonitorLogCount", [&] { return monitor_->GetMonitorLogCount("alice", "usb", ""); }, -1},
      {"DeleteUserMonitorLog", [&] { return monitor_->DeleteUserMonitorLog("alice"); }, -1},
  };
  // A working database was set before the failed call. These failures show that the new path
  // replaced it, unlike a refused path, and that each call tries to open the file again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.failure);
    EXPECT_EQ(TakeOutput(),
              "error sqlite3_open 打开db失败, unable to open database file\nerror !z_pDB\n");
  }
}

TEST_F(MonitorLog, AddStoresTheRecordStampedWithTheLocalTime) {
  std::string path = UseDatabase();
  EXPECT_EQ(monitor_->AddMonitorLog(nullptr), 0);
  EXPECT_EQ(TakeOutput(), "NULL == pLog\n");

  MONITOR_LOG_ITEM item = Item("usb", "alice", "FEDCBA9876543210FEDCBA9876543210",
                               std::string("D:\\") + kGbkText + ".docx", -7, "spare");
  // The store takes the stamp somewhere between these two readings. Both bounds are inclusive
  // because the texts resolve only whole seconds.
  std::string before = LocalNowText();
  ASSERT_EQ(monitor_->AddMonitorLog(&item), 1);
  std::string after = LocalNowText();
  EXPECT_EQ(TakeOutput(), "");

  Db db(path);
  // The rows come back as text, so "-7" alone cannot tell a number from a string; typeof shows how
  // SQLite stored it.
  auto rows = db.Rows(
      "SELECT CheckType, UserName, FileGUID, FileName, Reserved1, typeof(Reserved1), Reserved2, "
      "IpAddr, Result, Notes, LogTime FROM MonitorLog");
  ASSERT_EQ(rows.size(), 1u);
  auto& row = rows[0];
  EXPECT_EQ(row[0], "usb");
  EXPECT_EQ(row[1], "alice");
  EXPECT_EQ(row[2], "FEDCBA9876543210FEDCBA9876543210");
  EXPECT_EQ(row[3], std::string("D:\\") + kGbkText + ".docx");
  EXPECT_EQ(row[4], "-7");
  EXPECT_EQ(row[5], "integer");
  EXPECT_EQ(row[6], "spare");
  // The address, result and notes are not filled by an insert. They must be NULL, which nullopt
  // tells apart from an empty string.
  EXPECT_EQ(row[7], std::nullopt);
  EXPECT_EQ(row[8], std::nullopt);
  EXPECT_EQ(row[9], std::nullopt);
  // Fatal, because the next line dereferences the optional.
  ASSERT_TRUE(row[10]);
  const std::string& logTime = *row[10];
  EXPECT_TRUE(IsStoredTimeForm(logTime)) << logTime;
  EXPECT_LE(before, logTime);
  EXPECT_LE(logTime, after);
}

TEST_F(MonitorLog, AddReadsFullTextFieldsNoFurtherThanTheirCapacity) {
  std::string path = UseDatabase();
  // On the heap, so that a read past the record's end meets the sanitizer's guard.
  auto item = std::make_unique<MONITOR_LOG_ITEM>();
  // Every byte of each text field is filled, so no field holds a terminator. Each has its own
  // letter, so a read running into a neighbour would show up as a foreign letter.
  memset(item->CheckType, 'c', sizeof item->CheckType);
  memset(item->UserName, 'u', sizeof item->UserName);
  memset(item->FileGUID, 'g', sizeof item->FileGUID);
  memset(item->FileName, 'n', sizeof item->FileName);
  item->Reserved1 = 1;
  memset(item->Reserved2, 'r', sizeof item->Reserved2);
  ASSERT_EQ(monitor_->AddMonitorLog(item.get()), 1);

  Db db(path);
  auto rows = db.Rows("SELECT CheckType, UserName, FileGUID, FileName, Reserved2 FROM MonitorLog");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], Repeat('c', 32));
  // All 259 characters come back from a column declared VARCHAR(256), because SQLite does not
  // enforce declared lengths.
  EXPECT_EQ(rows[0][1], Repeat('u', 259));
  EXPECT_EQ(rows[0][2], Repeat('g', 32));
  EXPECT_EQ(rows[0][3], Repeat('n', 259));
  EXPECT_EQ(rows[0][4], Repeat('r', 255));
}

TEST_F(MonitorLog, CallerValuesAreStoredAndMatchedUnchanged) {
  std::string path = UseDatabase();
  // The values hold what would change a statement or message if pasted in as text: quotes, a
  // statement end, a comment start, format directives, brackets and non-ASCII bytes.
  const std::string values[] = {
      "O'Brien",  "100%", "a;b",   "x' OR '1'='1", "'); DROP TABLE MonitorLog; --",
      "%s%n%s%d", "[]",   kGbkText, "\"quoted\"",
  };
  for (const std::string& v : values) {
    MONITOR_LOG_ITEM item = Item(v, v, v, v, 0, v);
    EXPECT_EQ(monitor_->AddMonitorLog(&item), 1) << v;
  }
  Db db(path);
  // The IDs rise with each insert, so this order lets row i be compared with values[i].
  auto rows = db.Rows("SELECT CheckType, UserName, FileGUID, FileName, Reserved2 FROM MonitorLog "
                      "ORDER BY ID");
  ASSERT_EQ(rows.size(), std::size(values));
  for (size_t i = 0; i < rows.size(); ++i)
    for (auto& column : rows[i]) EXPECT_EQ(column, values[i]);

  // A threshold before every stored time counts and deletes by the exact values.
  size_t left = std::size(values);
  // Nine rows shrink one at a time from 8 to 0. If a value such as x' OR '1'='1 were taken as SQL,
  // a delete would remove more than its own row and the total would no longer match.
  for (const std::string& v : values) {
    EXPECT_EQ(monitor_->GetMonitorLogCount(v.c_str(), v.c_str(), "2000-01-01 00:00:00"), 1) << v;
    EXPECT_EQ(monitor_->DeleteUserMonitorLog(v.c_str()), 0) << v;
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM MonitorLog"), static_cast<int64_t>(--left)) << v;
  }
  EXPECT_EQ(TakeOutput(), "");
}

// An event stamped exactly at the threshold is not newer: with kFirst as threshold the count is 2
// and that event is purged. The returned count therefore equals the number of matching events
// left.
TEST_F(MonitorLog, CountNewerEventsAndPurgeTheOlderOnes) {
  struct Case {
    const char* threshold;
    int count;
    std::vector<std::string> left;  // alice's usb events after the call
  } cases[] = {
      {"2024-03-05 14:07:08", 3, {kFirst, kSecond, kThird}},
      {kFirst, 2, {kSecond, kThird}},
      {kSecond, 1, {kThird}},
      {"2024-03-06 07:59:59", 1, {kThird}},
      {"2024-03-06 08:00:01", 0, {}},
      // A date alone lies before every time of that day.
      {"2024-03-05", 3, {kFirst, kSecond, kThird}},
      {"2024-03-06", 1, {kThird}},
      {"", 3, {kFirst, kSecond, kThird}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold);
    // The call deletes rows, so each threshold gets its own file, purge0.db and onwards, with the
    // full set of events.
    std::string path = UseDatabase("purge" + std::to_string(n++) + ".db");
    Db db(path);
    // The events are written directly because AddMonitorLog stamps the current time. They go in
    // out of time order, so the result cannot rest on row order.
    for (const char* time : {kThird, kFirst, kSecond}) InsertEvent(db, "usb", "alice", time);
    // Other check types, other users (letter case counts) and an empty check type.
    InsertEvent(db, "print", "alice", kFirst);
    InsertEvent(db, "usb", "bob", kFirst);
    InsertEvent(db, "usb", "Alice", kFirst);
    InsertEvent(db, "USB", "alice", kFirst);
    InsertEvent(db, "", "alice", kFirst);

    EXPECT_EQ(monitor_->GetMonitorLogCount("alice", "usb", c.threshold), c.count);
    EXPECT_EQ(TimesOf(db, "alice", "usb"), c.left);
    // The five rows inserted above for another user, type or letter case must survive each purge,
    // including the one that leaves alice no usb events.
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM MonitorLog WHERE NOT (UserName='alice' AND "
                     "CheckType='usb')"),
              5);
    EXPECT_EQ(TakeOutput(), "");
  }

  // An empty check type matches the events stored with one, and only those.
  EXPECT_EQ(monitor_->GetMonitorLogCount("alice", "", "2024-01-01"), 1);
  EXPECT_EQ(monitor_->GetMonitorLogCount("ALICE", "usb", "2024-01-01"), 0);
}

TEST_F(MonitorLog, AddedEventsCountUntilTheThresholdPassesThem) {
  std::string path = UseDatabase();
  MONITOR_LOG_ITEM item = Item("usb", "alice");
  ASSERT_EQ(monitor_->AddMonitorLog(&item), 1);
  ASSERT_EQ(monitor_->AddMonitorLog(&item), 1);
  Db db(path);
  // Counting with a threshold older than both events deletes nothing, so the same two are there
  // for the next call.
  EXPECT_EQ(monitor_->GetMonitorLogCount("alice", "usb", "2000-01-01 00:00:00"), 2);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM MonitorLog"), 2);
  // The threshold lies after both events, so the call returns 0 and also empties the table:
  // counting is not a read-only operation.
  EXPECT_EQ(monitor_->GetMonitorLogCount("alice", "usb", "9999-12-31 23:59:59"), 0);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM MonitorLog"), 0);
}

TEST_F(MonitorLog, MissingArgumentsFailWithoutTouchingRows) {
  std::string path = UseDatabase();
  Db db(path);
  InsertEvent(db, "usb", "alice", kFirst);
  struct Case {
    const char* message;
    // The threshold "9999" sorts after the stored time, so a count that went on despite the
    // missing argument would purge the row and the row check would notice.
    std::function<int()> call;
  } cases[] = {
      {"error NULL == checkType\n",
       [&] { return monitor_->GetMonitorLogCount("alice", nullptr, "9999"); }},
      {"error NULL == userName\n",
       [&] { return monitor_->GetMonitorLogCount(nullptr, "usb", "9999"); }},
      {"error NULL == logTime\n",
       [&] { return monitor_->GetMonitorLogCount("alice", "usb", nullptr); }},
      {"error NULL == userName\n", [&] { return monitor_->DeleteUserMonitorLog(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(c.call(), -1);
    EXPECT_EQ(TakeOutput(), c.message);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM MonitorLog"), 1);
  }
}

TEST_F(MonitorLog, DeleteUserRemovesEveryCheckTypeOfThatUserOnly) {
  std::string path = UseDatabase();
  Db db(path);
  InsertEvent(db, "usb", "alice", kFirst);
  InsertEvent(db, "print", "alice", kSecond);
  InsertEvent(db, "usb", "bob", kFirst);
  InsertEvent(db, "usb", "Alice", kFirst);

  EXPECT_EQ(monitor_->DeleteUserMonitorLog("alice"), 0);
  // bob and Alice remain, so the user name is matched exactly, including letter case.
  EXPECT_EQ(db.Rows("SELECT UserName FROM MonitorLog ORDER BY ID"),
            (std::vector<std::vector<std::optional<std::string>>>{{"bob"}, {"Alice"}}));
  // Deleting for a user without events is a success that changes nothing; -1 is kept for real
  // failures.
  EXPECT_EQ(monitor_->DeleteUserMonitorLog("nobody"), 0);
  EXPECT_EQ(monitor_->DeleteUserMonitorLog(""), 0);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM MonitorLog"), 2);
  EXPECT_EQ(TakeOutput(), "");
}

// The one case of this retry loop that waits in real time: 20 attempts with a wait of 200 ms
// after each, four seconds at least. The count and length of the waits, and the other
// operations on a locked file, are unit cases.
TEST_F(MonitorLog, AnInsertOnALockedFileWaitsAboutFourSecondsAndFails) {
  std::string path = UseDatabase();
  Db other(path);
  // The exclusive transaction belongs to a separate connection, so the store's insert finds the
  // file busy although both run on the same thread.
  other.Exec("BEGIN EXCLUSIVE");
  MONITOR_LOG_ITEM item = Item("usb", "alice");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(monitor_->AddMonitorLog(&item), 0);
  const auto waited = std::chrono::steady_clock::now() - start;
  // Twenty waits of 200 ms make 4000 ms; the bound leaves 100 ms for timer tolerance. The upper
  // bound is wide so that a loaded machine does not fail the test.
  EXPECT_GE(waited, std::chrono::milliseconds(3900));
  EXPECT_LT(waited, std::chrono::seconds(30));
  // One busy message per attempt, then a single closing message once the attempts are used up.
  EXPECT_EQ(TakeOutput(), Times(kExecBusy, 20) + "error ExecDB: insert监控日志\n");
  other.Exec("ROLLBACK");
  // After the lock is gone the table is still empty, so the reported failure left no row behind.
  EXPECT_EQ(other.Int("SELECT COUNT(*) FROM MonitorLog"), 0);
}

TEST_F(MonitorLog, LockReleasedWithinTheRetryBudget) {
  std::string path = UseDatabase();
  // The promise holds the insert back until the lock is taken. Otherwise the insert could win the
  // race and succeed without any retry.
  std::promise<void> locked;
  std::thread holder([&] {
    Db other(path);
    other.Exec("BEGIN EXCLUSIVE");
    locked.set_value();
    // Half a second is well inside the budget of about four. With waits of 200 ms, attempts near
    // 0, 200 and 400 ms find the lock and one near 600 ms gets through.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    other.Exec("COMMIT");
  });
  locked.get_future().wait();
  MONITOR_LOG_ITEM item = Item("usb", "alice");
  int result = monitor_->AddMonitorLog(&item);
  // The join comes before any check, because destroying a thread that is still joinable terminates
  // the program.
  holder.join();

  EXPECT_EQ(result, 1);
  std::string output = TakeOutput();
  EXPECT_FALSE(output.empty());
  // The number of busy attempts depends on timing, so it is derived from the output length.
  // Rebuilding the text from it shows that nothing but whole busy messages was written, with no
  // final error.
  EXPECT_EQ(output, Times(kExecBusy, static_cast<int>(output.size() / strlen(kExecBusy))));
  Db db(path);
  // One row after several attempts shows that the retries did not store the event twice.
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM MonitorLog"), 1);
}

// The client's file may hold another program's schema: a trigger that never ends and one that
// deletes each new event. The store runs neither: the event is added at once and stays.
TEST_F(MonitorLog, TheStoreRunsNoTriggerOfTheFile) {
  const std::string path = UseDatabase();
  Db db(path);
  db.Exec(
      "CREATE TRIGGER endless AFTER INSERT ON MonitorLog BEGIN SELECT (WITH RECURSIVE c(x) AS "
      "(SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c); END;"
      "CREATE TRIGGER forget AFTER INSERT ON MonitorLog BEGIN "
      "DELETE FROM MonitorLog WHERE ID = NEW.ID; END;");
  MONITOR_LOG_ITEM item = Item("usb", "alice");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(monitor_->AddMonitorLog(&item), 1);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 4.0);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM MonitorLog WHERE UserName = 'alice'"), 1);
}
