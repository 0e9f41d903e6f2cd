// I/O errors at every I/O call of every writing operation, of every kind, once and persistent.
#include <gtest/gtest.h>

#include "fault_vfs.h"
#include "scene.h"
#include "sweep_names.h"

namespace fault {
namespace {

Window IoWindow(Io kind, Code code, bool persistent, bool extendingOnly, IoCounts* seen) {
  return {[=](long point) {
            IoFault fault;
            fault.kind = kind;
            fault.nth = static_cast<int>(point);
            fault.code = code;
            fault.persistent = persistent;
            fault.extendingOnly = extendingOnly;
            StartIo(fault);
          },
          [seen] {
            *seen = StopIo();
            return std::make_pair(0L, static_cast<long>(seen->fired));
          }};
}

class IoSweep : public testing::TestWithParam<std::string> {};

TEST_P(IoSweep, EveryCallOfEveryKindFailsOnceAndForGood) {
  const Settings settings = CurrentSettings();
  Scene scene(settings.rows);
  const Operation& op = OperationNamed(GetParam());
  Sweep sweep(scene, op);
  IoCounts counts;
  sweep.Count(IoWindow(Io::Write, Code::Natural, false, false, &counts));
  std::vector<Code> codes = {Code::Natural};
  if (settings.longRun) codes = {Code::Natural, Code::Full, Code::Generic};
  std::string points;
  for (int k = 0; k < kIoKinds; ++k) {
    const Io kind = static_cast<Io>(k);
    points += std::string(points.empty() ? "" : ", ") + IoName(kind) + " " +
              std::to_string(counts[kind]);
    for (int n = 1; n <= counts[kind]; ++n)
      for (bool persistent : {false, true})
        for (Code code : codes) {
          IoCounts seen;
          const std::string label = std::string(IoName(kind)) + " call " + std::to_string(n) +
                                    (persistent ? " on" : " once") + " " + CodeName(code);
          Window window = IoWindow(kind, code, persistent, false, &seen);
          window.mayLeaveLocked = kind == Io::Lock;
          sweep.Run(window, n, label, false);
        }
  }
  const Tally& tally = sweep.tally();
  std::printf("%s\n", FigureLine("io", op.name, points, tally).c_str());
  EXPECT_TRUE(tally.Clean()) << testing::PrintToString(tally.findings);
}

INSTANTIATE_TEST_SUITE_P(Writes, IoSweep, testing::ValuesIn(NamesOf(WriteOperations())),
                         CaseName);

// A full disk: from the nth write on, every write that would grow its file fails with
// SQLITE_FULL until space returns. Nothing is reported stored that is not, and every parked
// audit entry is delivered by the replays, the one after space returned included, exactly once:
// an entry whose row could not be deleted after its send is never sent again by this process.
// Those entries are counted: they would go out twice only if the process ended before a later
// replay deleted their rows.
class FullDisk : public testing::TestWithParam<std::string> {
 protected:
  void Sweep(const char* journal) {
    const Settings settings = CurrentSettings();
    Scene scene(settings.rows);
    const Operation& op = OperationNamed(GetParam());
    fault::Sweep sweep(scene, op);
    IoCounts counts;
    sweep.Count(IoWindow(Io::Write, Code::Full, true, true, &counts));
    for (int n = 1; n <= counts[Io::Write]; ++n) {
      IoCounts seen;
      sweep.Run(IoWindow(Io::Write, Code::Full, true, true, &seen), n,
                "disk full from write " + std::to_string(n), false);
    }
    const Tally& tally = sweep.tally();
    std::printf("%s\n", FigureLine(std::string("full disk, ") + journal, op.name,
                                   "write " + std::to_string(counts[Io::Write]), tally)
                            .c_str());
    EXPECT_TRUE(tally.Clean()) << testing::PrintToString(tally.findings);
  }
};

TEST_P(FullDisk, FromEveryWriteOnUntilSpaceReturns) { Sweep("WAL"); }

// The same in the rollback journal (the store's mode where the write-ahead log is not available).
TEST_P(FullDisk, FromEveryWriteOnInTheRollbackJournal) {
  SetSharedMemory(false);
  Sweep("rollback journal");
  SetSharedMemory(true);
}

INSTANTIATE_TEST_SUITE_P(Writes, FullDisk, testing::ValuesIn(NamesOf(WriteOperations())),
                         CaseName);

}  // namespace
}  // namespace fault
