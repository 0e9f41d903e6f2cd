// The deletion of one parked audit entry, which the replay makes for each entry delivered; the
// exported boundary reaches it only through a whole replay.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/status.h"
#include "host.h"
#include "marking/marking_store.h"
#include "marking/parked_entries.h"
#include "unit_support.h"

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
