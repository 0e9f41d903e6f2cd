// How the library binds the external logger. The first argument fixes, for the whole process,
// whether the logger is absent, was loaded by the host first, or is left for the library to load.
#include <gtest/gtest.h>

#include <cstring>

#include "host.h"

using namespace testing_support;

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "preloaded") == 0) PreloadScribe(true);
  if (argc > 1 && strcmp(argv[1], "preloaded-nowide") == 0) PreloadScribe(false);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
