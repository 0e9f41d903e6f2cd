// How tierstamp meets a store that it cannot fully use: a prepared store that lost its -replay
// file in a folder the user may not write, and a database that another connection keeps locked,
// whose first read waits for the lock and whose later reads then fail at once.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tool_support.h"

namespace {

using namespace tool_testing;
using testing_support::Db;

}  // namespace

#ifndef _WIN32
// A prepared store without its -replay file, in a folder that the user may not write: a replay
// cannot take its lock there. status warns of it and log replay names it as its cause; both
// make nothing in the folder.
TEST(ToolStoreAccess, AMissingReplayFileOfAPreparedStoreIsNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "other users need root";
  ToolDir tool;
  ASSERT_EQ(chmod(tool.path().c_str(), 0755), 0);
  ASSERT_EQ(tool.Run({"prepare", "--group", "users"}).exit, 0);
  ASSERT_EQ(remove((tool.DatabasePath() + "-replay").c_str()), 0);
  tool.RunAsOtherUser(std::to_string(getgrnam("users")->gr_gid));
  const std::string cause = "permission denied: " + tool.path() + " (the store cannot make " +
                            tool.DatabasePath() +
                            "-replay there; `tierstamp prepare` prepares a store for such a "
                            "folder)";

  const Result status = tool.Run({"status"});
  EXPECT_EQ(status.exit, 0) << status.err;
  EXPECT_TRUE(Has(status.out, "warning: " + cause + "\n")) << status.out;

  // A replay takes its lock only when an entry is parked.
  ASSERT_EQ(tool.Run({"log", "write", "--no-upload", R"({"UserID":1})"}).exit, 0);
  const Result replay = tool.Run({"log", "replay"});
  EXPECT_NE(replay.exit, 0) << replay.out;
  EXPECT_TRUE(Has(replay.err, "; cause: " + cause + "\n")) << replay.err;
  EXPECT_FALSE(Exists(tool.DatabasePath() + "-replay"));
}
#endif

// A database that another connection keeps locked: the command's first read waits for the lock
// (2 s), and its later reads, which would meet the same lock, fail at once instead of waiting as
// long again. Each command says that the database is locked within 3.75 s (process start under
// Wine included), under the 4 s of a second wait.
TEST(ToolStoreAccess, ALockedDatabaseIsWaitedForOncePerCommand) {
  ToolDir tool;
  ASSERT_EQ(tool.Run({"kv", "set", "k", "v"}).exit, 0);
  const std::vector<std::vector<std::string>> reads = {
      {"status"}, {"check"}, {"kv", "list"}, {"log", "list"}};
  Db holder(tool.DatabasePath());
  holder.Exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;");
  for (const std::vector<std::string>& read : reads) {
    const auto start = std::chrono::steady_clock::now();
    const Result result = tool.Run(read);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.exit, 6) << read[0] << "\n" << result.err;
    EXPECT_TRUE(Has(result.err, "the database is locked by another process\n"))
        << read[0] << "\n" << result.err;
    EXPECT_GE(seconds, 1.9) << read[0];
    EXPECT_LT(seconds, 3.75) << read[0];
  }
}
