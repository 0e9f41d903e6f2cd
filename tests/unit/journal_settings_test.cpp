// The journal settings of a store, read on the store's own connection: WAL with synchronous FULL,
// or the default mode with synchronous EXTRA where WAL cannot be used, whatever defaults the
// process's SQLite gives a new connection; the switch to WAL waits for a file that another
// connection holds, and a step of the setup that a held file kept out is taken up at the next
// calls.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "host.h"
#include "marking/marking_store.h"
#include "services.h"
#include "unit_support.h"

using namespace tierstamp;

using namespace testing_support;

namespace {

// Gives every connection opened while it lives other defaults than SQLite's own: no syncs at all
// and the rollback journal, as a host or a build of SQLite might.
class OtherConnectionDefaults {
 public:
  OtherConnectionDefaults() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Apply)); }
  ~OtherConnectionDefaults() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Apply)); }
  OtherConnectionDefaults(const OtherConnectionDefaults&) = delete;
  OtherConnectionDefaults& operator=(const OtherConnectionDefaults&) = delete;

 private:
  static int Apply(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_exec(db, "PRAGMA synchronous=OFF; PRAGMA journal_mode=DELETE;", nullptr, nullptr,
                 nullptr);
    // The mode cannot change while another connection has the file in WAL; the open must not
    // fail for that: a statement that succeeds clears the connection's error.
    sqlite3_exec(db, "SELECT 1;", nullptr, nullptr, nullptr);
    return SQLITE_OK;
  }
};

std::string Pragma(sqlite3* db, const char* name) {
  sqlite3_stmt* stmt = nullptr;
  std::string value = "(none)";
  if (sqlite3_prepare_v2(db, (std::string("PRAGMA ") + name).c_str(), -1, &stmt, nullptr) ==
          SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  else
    value = std::string("(") + sqlite3_errmsg(db) + ")";
  sqlite3_finalize(stmt);
  return value;
}

struct JournalCase {
  const char* name;
  bool sharedMemory;      // false: a file system without it, where WAL cannot be used
  const char* mode;       // journal_mode on the store's connection
  const char* synchronous;  // 2 FULL, 3 EXTRA
};

void PrintTo(const JournalCase& c, std::ostream* out) { *out << c.name; }

const JournalCase kJournalCases[] = {
    {"Wal", true, "wal", "2"},
    {"DefaultModeWithoutSharedMemory", false, "delete", "3"},
};

class StoreJournal : public testing::TestWithParam<JournalCase> {};

}  // namespace

TEST_P(StoreJournal, TheStoresConnectionHasItsOwnSettingsWhateverTheDefaults) {
  const JournalCase& c = GetParam();
  TempDir dir;
  OtherConnectionDefaults defaults;
  std::unique_ptr<WithoutSharedMemory> noSharedMemory;
  if (!c.sharedMemory) noSharedMemory = std::make_unique<WithoutSharedMemory>();
  CTierstampLocalData store(dir.File("store.db").c_str(), NoAuditSource());
  ASSERT_TRUE(store.DatabaseForTests().Ready());
  EXPECT_EQ(store.SetKeyValue("k", "v"), 0);
  sqlite3* db = store.DatabaseForTests().db();
  EXPECT_EQ(Pragma(db, "journal_mode"), c.mode);
  EXPECT_EQ(Pragma(db, "synchronous"), c.synchronous);
  // A second store on the same file, opened when the first has set the file's mode.
  CTierstampLocalData second(dir.File("store.db").c_str(), NoAuditSource());
  EXPECT_EQ(Pragma(second.DatabaseForTests().db(), "journal_mode"), c.mode);
  EXPECT_EQ(Pragma(second.DatabaseForTests().db(), "synchronous"), c.synchronous);
  TakeUnitDebugOutput();
}

INSTANTIATE_TEST_SUITE_P(Modes, StoreJournal, testing::ValuesIn(kJournalCases),
                         [](const testing::TestParamInfo<JournalCase>& info) {
                           return std::string(info.param.name);
                         });

