// Tables of store calls with the status each must answer and the trace it must leave.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

namespace testing_support {

template <typename Trace>
struct TracedCallCase {
  std::function<int()> call;
  int status;
  Trace trace;
};

// Runs each case in turn and checks its status and its trace, which take() reads and clears.
template <typename Trace, size_t N, typename Take>
void ExpectTracedCalls(const TracedCallCase<Trace> (&cases)[N], Take&& take) {
  for (size_t i = 0; i < N; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].call(), cases[i].status);
    EXPECT_EQ(take(), cases[i].trace);
  }
}

}  // namespace testing_support
