// The platform file's pure text services, called through this system's table: module file
// names from base names and the one path join.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

const platform::Services& System() { return platform::kSystemServices; }

}  // namespace

TEST(ModuleFileName, BaseNameBecomesThisSystemsFileName) {
  char name[32];
  EXPECT_TRUE(System().ModuleFileName("vCourier", name, sizeof name));
  EXPECT_STREQ(name, "libvCourier.so");
  EXPECT_TRUE(System().ModuleFileName("ScribeX64", name, sizeof name));
  EXPECT_STREQ(name, "libScribeX64.so");
  // Whole or nothing: "libScribeX64.so" needs 16 bytes.
  EXPECT_TRUE(System().ModuleFileName("ScribeX64", name, 16));
  EXPECT_FALSE(System().ModuleFileName("ScribeX64", name, 15));
  EXPECT_STREQ(name, "");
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.directory) + " + " + c.name + " in " + std::to_string(c.capacity));
    char path[64] = "untouched";
    EXPECT_EQ(System().JoinPath(c.directory, c.name, c.inFolderOf, path, c.capacity), c.joined);
    EXPECT_STREQ(path, c.path ? c.path : "untouched");
  }
}
