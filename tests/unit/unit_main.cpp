// Test process for units linked directly against the store: the host preloaded the stand-in
// logger, and the debug output is read through one channel for the whole process (the library
// reads its setting once).
#include <gtest/gtest.h>

#include "host.h"
#include "unit_support.h"

testing_support::DebugChannel& UnitDebugChannel() {
  static testing_support::TempDir directory;
  static testing_support::DebugChannel channel(directory.path(), true);
  return channel;
}

int main(int argc, char** argv) {
  UnitDebugChannel();
  testing_support::PreloadScribe();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
