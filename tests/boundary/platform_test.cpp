// What differs between the systems as a host sees it: the code page of the library's own texts,
// and the directory that holds the library.
#include <gtest/gtest.h>

#include <filesystem>

#include "host.h"

using namespace testing_support;

namespace {

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

struct Texts {
  const char* noSibling;   // "加载vCourier.dll失败，可能dll不存在或为64位加载\n"
  const char* openFailed;  // "打开db失败"
};

// The expectations are bytes, whatever code page this file's own literals were compiled to.
#ifdef _WIN32
constexpr Texts kSystemCodePage = {  // code page 936 (GBK)
    "bcd3d4d876436f75726965722e646c6ccaa7b0dca3acbfc9c4dc646c6cb2bbb4e6d4dabbf2ceaa3634cebbbcd3"
    "d4d80a",
    "b4f2bfaa6462caa7b0dc"};
#else
constexpr Texts kSystemCodePage = {  // UTF-8
    "e58aa0e8bdbd76436f75726965722e646c6ce5a4b1e8b4a5efbc8ce58fafe883bd646c6ce4b88de5ad98e59ca8"
    "e68896e4b8ba3634e4bd8de58aa0e8bdbd0a",
    "e68993e5bc806462e5a4b1e8b4a5"};
#endif

}  // namespace

TEST(LibraryTexts, ChineseTextsAreInTheSystemCodePageOnBothChannels) {
  Host host(HostOptions{Courier::None});
  ITierstampLocalData* store = host.CreateStore();
  ASSERT_EQ(host.scribe().Texts().size(), 1u);
  EXPECT_EQ(Hex(host.scribe().Texts()[0]), kSystemCodePage.noSibling);
  host.ReleaseStore(store);

  ISafeFileDB* monitor = host.CreateMonitor();
  host.ClearDebugOutput();
  EXPECT_EQ(monitor->SetDataBasePath(host.File("missing/monitor.db").c_str()), 0);
  EXPECT_EQ(Hex(host.DebugOutput()),
            Hex("SetDataBasePath inerror sqlite3_open ") + kSystemCodePage.openFailed);
  host.ReleaseMonitor(monitor);
}

// The library finds its own directory, its database and its sibling by a path with characters
// beyond ASCII: on Windows its wide path, handed to SQLite as UTF-8.
TEST(LibraryPaths, ADirectoryWithChineseCharactersHoldsTheStoreAndItsSibling) {
  Host host(HostOptions{.subdirectory = u8"机密文件/客户端"});
  ITierstampLocalData* store = host.CreateStore();
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(host.courier().loaded());
  EXPECT_TRUE(host.scribe().Texts().empty());  // the sibling was found
  EXPECT_EQ(store->SetKeyValue("k", "v"), 0);
  EXPECT_TRUE(std::filesystem::exists(FsPath(host.DatabasePath())));
  Db db(host.DatabasePath());
  EXPECT_EQ(db.Text("SELECT Value FROM KeyValueTemp WHERE KeyName='k'"),
            std::optional<std::string>("v"));
  host.ReleaseStore(store);
}
