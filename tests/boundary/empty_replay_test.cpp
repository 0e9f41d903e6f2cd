// A replay with nothing parked takes no replay lock: it answers 0 with its message and leaves no
// lock file beside the database; the first replay with an entry parked takes it and sends it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host.h"

using namespace testing_support;

TEST(UploadOfflineLogList, WithNothingParkedTakesNoReplayLock) {
  Host host;
  ITierstampLocalData* store = host.CreateStore();
  const std::string lockFile = host.DatabasePath() + "-replay";
  for (int replay = 0; replay < 2; ++replay) {
    SCOPED_TRACE(replay);
    host.scribe().Reset();
    EXPECT_EQ(store->UploadOfflineLogList(), 0);
    EXPECT_EQ(host.courier().UploadCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(FsPath(lockFile)));
    bool said = false;
    for (const LogMessage& m : host.scribe().Messages())
      said = said || m.text == "没有离线日志需要上传\n";
    EXPECT_TRUE(said);
  }
  {
    Db db(host.DatabasePath());
    db.Exec("INSERT INTO TierStampLog_Field(UserID,FileSec,SecType,TierstampState,Type,Result) "
            "VALUES(7,0,0,0,0,0);");
  }
  EXPECT_EQ(store->UploadOfflineLogList(), 0);
  EXPECT_EQ(host.courier().UploadCount(), 1);
  EXPECT_TRUE(std::filesystem::exists(FsPath(lockFile)));
  host.ReleaseStore(store);
}
