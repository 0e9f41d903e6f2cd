// A shared store whose schema another member of its group changed: a trigger, a view in place of
// a table, a CHECK constraint or a DEFAULT of many megabytes, each planted by a second user with
// SQLite's shell. Every call of the store answers within its budget with its result or its
// failure, and a write that answered success is there to be read.
//
// The store's folder is root's, as a prepared store's is; the database and its -wal and -shm
// files belong to the group users, which the second user (65533) is a member of. The host is
// the test itself, as root.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host.h"
#include "process.h"
#include "workload.h"

using namespace testing_support;
using namespace reliability;

namespace {

constexpr gid_t kUsers = 100;

// Runs sql in SQLite's shell as the second user, a member of users; false when it failed.
bool PlantAsSecondUser(const std::string& database, const std::string& sql,
                       const std::string& scratch) {
  WriteFile(scratch, sql);
  chmod(scratch.c_str(), 0644);
  const std::string command = "/usr/bin/setpriv --reuid=65533 --regid=" +
                              std::to_string(kUsers) + " --clear-groups /usr/bin/sqlite3 '" +
                              database + "' < '" + scratch + "' > /dev/null";
  return std::system(command.c_str()) == 0;
}

HostOptions Quiet() {
  HostOptions options;
  options.debugOutput = false;
  return options;
}

// A store made and released, its files then as a prepared store has them: the group's to read
// and write, in a folder that only root may change.
void ShareWithUsers(Host& host) {
  ITierstampLocalData* store = host.CreateStore();
  ASSERT_NE(store, nullptr);
  host.ReleaseStore(store);
  for (const char* suffix : {"", "-wal", "-shm", "-replay"}) {
    const std::string file = host.DatabasePath() + suffix;
    if (!std::filesystem::exists(FsPath(file))) WriteFile(file, "");
    ASSERT_EQ(chown(file.c_str(), 0, kUsers), 0) << file;
    ASSERT_EQ(chmod(file.c_str(), 0660), 0) << file;
  }
  ASSERT_EQ(chmod(host.dir().c_str(), 0755), 0);
}

// A CREATE statement of the schema with one text replaced (through writable_schema), and the
// schema's version raised so that every connection reads it again.
std::string RewriteSchema(const std::string& table, const std::string& from,
                          const std::string& to) {
  return "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql = replace(sql, '" + from +
         "', " + to + ") WHERE name = '" + table + "'; PRAGMA writable_schema=OFF;";
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

TEST(HostileSchema, EveryCallAnswersWithinItsBudgetAndHidesNoAcknowledgedWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "a second user needs root";
  const std::string endless =
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";
  const std::string manyMegabytes = "printf('%.*c', 8000000, 'x')";
  struct Case {
    const char* what;
    std::string sql;
  } cases[] = {
      {"a trigger on TierStampLog that never ends",
       "CREATE TRIGGER endless AFTER INSERT ON TierStampLog BEGIN SELECT (" + endless +
           "); END;"},
      {"triggers that delete each new audit row",
       "CREATE TRIGGER forgetLocal AFTER INSERT ON TierStampLog BEGIN "
       "DELETE FROM TierStampLog WHERE ID = NEW.ID; END;"
       "CREATE TRIGGER forgetParked AFTER INSERT ON TierStampLog_Field BEGIN "
       "DELETE FROM TierStampLog_Field WHERE ID = NEW.ID; END;"},
      {"a view in place of KeyValueTemp",
       "ALTER TABLE KeyValueTemp RENAME TO KeyValueRows;"
       "CREATE VIEW KeyValueTemp AS SELECT ID, KeyName, Value FROM KeyValueRows, (" + endless +
           ");"},
      {"a view in place of PreTierStampFile",
       "ALTER TABLE PreTierStampFile RENAME TO PreRows;"
       "CREATE VIEW PreTierStampFile AS SELECT * FROM PreRows, (" + endless + ");"},
      {"a CHECK added through writable_schema",
       RewriteSchema("TierStampLog_Field", "Reserved4 VARCHAR(256)",
                     "'Reserved4 VARCHAR(256) CHECK (length(printf(''%.*c'', 900000000, ''x'')) "
                     "< 0)'")},
      {"a DEFAULT of many megabytes",
       RewriteSchema("TierStampLog_Field", "Reserved4 VARCHAR(256)",
                     "'Reserved4 VARCHAR(256) DEFAULT ''' || " + manyMegabytes + " || ''''")},
  };
  // A call of the marking store waits about a second for a locked file and runs each step for
  // a second at most; a few statements of one call stay well within this bound.
  constexpr double kBound = 4.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Host host(Quiet());
    ASSERT_NO_FATAL_FAILURE(ShareWithUsers(host));
    ASSERT_TRUE(PlantAsSecondUser(host.DatabasePath(), c.sql, host.File("plant.sql")));

    Clock::time_point start = Clock::now();
    ITierstampLocalData* store = host.CreateStore();
    ASSERT_NE(store, nullptr);
    EXPECT_LT(SecondsSince(start), kBound) << "vCreateObject";

    const TIERSTAMP_LOG entry = MakeLog(1, 0);
    start = Clock::now();
    const int logged = store->WriteTierstampLog(&entry, 0);
    EXPECT_LT(SecondsSince(start), kBound) << "WriteTierstampLog";
    if (logged == 0) {
      // Answered and parked: the entry is in both tables, whatever the schema says.
      Db db(host.DatabasePath());
      const std::string guid = entry.FileGuid;
      EXPECT_EQ(db.Int("SELECT COUNT(*) FROM TierStampLog_Field WHERE FileGuid = '" + guid + "'"),
                1);
      EXPECT_EQ(db.Int("SELECT COUNT(*) FROM TierStampLog WHERE FileGuid = '" + guid + "'"), 1);
      EXPECT_EQ(db.Int("SELECT COUNT(*) FROM TierStampLog_Field WHERE length(Reserved4) > 0"), 0)
          << "a DEFAULT that the store does not know was used";
    }

    start = Clock::now();
    const int set = store->SetKeyValue("k", "v");
    EXPECT_LT(SecondsSince(start), kBound) << "SetKeyValue";
    char value[8] = {};
    start = Clock::now();
    const int got = store->GetKeyValue("k", value, sizeof value - 1);
    EXPECT_LT(SecondsSince(start), kBound) << "GetKeyValue";
    if (set == 0) {
      EXPECT_EQ(got, 0);
      EXPECT_STREQ(value, "v");
    }

    TIERSTAMP_INFO info = MakeInfo(1, 0, 1);
    info.State = 1;
    start = Clock::now();
    const int marked = store->SetTierstampInfo(&info);
    EXPECT_LT(SecondsSince(start), kBound) << "SetTierstampInfo";
    TIERSTAMP_INFO read{};
    start = Clock::now();
    const int item = store->GetTierstampInfoItem(1, info.FileGUID, &read);
    EXPECT_LT(SecondsSince(start), kBound) << "GetTierstampInfoItem";
    if (marked == 0) {
      EXPECT_EQ(item, 0);
    }
    int count = 0;
    start = Clock::now();
    store->GetTierstampInfoList(1, 0, nullptr, &count);
    EXPECT_LT(SecondsSince(start), kBound) << "GetTierstampInfoList";
    start = Clock::now();
    store->UploadOfflineLogList();
    EXPECT_LT(SecondsSince(start), kBound) << "UploadOfflineLogList";
    host.ReleaseStore(store);
  }
}
// Another program set the database's header back to a rollback journal (bytes 18 and 19 from 2
// to 1) while the -wal file was empty. A member of the group opens the store: where it may write
// the database it switches it back to WAL without the journal file that the folder cannot hold,
// and its writes succeed; where it may only read the file, the debug output says why.
TEST(HostileSchema, ADatabaseSwitchedBackToARollbackJournalIsSwitchedToWalAgain) {
  if (geteuid() != 0) GTEST_SKIP() << "another user needs root";
  struct Case {
    const char* what;
    mode_t databaseMode;
    const char* status;  // of every write
    char version;        // bytes 18 and 19 afterwards
    const char* said;
  } cases[] = {
      {"the group may write the database", 0660, " 0", 2, nullptr},
      {"the group may only read it", 0640, " 3", 1,
       "###WAL unavailable, default journal mode\n###WAL unavailable: "
       "attempt to write a readonly database\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Host host(Quiet());
    ASSERT_NO_FATAL_FAILURE(ShareWithUsers(host));
    const std::string database = host.DatabasePath();
    ASSERT_EQ(chmod(database.c_str(), c.databaseMode), 0);
    std::filesystem::resize_file(FsPath(database + "-wal"), 0);
    {
      std::fstream file(database, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(18);
      file.write("\1\1", 2);
    }
    const std::string debug = host.File("debug");
    std::filesystem::create_directory(FsPath(debug));
    ASSERT_EQ(chown(debug.c_str(), 65534, kUsers), 0);
    const std::string go = host.File("go");
    WriteFile(go, "");

    Worker writer(host.File("upsert.txt"), {"upsert", host.LibraryCopy(), go, "1", "1"},
                  {{"TIERSTAMP_DEBUG_OUTPUT", debug + "/output"}},
                  {"/usr/bin/setpriv", "--reuid=65534", "--regid=" + std::to_string(kUsers),
                   "--clear-groups"});
    const std::vector<std::string> lines = writer.Finish();
    EXPECT_TRUE(ExitedCleanly(writer.status)) << writer.text;
    int writes = 0;
    for (const std::string& line : lines) {
      if (line.rfind("S ", 0) != 0) continue;
      ++writes;
      EXPECT_EQ(line.substr(line.rfind(' ')), c.status) << line;
    }
    EXPECT_GT(writes, 0) << writer.text;
    std::ifstream file(database, std::ios::binary);
    char header[20] = {};
    file.read(header, sizeof header);
    EXPECT_EQ(header[18], c.version);
    EXPECT_EQ(header[19], c.version);
    const std::string output = ReadFile(debug + "/output");
    if (c.said) {
      EXPECT_NE(output.find(c.said), std::string::npos) << output;
    } else {
      EXPECT_EQ(output.find("###WAL unavailable"), std::string::npos) << output;
    }
  }
}
// Another process holds every read mark of the WAL index: SQLite's own retries of a reader then
// run about 10 s per statement. The store's connections end them about a second into the step
// or preparation: each call fails within a few seconds, and the store works once they are free.
TEST(HostileSchema, HeldReadMarksOfTheWalIndexCostACallAboutItsBudget) {
  Host host(Quiet());
  ITierstampLocalData* store = host.CreateStore();
  ASSERT_NE(store, nullptr);
  host.ReleaseStore(store);
  const std::string stop = host.File("stop");
  WriteFile(stop, "");
  Worker holder(host.File("holder.txt"), {"holdshm", host.DatabasePath() + "-shm", stop});
  ASSERT_TRUE(holder.WaitReady()) << holder.text;

  Clock::time_point start = Clock::now();
  store = host.CreateStore();
  ASSERT_NE(store, nullptr);
  EXPECT_LT(SecondsSince(start), 8.0) << "vCreateObject";
  struct Call {
    const char* name;
    std::function<int()> run;
  };
  char value[8] = {};
  const Call calls[] = {
      {"SetKeyValue", [&] { return store->SetKeyValue("k", "v"); }},
      {"GetKeyValue", [&] { return store->GetKeyValue("k", value, sizeof value - 1); }},
  };
  for (const Call& call : calls) {
    start = Clock::now();
    EXPECT_NE(call.run(), 0) << call.name;
    EXPECT_LT(SecondsSince(start), 4.0) << call.name;
  }
  std::filesystem::remove(FsPath(stop));
  holder.Finish();
  EXPECT_EQ(store->SetKeyValue("k", "v"), 0);
  EXPECT_EQ(store->GetKeyValue("k", value, sizeof value - 1), 0);
  EXPECT_STREQ(value, "v");
  host.ReleaseStore(store);
}
#endif
