// Child processes on POSIX: SIGKILL, and waiting with a deadline.
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "process.h"

namespace reliability {

void Kill(ChildId child) { kill(child, SIGKILL); }

int WaitUntil(ChildId child, Clock::time_point deadline) {
  // Looks for the child's end without reaping it; the host support's wait reaps it.
  while (true) {
    siginfo_t info{};
    if (waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == child)
      break;
    if (Clock::now() >= deadline) {
      kill(child, SIGKILL);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return testing_support::WaitProcess(child);
}

bool ExitedCleanly(int status) { return status == 0; }

bool KilledByTest(int status) { return status == 128 + SIGKILL; }

}  // namespace reliability