// A database in the default mode that another connection holds for about 300 ms while the store
// opens, with its reserved lock (a write not yet committed) or its exclusive lock (a commit under
// way): the switch to WAL waits for it, as a write does, and succeeds.
namespace {

struct HoldCase {
  const char* name;
  const char* begin;
};

void PrintTo(const HoldCase& c, std::ostream* out) { *out << c.name; }
std::string HoldName(const testing::TestParamInfo<HoldCase>& info) { return info.param.name; }

const HoldCase kHoldCases[] = {
    {"Reserved", "BEGIN IMMEDIATE;"},
    {"Exclusive", "BEGIN EXCLUSIVE;"},
};

class StoreJournalSwitch : public testing::TestWithParam<HoldCase> {};

}  // namespace

TEST_P(StoreJournalSwitch, TheSwitchToWalWaitsForAConnectionThatHoldsTheFile) {
  TempDir dir;
  const std::string path = dir.File("store.db");
  Db holder(path);
  holder.Exec(std::string("PRAGMA journal_mode=DELETE; CREATE TABLE Earlier(x);") +
              GetParam().begin + "INSERT INTO Earlier VALUES(1);");
  std::thread release([&holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The commit waits out the shared lock that one of the store's tries may hold just then.
    sqlite3_busy_timeout(holder.handle(), 5000);
    holder.Exec("COMMIT");
  });
  CTierstampLocalData store(path.c_str(), NoAuditSource());
  release.join();
  ASSERT_TRUE(store.DatabaseForTests().Ready());
  EXPECT_EQ(Pragma(store.DatabaseForTests().db(), "journal_mode"), "wal");
  EXPECT_EQ(Pragma(store.DatabaseForTests().db(), "synchronous"), "2");
  EXPECT_EQ(store.SetKeyValue("k", "v"), 0);
  EXPECT_EQ(TakeUnitDebugOutput().find("###WAL unavailable"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Holds, StoreJournalSwitch, testing::ValuesIn(kHoldCases), HoldName);

// The store's connection is hardened for a database that other users may write, and keeps the
// write-ahead log's files when it closes, the log emptied.
TEST(StoreConnection, IsHardenedAndKeepsTheLogFiles) {
  TempDir dir;
  const std::string path = dir.File("store.db");
  {
    CTierstampLocalData store(path.c_str(), NoAuditSource());
    ASSERT_TRUE(store.DatabaseForTests().Ready());
    sqlite3* db = store.DatabaseForTests().db();
    const struct {
      const char* name;
      int option;
      int expected;
    } settings[] = {
        {"DEFENSIVE", SQLITE_DBCONFIG_DEFENSIVE, 1},
        {"TRUSTED_SCHEMA", SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        {"ENABLE_TRIGGER", SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
        {"ENABLE_VIEW", SQLITE_DBCONFIG_ENABLE_VIEW, 0},
        {"DQS_DML", SQLITE_DBCONFIG_DQS_DML, 0},
        {"DQS_DDL", SQLITE_DBCONFIG_DQS_DDL, 0},
        {"ENABLE_LOAD_EXTENSION", SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
    };
    for (const auto& setting : settings) {
      int value = -1;
      ASSERT_EQ(sqlite3_db_config(db, setting.option, -1, &value), SQLITE_OK) << setting.name;
      EXPECT_EQ(value, setting.expected) << setting.name;
    }
    int persist = -1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    EXPECT_EQ(persist, 1);
    EXPECT_EQ(Pragma(db, "journal_size_limit"), "1048576");
    // A double-quoted word is a name, never a text.
    EXPECT_NE(sqlite3_exec(db, "SELECT \"text\";", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(store.SetKeyValue("k", "v"), 0);
  }
  EXPECT_TRUE(std::filesystem::exists(path + "-wal"));
  EXPECT_EQ(std::filesystem::file_size(path + "-wal"), 0u);
  EXPECT_TRUE(std::filesystem::exists(path + "-shm"));
}

// A file held past the wait of the store's setup, by an exclusive lock on a database in the
// default mode (the switch to WAL waits) or by a writer of a WAL database without the store's
// tables (their creation waits): the store opens with that step left, says once on the debug
// output that the step waits for the held file (nothing of WAL being unavailable), and takes the
// step up at each call, once, until the file is free; from then on it is in WAL with its tables
// and its setup is done.
namespace {

// The one line of a setup step that met a held file.
std::string Deferred(const char* step) {
  return std::string("###setup deferred: ") + step +
         " waited for the database file, which another connection holds (database is locked); "
         "it is tried again at the next call\n";
}

struct HeldSetupCase {
  const char* name;
  const char* prepare;  // the file before the store opens it
  const char* hold;     // what the other connection holds it with
  std::string created;  // the debug output of the store's creation
};

void PrintTo(const HeldSetupCase& c, std::ostream* out) { *out << c.name; }
std::string HeldSetupName(const testing::TestParamInfo<HeldSetupCase>& info) {
  return info.param.name;
}

const HeldSetupCase kHeldSetupCases[] = {
    {"SwitchToWal", "PRAGMA journal_mode=DELETE; CREATE TABLE Earlier(x);", "BEGIN EXCLUSIVE;",
     Deferred("the switch to WAL")},
    {"Tables", "PRAGMA journal_mode=WAL; CREATE TABLE Earlier(x);",
     "BEGIN IMMEDIATE; INSERT INTO Earlier VALUES(1);",
     "###CreateTierstampTable in\n###创建PreTierStampFile失败###CreateTierstampTable out" +
         Deferred("the creation of the tables")},
};

class HeldSetup : public testing::TestWithParam<HeldSetupCase> {};

}  // namespace

TEST_P(HeldSetup, AStepThatMetAHeldFileIsTakenUpAtTheNextCalls) {
  const HeldSetupCase& c = GetParam();
  RecordedSleeps sleeps;  // the waits pass at once, on the test's clock
  TempDir dir;
  const std::string path = dir.File("store.db");
  Db holder(path);
  holder.Exec(std::string(c.prepare) + c.hold);
  TakeUnitDebugOutput();
  CTierstampLocalData store(path.c_str(), NoAuditSource());
  MarkingConnection& connection = store.DatabaseForTests();
  EXPECT_EQ(sleeps.total(), 1000u);  // one step's wait, then the setup ends
  EXPECT_EQ(TakeUnitDebugOutput(), c.created);

  // Still held: the call takes the step up once, with its wait, then goes on as it would.
  EXPECT_EQ(store.SetKeyValue("k", "held"), 3);
  EXPECT_EQ(sleeps.total(), 3000u);  // the step's wait and the write's own
  EXPECT_EQ(TakeUnitDebugOutput().find("###setup deferred"), std::string::npos);  // said once

  holder.Exec("COMMIT;");
  EXPECT_EQ(store.SetKeyValue("k", "free"), 0);
  EXPECT_EQ(TakeUnitDebugOutput(), "###CreateTierstampTable in\n###CreateTierstampTable out");
  EXPECT_EQ(Pragma(connection.db(), "journal_mode"), "wal");
  EXPECT_EQ(Pragma(connection.db(), "synchronous"), "2");
  char value[8] = {};
  EXPECT_EQ(store.GetKeyValue("k", value, sizeof value), 0);
  EXPECT_STREQ(value, "free");
  EXPECT_EQ(TakeUnitDebugOutput(), "");  // the setup is done
  EXPECT_EQ(sleeps.total(), 3000u);
}

INSTANTIATE_TEST_SUITE_P(Steps, HeldSetup, testing::ValuesIn(kHeldSetupCases), HeldSetupName);
