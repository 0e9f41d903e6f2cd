// The computer ID that each send carries is the INI file's as it is at that send, however the file
// changed since the send before: rewritten at once with a value of the same length, rewritten
// after it had settled, replaced by another file with the same size and time, removed, put back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "audit_support.h"
#include "host.h"

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

// A modification time an hour back: the file counts as settled, so its stamp vouches for it.
void Backdate(const std::string& path, fs::file_time_type when) {
  fs::last_write_time(FsPath(path), when);
}

}  // namespace

TEST(WriteTierstampLog, EachSendCarriesTheComputerIdOfTheIniFileAsItIsThen) {
  Host host;
  ITierstampLocalData* store = host.CreateStore();
  const std::string ini = host.SystemDir() + "/KeystoneClient.ini";
  const std::string other = host.SystemDir() + "/KeystoneClient.new";
  const fs::file_time_type past = fs::file_time_type::clock::now() - std::chrono::hours(1);
  struct Step {
    const char* what;
    void (*change)(const std::string& ini, const std::string& other, fs::file_time_type past);
    const char* sent;
  } steps[] = {
      {"as written by the host", [](auto&, auto&, auto) {}, "\"PC-0042\""},
      {"rewritten at once, same length",
       [](auto& ini, auto&, auto) { WriteFile(ini, "[SYSTEM]\nComputerID=PC-0043\n"); },
       "\"PC-0043\""},
      {"settled: kept from here on",
       [](auto& ini, auto&, auto past) { Backdate(ini, past); }, "\"PC-0043\""},
      {"sent again unchanged", [](auto&, auto&, auto) {}, "\"PC-0043\""},
      {"a settled file rewritten, same length",
       [](auto& ini, auto&, auto) { WriteFile(ini, "[SYSTEM]\nComputerID=PC-0044\n"); },
       "\"PC-0044\""},
      {"settled again", [](auto& ini, auto&, auto past) { Backdate(ini, past); }, "\"PC-0044\""},
      {"replaced by a file of the same size and time",
       [](auto& ini, auto& other, auto past) {
         WriteFile(other, "[SYSTEM]\nComputerID=PC-0045\n");
         Backdate(other, past);
         fs::rename(FsPath(other), FsPath(ini));
       },
       "\"PC-0045\""},
      {"removed", [](auto& ini, auto&, auto) { fs::remove(FsPath(ini)); }, "\"\""},
      {"put back",
       [](auto& ini, auto&, auto past) {
         WriteFile(ini, "[SYSTEM]\nComputerID=PC-0046\n");
         Backdate(ini, past);
       },
       "\"PC-0046\""},
  };
  int sends = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(ini, other, past);
    TIERSTAMP_LOG entry = SampleLogEntry();
    ASSERT_EQ(store->WriteTierstampLog(&entry, 1), 0);
    ASSERT_EQ(host.courier().UploadCount(), ++sends);
    EXPECT_EQ(MemberValue(host.courier().UploadText(sends - 1), "ComputerID"), step.sent);
  }
  host.ReleaseStore(store);
}
