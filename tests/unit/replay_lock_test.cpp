// The replay lock's file is opened as itself: a link that another user put in its place is never
// followed, so the store neither creates nor locks a file of the caller's through it, and the
// refusal says which step failed and why.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "host.h"
#include "platform/platform.h"

using namespace tierstamp;

using namespace testing_support;

TEST(ReplayLock, ALinkInPlaceOfTheLockFileIsRefused) {
  struct Case {
    const char* what;
    bool targetExists;
  } cases[] = {{"a link to a file of the caller's", true},
               {"a link to a file that does not exist yet", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string database = dir.File("store.db");
    const std::string target = dir.File("target");
    if (c.targetExists) WriteFile(target, "the caller's");
    std::error_code error;
    std::filesystem::create_symlink(FsPath(target), FsPath(database + "-replay"), error);
    if (error) GTEST_SKIP() << "this system makes no symbolic link here: " << error.message();
    platform::SystemError why;
    platform::ReplayLockFile* lock =
        platform::kSystemServices.OpenReplayLock(database.c_str(), &why);
    EXPECT_EQ(lock, nullptr);
    EXPECT_EQ(std::string(why.text).rfind("open: ", 0), 0u) << why.text;
    EXPECT_GT(strlen(why.text), strlen("open: ")) << why.text;
    platform::kSystemServices.CloseReplayLock(lock);
    EXPECT_EQ(std::filesystem::exists(FsPath(target)), c.targetExists);
    if (c.targetExists) {
      EXPECT_EQ(ReadFile(target), "the caller's");
    }
  }
  // A plain file is the lock.
  TempDir dir;
  const std::string database = dir.File("store.db");
  platform::SystemError error;
  platform::ReplayLockFile* lock =
      platform::kSystemServices.OpenReplayLock(database.c_str(), &error);
  ASSERT_NE(lock, nullptr) << error.text;
  EXPECT_EQ(platform::kSystemServices.TryReplayLock(lock, &error), platform::kReplayLockHeld);
  platform::kSystemServices.CloseReplayLock(lock);
}
