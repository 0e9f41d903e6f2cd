// The platform file's services that need no store: the modules' file names, the look for a
// loaded module, the one path join, and the clock that the busy waits measure by.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host.h"
#include "platform/module_names.h"
#include "platform/platform.h"

using namespace tierstamp;

namespace {

// The real table is called directly; nothing is replaced, so the expected texts differ by system.
const platform::Services& System() { return platform::kSystemServices; }

}  // namespace

// The modules' file names by this system's rule, as the sibling and the logger ship them.
TEST(ModuleNames, AreThisSystemsFileNames) {
#ifdef _WIN32
  EXPECT_STREQ(module_names::kCourierFile, "vCourier.dll");
  EXPECT_STREQ(module_names::kLoggerFile, "ScribeX64.dll");
  EXPECT_STREQ(module_names::kLibraryFile, "vTierStampLocalData64.dll");
#else
  EXPECT_STREQ(module_names::kCourierFile, "libvCourier.so");
  EXPECT_STREQ(module_names::kLoggerFile, "libScribeX64.so");
  EXPECT_STREQ(module_names::kLibraryFile, "libvTierStampLocalData64.so");
#endif
}

// The look for a loaded module by bare file name: nothing while it is not loaded, looked for again
// and again (the logger's look at every message), and the module as soon as it is loaded.
TEST(FindLoadedModule, FindsAModuleLoadedAfterLooksThatMissedIt) {
  testing_support::TempDir dir;
  const char* const file = TIERSTAMP_MODULE_FILE("TierstampLookProbe");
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
    // True when directory is the path of a file whose folder is meant: its last component is
    // dropped and the separator before it kept, so "/opt/lib/libx.so" with "a.db" gives
    // "/opt/lib/a.db". Without any separator the name stands alone.
    bool inFolderOf;
    // The size told to JoinPath, terminator included. It must not exceed the 64 bytes of the
    // buffer used below.
    size_t capacity;
    bool joined;
    // An empty text means that the refusal emptied the buffer; null means that the buffer must not
    // be written at all, as with capacity 0.
    const char* path;
  };
  // A separator is added only where the directory does not end in one, and none after an empty
  // directory. The size limit applies to the finished path, not to the input: "/opt/libx.so" with
  // "ab" fits in 8 bytes, because "/opt/ab" has 7 characters and a terminator.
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
    // The marker makes a buffer that was left alone distinguishable from one that was emptied.
    char path[64] = "untouched";
    EXPECT_EQ(System().JoinPath(c.directory, c.name, c.inFolderOf, path, c.capacity), c.joined);
    EXPECT_STREQ(path, c.path ? c.path : "untouched");
  }
}
