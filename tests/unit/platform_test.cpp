// The platform file's pure text services, called through this system's table: module file
// names from base names and the one path join; and its clock, which the busy waits measure by.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host.h"
#include "platform/platform.h"

using namespace tierstamp;

namespace {

const platform::Services& System() { return platform::kSystemServices; }

}  // namespace

TEST(ModuleFileName, BaseNameBecomesThisSystemsFileName) {
#ifdef _WIN32
  const char* const courier = "vCourier.dll";
  const char* const scribe = "ScribeX64.dll";
#else
  const char* const courier = "libvCourier.so";
  const char* const scribe = "libScribeX64.so";
#endif
  char name[32];
  EXPECT_TRUE(System().ModuleFileName("vCourier", name, sizeof name));
  EXPECT_STREQ(name, courier);
  EXPECT_TRUE(System().ModuleFileName("ScribeX64", name, sizeof name));
  EXPECT_STREQ(name, scribe);
  // Whole or nothing: the name and its terminator.
  EXPECT_TRUE(System().ModuleFileName("ScribeX64", name, strlen(scribe) + 1));
  EXPECT_FALSE(System().ModuleFileName("ScribeX64", name, strlen(scribe)));
  EXPECT_STREQ(name, "");
}

// The look for a loaded module by bare file name: nothing while it is not loaded, looked for again
// and again (the logger's look at every message), and the module as soon as it is loaded.
TEST(FindLoadedModule, FindsAModuleLoadedAfterLooksThatMissedIt) {
  testing_support::TempDir dir;
  char file[64];
  ASSERT_TRUE(System().ModuleFileName("TierstampLookProbe", file, sizeof file));
  const std::string path = dir.File(file);
  testing_support::CopyFile(testing_support::ScribePath(), path);
  for (int look = 0; look < 3; ++look) EXPECT_EQ(System().FindLoadedModule(file), nullptr);
  platform::Module* loaded = System().LoadModule(path.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(System().FindLoadedModule(file), loaded);
  EXPECT_EQ(System().FindLoadedModule(file), loaded);
}

// A sleep shows on the clock (generous bounds: a busy machine can oversleep).
TEST(MonotonicMs, MeasuresTheSleeps) {
  const uint64_t start = System().MonotonicMs();
  System().SleepMs(50);
  const uint64_t slept = System().MonotonicMs() - start;
  EXPECT_GE(slept, 40u);
  EXPECT_LT(slept, 5000u);
}

TEST(JoinPath, JoinsWholeOrNotAtAll) {
  struct Case {
    const char* directory;
    const char* name;
    bool inFolderOf;
    size_t capacity;
    bool joined;
    const char* path;
  };
  const Case cases[] = {
#ifdef _WIN32
      {"C:\\Windows\\system32", "KeystoneClient.ini", false, 64, true,
       "C:\\Windows\\system32\\KeystoneClient.ini"},
      {"C:\\", "a.db", false, 64, true, "C:\\a.db"},
      {"C:/lib/", "a.db", false, 64, true, "C:/lib/a.db"},
      {"", "a.db", false, 64, true, "a.db"},
      {"C:\\Client\\x.dll", "a.db", true, 64, true, "C:\\Client\\a.db"},
      // On Windows both separators count.
      {"C:\\Client/bin\\x.dll", "a.db", true, 64, true, "C:\\Client/bin\\a.db"},
      {"C:\\Client\\bin/x.dll", "a.db", true, 64, true, "C:\\Client\\bin/a.db"},
      {"x.dll", "a.db", true, 64, true, "a.db"},
      // "C:\\ab\\cd" needs 9 bytes.
      {"C:\\ab", "cd", false, 9, true, "C:\\ab\\cd"},
      {"C:\\ab", "cd", false, 8, false, ""},
      {"C:\\ab\\x.dll", "cd", true, 9, true, "C:\\ab\\cd"},
      {"C:\\ab\\x.dll", "cd", true, 8, false, ""},
      {"C:\\ab\\x.dll", "cd", true, 0, false, nullptr},
#else
      {"/etc", "KeystoneClient.ini", false, 64, true, "/etc/KeystoneClient.ini"},
      {"/etc/", "KeystoneClient.ini", false, 64, true, "/etc/KeystoneClient.ini"},
      {"/", "a.db", false, 64, true, "/a.db"},
      {"", "a.db", false, 64, true, "a.db"},
      {"/opt/lib/libx.so", "a.db", true, 64, true, "/opt/lib/a.db"},
      {"/libx.so", "a.db", true, 64, true, "/a.db"},
      {"libx.so", "a.db", true, 64, true, "a.db"},
      // On POSIX a backslash is a character of a name, not a separator.
      {"/opt/a\\b\\libx.so", "a.db", true, 64, true, "/opt/a.db"},
      // "/etc/ab" needs 8 bytes.
      {"/etc", "ab", false, 8, true, "/etc/ab"},
      {"/etc", "ab", false, 7, false, ""},
      {"/opt/libx.so", "ab", true, 8, true, "/opt/ab"},
      {"/opt/libx.so", "ab", true, 7, false, ""},
      {"/opt/libx.so", "ab", true, 0, false, nullptr},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.directory) + " + " + c.name + " in " + std::to_string(c.capacity));
    char path[64] = "untouched";
    EXPECT_EQ(System().JoinPath(c.directory, c.name, c.inFolderOf, path, c.capacity), c.joined);
    EXPECT_STREQ(path, c.path ? c.path : "untouched");
  }
}
