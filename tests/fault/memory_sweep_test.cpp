// Failed allocations at every allocation of every operation, reads included: SQLite's own and
// the library's operator new, once and persistent.
#include <gtest/gtest.h>

#include "fault_memory.h"
#include "scene.h"
#include "sweep_names.h"

namespace fault {
namespace {

// The closing half answers the calls first and the injected failures second, the order in which
// Sweep reads the pair: Count takes the first number, Run the second.
Window AllocationWindow(Allocation kind, bool persistent) {
  return {[=](long point) { StartAllocation(kind, point, persistent); },
          [] {
            const AllocationCounts counts = StopAllocation();
            return std::make_pair(counts.calls, counts.fired);
          }};
}

class MemorySweep : public testing::TestWithParam<std::string> {};

TEST_P(MemorySweep, EveryAllocationFailsOnceAndForGood) {
  const Settings settings = CurrentSettings();
  Scene scene(settings.rows);
  const Operation& op = OperationNamed(GetParam());
  std::string points;
  Tally all;
  for (Allocation kind : {Allocation::Sqlite, Allocation::New}) {
    // Each kind needs its own Sweep, because Count must record the reference outcomes before Run
    // can compare with them. The scene can be shared, since both reset it before they call the
    // operation.
    Sweep sweep(scene, op);
    const long calls = sweep.Count(AllocationWindow(kind, false));
    points += std::string(points.empty() ? "" : ", ") + AllocationName(kind) + " " +
              std::to_string(calls);
    // A stride of 3 over 10 calls visits calls 1, 4, 7 and 10. Leaks are checked for the SQLite
    // kind alone.
    for (long n = 1; n <= calls; n += settings.allocationStride)
      for (bool persistent : {false, true})
        sweep.Run(AllocationWindow(kind, persistent), n,
                  std::string(AllocationName(kind)) + " call " + std::to_string(n) +
                      (persistent ? " on" : " once"),
                  kind == Allocation::Sqlite);
    all.Add(sweep.tally());
  }
  std::printf("%s\n", FigureLine("memory", op.name, points, all).c_str());
  EXPECT_TRUE(all.Clean()) << testing::PrintToString(all.findings);
}

INSTANTIATE_TEST_SUITE_P(Operations, MemorySweep, testing::ValuesIn(NamesOf(Operations())),
                         CaseName);

}  // namespace
}  // namespace fault
