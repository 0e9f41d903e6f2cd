// The monitor-log store's connections run only the store's SQL, as the marking store's do: a
// trigger or a view that another program put into the client's database never gets a function
// with side effects run, whatever functions the process's SQLite offers.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "host.h"
#include "monitor/monitor_log.h"
#include "monitor_support.h"
#include "unit_support.h"

using namespace tierstamp;

using namespace testing_support;

namespace {

int g_effects = 0;

void Effect(sqlite3_context* context, int, sqlite3_value**) {
  ++g_effects;
  sqlite3_result_text(context, "effect", -1, SQLITE_STATIC);
}

// Offers effect() on every connection that the process opens from now on, as an extension of
// the process would: a function with side effects, so not marked innocuous.
int OfferEffect(sqlite3* db, char**, const void*) {
  return sqlite3_create_function(db, "effect", 0, SQLITE_UTF8, nullptr, Effect, nullptr, nullptr);
}

// effect() offered for the life of the object.
class OfferedEffect {
 public:
  OfferedEffect() { sqlite3_auto_extension(Entry()); }
  ~OfferedEffect() { sqlite3_cancel_auto_extension(Entry()); }

 private:
  static void (*Entry())() { return reinterpret_cast<void (*)()>(OfferEffect); }
};

}  // namespace

TEST(MonitorConnection, PlantedTriggersAndViewsRunNoFunctionWithSideEffects) {
  const struct {
    const char* what;
    const char* sql;
  } plantings[] = {
      {"a trigger on each insert",
       "CREATE TRIGGER planted AFTER INSERT ON MonitorLog BEGIN SELECT effect(); END;"},
      {"a trigger on each delete",
       "CREATE TRIGGER planted BEFORE DELETE ON MonitorLog BEGIN SELECT effect(); END;"},
      {"a view in place of the table",
       "ALTER TABLE MonitorLog RENAME TO Kept;"
       " CREATE VIEW MonitorLog AS SELECT * FROM Kept WHERE effect() IS NOT NULL;"},
  };
  OfferedEffect offered;
  for (const auto& planting : plantings) {
    SCOPED_TRACE(planting.what);
    TempDir dir;
    const std::string path = dir.File("monitor.db");
    CMonitorLog monitor;
    ASSERT_EQ(monitor.SetDataBasePath(path.c_str()), 1);
    const MONITOR_LOG_ITEM item = Item("usb", "alice");
    ASSERT_EQ(monitor.AddMonitorLog(&item), 1);
    Db(path).Exec(planting.sql);
    g_effects = 0;
    monitor.AddMonitorLog(&item);
    monitor.GetMonitorLogCount("alice", "usb", "9999");
    monitor.DeleteUserMonitorLog("alice");
    EXPECT_EQ(g_effects, 0);
  }
  TakeUnitDebugOutput();
}
