// Child processes of the reliability tests: started with fork and exec, waited for with a
// deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace reliability {

// Path of the worker program, passed in by the build.
std::string WorkerPath();

// Starts argv[0] with the arguments argv in a child process. Its standard output goes to
// stdoutFd unless that is -1. The child is killed if the test process dies first. Answers the
// child's id, or -1 when it could not be started.
pid_t Spawn(const std::vector<std::string>& argv, int stdoutFd = -1);

// Waits for the child to end; kills it with SIGKILL once the deadline has passed. Answers the
// wait status.
int WaitUntil(pid_t child, std::chrono::steady_clock::time_point deadline);

// Whether a wait status is an exit with code 0.
bool ExitedCleanly(int status);

// An integer from the environment, or fallback when it is unset or not a positive number.
int EnvInt(const char* name, int fallback);

}  // namespace reliability
