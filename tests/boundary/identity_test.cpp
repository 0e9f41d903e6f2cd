// The computer ID that each send carries is the INI file's as it is at that send, however the file
// changed since the send before: rewritten at once with a value of the same length, and once it
// had settled (two seconds without a change) and been sent, rewritten in place, rewritten with its
// modification time put back, replaced by another file of the same size and time, removed, put
// back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "audit_support.h"
#include "host.h"

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

std::string Ini(const std::string& computerId) {
  return "[SYSTEM]\nComputerID=" + computerId + "\n";
}

}  // namespace

TEST(WriteTierstampLog, EachSendCarriesTheComputerIdOfTheIniFileAsItIsThen) {
  Host host;
  ITierstampLocalData* store = host.CreateStore();
  const std::string ini = host.SystemDir() + "/KeystoneClient.ini";
  const std::string other = host.SystemDir() + "/KeystoneClient.new";
  int sends = 0;
  auto sent = [&] {
    TIERSTAMP_LOG entry = SampleLogEntry();
    EXPECT_EQ(store->WriteTierstampLog(&entry, 1), 0);
    EXPECT_EQ(host.courier().UploadCount(), ++sends);
    return MemberValue(host.courier().UploadText(sends - 1), "ComputerID");
  };
  struct Case {
    const char* what;
    void (*change)(const std::string& ini, const std::string& other);
  } cases[] = {
      {"rewritten in place, same length",
       [](const std::string& ini, const std::string&) { WriteFile(ini, Ini("PC-0043")); }},
      {"rewritten with its modification time put back",
       [](const std::string& ini, const std::string&) {
         const fs::file_time_type before = fs::last_write_time(FsPath(ini));
         WriteFile(ini, Ini("PC-0043"));
         fs::last_write_time(FsPath(ini), before);
       }},
      {"replaced by a file of the same size and time",
       [](const std::string& ini, const std::string& other) {
         WriteFile(other, Ini("PC-0043"));
         fs::last_write_time(FsPath(other), fs::last_write_time(FsPath(ini)));
         fs::rename(FsPath(other), FsPath(ini));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(ini, Ini("PC-0041"));
    EXPECT_EQ(sent(), "\"PC-0041\"");
    WriteFile(ini, Ini("PC-0042"));
    EXPECT_EQ(sent(), "\"PC-0042\"") << "rewritten at once, same length";
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(sent(), "\"PC-0042\"") << "settled";
    EXPECT_EQ(sent(), "\"PC-0042\"") << "settled, sent again";
    c.change(ini, other);
    EXPECT_EQ(sent(), "\"PC-0043\"");
  }
  fs::remove(FsPath(ini));
  EXPECT_EQ(sent(), "\"\"") << "removed";
  WriteFile(ini, Ini("PC-0044"));
  EXPECT_EQ(sent(), "\"PC-0044\"") << "put back";
  host.ReleaseStore(store);
}
