// The table of store calls has a row for every operation of both interfaces (operations.h), and
// each of its rows is for one of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operations.h"
#include "store_calls.h"


using namespace testing_support;

TEST(OperationTables, TheStoreCallsHaveARowForEveryOperation) {
  std::vector<std::string> rows;
  for (const StoreCall& call : StoreCalls()) rows.push_back(call.name);
  // The calls run on stores whose databases are set already: where the monitor store's file is
  // is the host's first step, made by every case before it makes a call.
  EXPECT_EQ(TableGaps(rows, AllOperations(), {"SetDataBasePath"}), std::vector<std::string>());
}
