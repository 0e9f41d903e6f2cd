// Hostile texts through every text input of the monitor-log store: the fields of its record, the
// arguments of the count and the deletion, and the database path.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hostile_input.h"

using namespace testing_support;
using namespace hostile;

namespace {

// A monitor event with unique marker texts; its Reserved1 tells it apart.
MONITOR_LOG_ITEM MarkedItem(Context& c) {
  MONITOR_LOG_ITEM item = Filled<MONITOR_LOG_ITEM>();
  item.Reserved1 = ++c.next;
  SetField(item.CheckType, "c" + std::to_string(c.next));
  SetField(item.UserName, "u" + std::to_string(c.next));
  return item;
}

std::string MonitorWhere(const MONITOR_LOG_ITEM& item) {
  return " FROM MonitorLog WHERE Reserved1=" + std::to_string(item.Reserved1) + ";";
}

Input MonitorInput(const char* name, FieldRef field, const char* column) {
  return {name, field.capacity, [=](Context& c, const std::string& text) {
            MONITOR_LOG_ITEM item = MarkedItem(c);
            SetRaw(&item, field, text);
            EXPECT_EQ(c.monitor->AddMonitorLog(&item), 1);
            Db db(c.monitorPath);
            const std::optional<std::string> stored =
                Stored(db, std::string("SELECT hex(") + column + ")" + MonitorWhere(item));
            // The user and the check type are matched by the count, with the threshold "0"
            // before every stored time.
            const std::string user = FieldText(item.UserName).substr(0, sizeof item.UserName - 1);
            const std::string type =
                FieldText(item.CheckType).substr(0, sizeof item.CheckType - 1);
            const bool found = c.monitor->GetMonitorLogCount(user.c_str(), type.c_str(), "0") == 1;
            return Result{stored, found ? text.substr(0, field.capacity - 1) : "<not found>"};
          }};
}

// The user-name argument of the count and the deletion: an event of that user is counted and
// deleted by it; a text too long for any stored user name matches nothing.
Result UserArgumentRoundTrip(Context& c, const std::string& text) {
  MONITOR_LOG_ITEM item = MarkedItem(c);
  const std::string type = FieldText(item.CheckType);
  Db db(c.monitorPath);
  if (text.size() >= sizeof item.UserName) {
    EXPECT_EQ(c.monitor->GetMonitorLogCount(text.c_str(), type.c_str(), "0"), 0);
    EXPECT_EQ(c.monitor->DeleteUserMonitorLog(text.c_str()), 0);
    return {text, std::nullopt};
  }
  SetField(item.UserName, text);
  EXPECT_EQ(c.monitor->AddMonitorLog(&item), 1);
  const std::optional<std::string> stored = Stored(db, "SELECT hex(UserName)" + MonitorWhere(item));
  const int count = c.monitor->GetMonitorLogCount(text.c_str(), type.c_str(), "0");
  EXPECT_EQ(c.monitor->DeleteUserMonitorLog(text.c_str()), 0);
  EXPECT_EQ(db.Int("SELECT COUNT(*)" + MonitorWhere(item)), 0);
  return {stored, count == 1 ? text : "<not found>"};
}

// The time threshold of the count is compared as text, byte by byte: the event counts when its
// time is greater, and is purged otherwise.
Result ThresholdRoundTrip(Context& c, const std::string& text) {
  MONITOR_LOG_ITEM item = MarkedItem(c);
  EXPECT_EQ(c.monitor->AddMonitorLog(&item), 1);
  Db db(c.monitorPath);
  const std::string logTime = *db.Text("SELECT LogTime" + MonitorWhere(item));
  const int newer = logTime > text ? 1 : 0;
  EXPECT_EQ(c.monitor->GetMonitorLogCount(FieldText(item.UserName).c_str(),
                                          FieldText(item.CheckType).c_str(), text.c_str()),
            newer);
  EXPECT_EQ(db.Int("SELECT COUNT(*)" + MonitorWhere(item)), newer);
  return {text, std::nullopt};
}

TEST(HostileInput, MonitorStoreTextInputs) {
  Context c;
  ASSERT_EQ(c.monitor->SetDataBasePath(c.monitorPath.c_str()), 1);
  Db db(c.monitorPath);
  const std::string schema = Schema(db);
  const std::vector<Input> inputs = {
      MonitorInput("MONITOR_LOG_ITEM.CheckType and the checkType argument",
                   FIELD(MONITOR_LOG_ITEM, CheckType), "CheckType"),
      MonitorInput("MONITOR_LOG_ITEM.UserName", FIELD(MONITOR_LOG_ITEM, UserName), "UserName"),
      MonitorInput("MONITOR_LOG_ITEM.FileGUID", FIELD(MONITOR_LOG_ITEM, FileGUID), "FileGUID"),
      MonitorInput("MONITOR_LOG_ITEM.FileName", FIELD(MONITOR_LOG_ITEM, FileName), "FileName"),
      MonitorInput("MONITOR_LOG_ITEM.Reserved2", FIELD(MONITOR_LOG_ITEM, Reserved2), "Reserved2"),
      {"GetMonitorLogCount/DeleteUserMonitorLog userName", 0, UserArgumentRoundTrip},
      {"GetMonitorLogCount logTime", 0, ThresholdRoundTrip},
  };
  const int tried = RunTable(c, inputs);
  EXPECT_EQ(Schema(db), schema);
  ExpectFormatsFixed(c);
  printf("hostile input, monitor store: %zu inputs, %d texts tried\n", inputs.size(), tried);
}

// The database path names a file of exactly the name given, also one made of hostile bytes; a
// path of 259 characters fits, one of 260 is refused and the earlier path kept.
TEST(HostileInput, MonitorPathTakesHostileFileNames) {
  Context c;
  const std::string directory = c.host.dir() + "/";
  int tried = 0;
  for (const Hostile& hostile : BaseTexts()) {
    if (hostile.text.find('/') != std::string::npos) continue;  // not a file name
    SCOPED_TRACE(hostile.name);
    const std::string path = directory + hostile.text;
    EXPECT_EQ(c.monitor->SetDataBasePath(path.c_str()), 1);
    MONITOR_LOG_ITEM item = MarkedItem(c);
    EXPECT_EQ(c.monitor->AddMonitorLog(&item), 1);
    EXPECT_TRUE(std::filesystem::exists(path));
    Db db(path);
    EXPECT_EQ(db.Int("SELECT COUNT(*)" + MonitorWhere(item)), 1);
    ++tried;
  }
  ASSERT_LT(directory.size(), 200u);
  const std::string fitting = directory + Pattern(259 - directory.size(), 1);
  EXPECT_EQ(c.monitor->SetDataBasePath(fitting.c_str()), 1);
  EXPECT_TRUE(std::filesystem::exists(fitting));
  const std::string tooLong = fitting + "x";
  EXPECT_EQ(c.monitor->SetDataBasePath(tooLong.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(tooLong));
  MONITOR_LOG_ITEM item = MarkedItem(c);
  EXPECT_EQ(c.monitor->AddMonitorLog(&item), 1);
  Db kept(fitting);
  EXPECT_EQ(kept.Int("SELECT COUNT(*)" + MonitorWhere(item)), 1);
  tried += 2;
  printf("hostile input, monitor path: %d file names tried\n", tried);
}

}  // namespace
