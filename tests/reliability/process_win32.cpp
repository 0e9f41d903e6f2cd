// Child processes on Windows: TerminateProcess, and waiting with a deadline.
#include <windows.h>

#include "process.h"
#include "system.h"

namespace reliability {

namespace {

// The exit code that Kill gives, as a shell reports a process killed by SIGKILL.
constexpr UINT kKilledCode = 137;

}  // namespace

void Kill(ChildId child) { TerminateProcess(child, kKilledCode); }

int WaitUntil(ChildId child, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (WaitForSingleObject(child, left.count() > 0 ? static_cast<DWORD>(left.count()) : 0) !=
      WAIT_OBJECT_0) {
    TerminateProcess(child, kKilledCode);
  }
  return testing_support::WaitProcess(child);
}

bool ExitedCleanly(int status) { return status == 0; }

bool KilledByTest(int status) { return status == static_cast<int>(kKilledCode); }

}  // namespace reliability
