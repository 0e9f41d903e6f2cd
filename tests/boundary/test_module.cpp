// The two exports, object names and lifetimes, and the binding of the sibling module.
#include <gtest/gtest.h>

#include "host.h"

using namespace testing_support;

TEST(Factory, ServesBothObjectsByExactName) {
  Host host;
  void* store = host.Create(L"TierstampFileInfo");
  void* monitor = host.Create(L"IFileSecDB");
  EXPECT_NE(store, nullptr);
  EXPECT_NE(monitor, nullptr);
  host.Release(L"TierstampFileInfo", store);
  host.Release(L"IFileSecDB", monitor);
}
