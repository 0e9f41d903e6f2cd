// Test process of a host that loaded its logger before the library: the library finds the
// stand-in logger already loaded and uses it without initialising it.
#include <gtest/gtest.h>

#include "host.h"

int main(int argc, char** argv) {
  testing_support::PreloadScribe();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
