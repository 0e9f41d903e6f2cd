// The operations of the fault sweeps cover every operation of both interfaces (operations.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operations.h"
#include "scene.h"

TEST(SweptOperations, HaveARowForEveryOperation) {
  std::vector<std::string> rows;
  for (const fault::Operation& operation : fault::Operations()) rows.push_back(operation.name);
  // The scene gives the monitor store its database when it makes it; the sweeps run the calls
  // over a store that has one.
  EXPECT_EQ(testing_support::TableGaps(rows, testing_support::AllOperations(), {"SetDataBasePath"}),
            std::vector<std::string>());
}
