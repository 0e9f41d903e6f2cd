// Child processes on POSIX: fork and exec, a pipe for the output, SIGKILL.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "process.h"

namespace reliability {

ChildOutput::ChildOutput(const std::string& file) : file_(file) {
  if (pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
}

ChildOutput::~ChildOutput() {
  for (int fd : fds_)
    if (fd >= 0) close(fd);
}

void ChildOutput::Drain(std::string& out, Clock::time_point deadline, bool firstOnly) {
  while (fds_[0] >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd wait = {fds_[0], POLLIN, 0};
    const int ready = poll(&wait, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (ready <= 0) return;
    char chunk[4096];
    const ssize_t got = read(fds_[0], chunk, sizeof chunk);
    if (got <= 0) return;
    out.append(chunk, static_cast<size_t>(got));
    if (firstOnly) return;
  }
}

void ChildOutput::DrainRest(std::string& out) {
  while (fds_[0] >= 0) {
    char chunk[4096];
    pollfd wait = {fds_[0], POLLIN, 0};
    if (poll(&wait, 1, 5000) <= 0) return;
    const ssize_t got = read(fds_[0], chunk, sizeof chunk);
    if (got <= 0) return;  // the child's end is closed
    out.append(chunk, static_cast<size_t>(got));
  }
}

ChildId Spawn(const std::vector<std::string>& argv, ChildOutput* output,
              const Variables& variables) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // The environment is made before the fork: the child only execs.
  std::vector<std::string> added;
  for (const auto& [name, value] : variables) added.push_back(name + "=" + value);
  std::vector<char*> environment;
  for (char** variable = environ; *variable; ++variable) {
    bool replaced = false;
    for (const auto& [name, value] : variables)
      replaced = replaced || (strncmp(*variable, name.c_str(), name.size()) == 0 &&
                              (*variable)[name.size()] == '=');
    if (!replaced) environment.push_back(*variable);
  }
  for (std::string& variable : added) environment.push_back(variable.data());
  environment.push_back(nullptr);
  const int stdoutFd = output ? output->fds_[1] : -1;
  const pid_t parent = getpid();
  pid_t child = fork();
  if (child != 0) {
    if (output && output->fds_[1] >= 0) {  // the child holds the writing end now
      close(output->fds_[1]);
      output->fds_[1] = -1;
    }
    return child > 0 ? child : kNoChild;
  }
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  if (stdoutFd != -1 && dup2(stdoutFd, STDOUT_FILENO) == -1) _exit(127);
  execve(args[0], args.data(), environment.data());
  _exit(127);
}

void Kill(ChildId child) { kill(child, SIGKILL); }

int WaitUntil(ChildId child, Clock::time_point deadline) {
  int status = 0;
  while (true) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child || done == -1) return status;
    if (Clock::now() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool ExitedCleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

bool KilledByTest(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

}  // namespace reliability
