// The computer ID that each send carries is the INI file's as it is at that send: a value
// rewritten between two sends (at once, with the same length) is in the second, and a file
// removed and put back gives the empty text and then its new value.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "audit_support.h"
#include "host.h"

using namespace testing_support;

namespace {

std::string Ini(const std::string& computerId) {
  return "[SYSTEM]\nComputerID=" + computerId + "\n";
}

}  // namespace

TEST(WriteTierstampLog, EachSendCarriesTheComputerIdOfTheIniFileAsItIsThen) {
  Host host;
  ITierstampLocalData* store = host.CreateStore();
  const std::string ini = host.SystemDir() + "/KeystoneClient.ini";
  int sends = 0;
  auto sent = [&] {
    TIERSTAMP_LOG entry = SampleLogEntry();
    EXPECT_EQ(store->WriteTierstampLog(&entry, 1), 0);
    EXPECT_EQ(host.courier().UploadCount(), ++sends);
    return MemberValue(host.courier().UploadText(sends - 1), "ComputerID");
  };
  WriteFile(ini, Ini("PC-0041"));
  EXPECT_EQ(sent(), "\"PC-0041\"");
  WriteFile(ini, Ini("PC-0042"));
  EXPECT_EQ(sent(), "\"PC-0042\"") << "rewritten";
  std::filesystem::remove(FsPath(ini));
  EXPECT_EQ(sent(), "\"\"") << "removed";
  WriteFile(ini, Ini("PC-0044"));
  EXPECT_EQ(sent(), "\"PC-0044\"") << "put back";
  host.ReleaseStore(store);
}
