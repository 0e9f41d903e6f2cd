// Child processes of the reliability tests: started, read while they run, killed and waited for
// with a deadline. They start through the host support's process helper; killing and waiting with
// a deadline have one implementation file per system: process_posix.cpp (SIGKILL),
// process_win32.cpp (TerminateProcess).
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "system.h"

namespace reliability {

using Clock = std::chrono::steady_clock;

using ChildId = testing_support::ProcessId;
inline const ChildId kNoChild = ChildId(0);

// Path of the worker program, passed in by the build.
std::string WorkerPath();

// Variables set for a child on top of this process's environment: name, value.
using Variables = std::vector<std::pair<std::string, std::string>>;

// What a child writes to its standard output, read while it runs: it goes through the file named
// here, which the test reads as it grows.
class ChildOutput {
 public:
  explicit ChildOutput(const std::string& file);
  ~ChildOutput();
  ChildOutput(const ChildOutput&) = delete;
  ChildOutput& operator=(const ChildOutput&) = delete;

  // Appends what the child wrote to out until the deadline, or until the first bytes arrived
  // when firstOnly is set.
  void Drain(std::string& out, Clock::time_point deadline, bool firstOnly);
  // Once the child has ended: appends the rest.
  void DrainRest(std::string& out);

 private:
  friend ChildId Spawn(const std::vector<std::string>& argv, ChildOutput* output,
                       const Variables& variables);
  std::string file_;
  size_t offset_ = 0;
};

// Starts argv[0] with the arguments argv in a child process, its standard output into output
// unless that is null, with variables added to its environment. The child is killed if the test
// process dies first. Answers kNoChild when it could not be started.
ChildId Spawn(const std::vector<std::string>& argv, ChildOutput* output = nullptr,
              const Variables& variables = {});

// Kills the child at once (SIGKILL, TerminateProcess).
void Kill(ChildId child);

// Waits for the child to end; kills it once the deadline has passed. Answers its status: the
// exit code, or 128 + the signal that ended it on POSIX.
int WaitUntil(ChildId child, Clock::time_point deadline);

// Whether a status is an exit with code 0, and whether it is the end that Kill gave.
bool ExitedCleanly(int status);
bool KilledByTest(int status);

// An integer from the environment, or fallback when it is unset or not a positive number.
int EnvInt(const char* name, int fallback);

// The worker program (WorkerPath) started with these arguments and variables, its output read
// while it runs; launcher, when given, starts it (as another user, say). Every wait ends within
// a few minutes, with the worker killed.
struct Worker {
  Worker(const std::string& outputFile, const std::vector<std::string>& arguments,
         const Variables& variables = {}, const std::vector<std::string>& launcher = {});

  // Reads until the worker wrote the word; false when it did not in time.
  bool WaitFor(const std::string& word);
  // The store is open.
  bool WaitReady() { return WaitFor("ready"); }
  // Waits for the end and answers the lines that the worker wrote, without a Windows text
  // stream's carriage returns, empty lines left out.
  std::vector<std::string> Finish();

  ChildOutput output;
  ChildId child = kNoChild;
  std::string text;  // all that it wrote so far
  int status = -1;   // once it ended, as WaitUntil answers it
};

}  // namespace reliability
