// tierstamp's output unit (tools/tierstamp/platform/output.cpp) over a system side of this test's
// own: the seam is the three functions that output.h asks of the system, which the test defines, so
// that a write, the final flush or the close can fail as the case says. Each case runs in a process
// of its own (the unit keeps its state for the whole run, as tierstamp's one run does), which ends
// with the exit code that Finish answers; what reaches standard error goes to the real standard
// error, where the case reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/output.h"
#include "report.h"

namespace {

// Which system call of which stream fails, with what reason.
struct Faults {
  bool writeOut = false;  // every write to standard output
  bool closeOut = false;  // the close of standard output
  bool closeErr = false;  // the close of standard error
};
Faults g_faults;
std::string g_written[2];  // what reached each stream

}  // namespace

namespace output {

std::string SystemReason(int error) { return "system error " + std::to_string(error); }

bool WriteBytes(Stream stream, const char* data, size_t size, std::string* reason) {
  if (stream == kOut && g_faults.writeOut) {
    *reason = "the write failed";
    return false;
  }
  g_written[stream].append(data, size);
  if (stream == kErr) fwrite(data, 1, size, stderr);
  return true;
}

bool CheckClose(Stream stream, std::string* reason) {
  if ((stream == kOut && g_faults.closeOut) || (stream == kErr && g_faults.closeErr)) {
    *reason = "the close reported a lost write";
    return false;
  }
  return true;
}

}  // namespace output

namespace {

struct OutputCase {
  const char* name;
  Faults faults;
  int command;       // the command's own exit code
  int exit;          // what the run ends with
  const char* err;   // a regular expression that standard error matches
};

// Writes a little to both streams, as a command does, and ends the run as tierstamp does.
[[noreturn]] void RunAndFinish(const OutputCase& c) {
  g_faults = c.faults;
  output::Write(output::kOut, "a line of standard output\n");  // held until the end
  output::Write(output::kErr, "tierstamp: a word on standard error\n");
  output::Write(output::kOut, "more\n");
  const int exit = output::Finish(c.command);
  // What stays buffered is lost: Finish wrote standard output out, or said why it could not.
  if (!c.faults.writeOut && g_written[output::kOut] != "a line of standard output\nmore\n")
    std::_Exit(99);
  fflush(stderr);
  std::_Exit(exit);
}

// Output that did not arrive at the final flush or the close ends the run with exit 5, over the
// command's own code, and says which stream and why; without a fault the command's code stays.
TEST(ToolOutputUnit, TheFinalFlushAndTheCloseAreChecked) {
  const OutputCase cases[] = {
      {"nothing fails", {}, kExitOk, kExitOk, "^tierstamp: a word on standard error\n$"},
      {"nothing fails, a failed command", {}, kExitStatusBase + 4, kExitStatusBase + 4,
       "a word on standard error\n$"},
      {"the final flush fails", {true, false, false}, kExitOk, kExitOutput,
       "tierstamp: cannot write standard output: the write failed\n$"},
      {"the close of standard output fails", {false, true, false}, kExitOk, kExitOutput,
       "tierstamp: cannot write standard output: the close reported a lost write\n$"},
      {"the close of standard output fails after a failed command", {false, true, false},
       kExitStatusBase + 4, kExitOutput, "cannot write standard output: the close reported"},
      // Standard error itself has failed: nothing more is written to it, the code says it.
      {"the close of standard error fails", {false, false, true}, kExitOk, kExitOutput,
       "^tierstamp: a word on standard error\n$"},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(RunAndFinish(c), testing::ExitedWithCode(c.exit), c.err);
  }
}

}  // namespace
