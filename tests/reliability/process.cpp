#include "process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace reliability {

std::string WorkerPath() { return RELIABILITY_WORKER_PATH; }

pid_t Spawn(const std::vector<std::string>& argv, int stdoutFd) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t parent = getpid();
  pid_t child = fork();
  if (child != 0) return child;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  if (stdoutFd != -1 && dup2(stdoutFd, STDOUT_FILENO) == -1) _exit(127);
  execv(args[0], args.data());
  _exit(127);
}

int WaitUntil(pid_t child, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  while (true) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child || done == -1) return status;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool ExitedCleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

int EnvInt(const char* name, int fallback) {
  const char* value = getenv(name);
  if (!value || !*value) return fallback;
  char* end = nullptr;
  long number = strtol(value, &end, 10);
  return *end == '\0' && number > 0 && number <= 1000000000 ? static_cast<int>(number) : fallback;
}

}  // namespace reliability
