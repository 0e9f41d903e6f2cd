// The deletion of one parked audit entry, which the replay makes for each entry delivered; the
// exported boundary reaches it only through a whole replay. And the replay's answer when the
// platform cannot give it the replay lock, which a real system gives only in rare conditions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/status.h"
#include "host.h"
#include "marking/marking_store.h"
#include "marking/parked_entries.h"
#include "platform/platform.h"
#include "services.h"
#include "unit_support.h"

using namespace tierstamp;

using namespace testing_support;

TEST(DeleteParkedEntry, DeletesTheGivenRowOnly) {
  TempDir dir;
  const std::string path = dir.File("local.db");
  CTierstampLocalData store(path.c_str(), NoAuditSource());
  Db db(path);
  db.Exec("INSERT INTO TierStampLog_Field(ID,FileSec,SecType,TierstampState,Type,Result) "
          "VALUES(1,0,0,0,0,0),(2,0,0,0,0,0),(3,0,0,0,0,0);");
  struct Case {
    const char* what;
    int id;
    int64_t left;
  } cases[] = {
      {"row not there", 7, 3},
      {"first row", 1, 2},
      {"last row", 3, 1},
      {"row deleted before", 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeleteParkedEntry(store.DatabaseForTests(), c.id), kOk) << c.what;
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM TierStampLog_Field;"), c.left) << c.what;
  }
  EXPECT_EQ(db.Int("SELECT ID FROM TierStampLog_Field;"), 2);
}

TEST(DeleteParkedEntry, ClosedDatabaseAnswersTwo) {
  TempDir dir;
  // A directory cannot be opened as a database.
  CTierstampLocalData store(dir.path().c_str(), NoAuditSource());
  ASSERT_FALSE(store.DatabaseForTests().Ready());
  EXPECT_EQ(DeleteParkedEntry(store.DatabaseForTests(), 1), kNotOpen);
}

namespace {

// Stand-ins for the lock services of the platform's table: the lock file cannot be opened, or
// its lock cannot be taken, each with a reason that the system could have given.
platform::ReplayLockFile* OpenFails(const char*, platform::SystemError* error) {
  error->code = 13;
  snprintf(error->text, sizeof error->text, "open: Permission denied");
  return nullptr;
}

platform::ReplayLockResult LockFails(platform::ReplayLockFile*, platform::SystemError* error) {
  error->code = 5;
  snprintf(error->text, sizeof error->text, "flock: Input/output error");
  return platform::kReplayLockFailed;
}

}  // namespace

// A replay that cannot have the lock sends nothing, answers 3 and says on the logger why, in the
// reason that the platform's service gave, whichever of the open and the lock failed.
TEST(ReplayLockUnavailable, TheLoggerMessageGivesThePlatformsReason) {
  struct Case {
    const char* what;
    bool openFails;  // else the lock fails
    const char* message;
  } cases[] = {
      {"open", true, "###replay lock unavailable: open: Permission denied\n"},
      {"lock", false, "###replay lock unavailable: flock: Input/output error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.File("local.db");
    CTierstampLocalData store(path.c_str(), NoAuditSource());
    Db db(path);
    db.Exec("INSERT INTO TierStampLog_Field(ID,FileSec,SecType,TierstampState,Type,Result) "
            "VALUES(1,0,0,0,0,0);");
    ScribeControl scribe;
    scribe.Reset();
    ScopedService open(&platform::Services::OpenReplayLock,
                       c.openFails ? &OpenFails : platform::kSystemServices.OpenReplayLock);
    ScopedService lock(&platform::Services::TryReplayLock,
                       c.openFails ? platform::kSystemServices.TryReplayLock : &LockFails);
    RecordedSleeps sleeps;
    EXPECT_EQ(store.UploadOfflineLogList(), 3);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM TierStampLog_Field;"), 1);
    const std::vector<std::string> said = scribe.Take();
    EXPECT_EQ(std::count(said.begin(), said.end(), std::string(c.message)), 1);
    EXPECT_EQ(sleeps.total(), 0u);  // a failure is not waited out
  }
}
