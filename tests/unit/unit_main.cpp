// Test process for units linked directly against the store: the host preloaded the stand-in
// logger, and the debug output goes to one file for the whole process (the channel reads its
// setting once).
#include <gtest/gtest.h>
#include <stdlib.h>

#include "host.h"
#include "unit_support.h"

std::string UnitDebugOutputFile() {
  static const std::string file = [] {
    char pattern[] = "/tmp/tierstamp-unit-debug-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    return std::string(pattern);
  }();
  return file;
}

int main(int argc, char** argv) {
  setenv("TIERSTAMP_DEBUG_OUTPUT", UnitDebugOutputFile().c_str(), 1);
  testing_support::PreloadScribe();
  testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  unlink(UnitDebugOutputFile().c_str());
  return result;
}
