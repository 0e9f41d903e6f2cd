// Child processes on Windows: CreateProcessW through the host support's process helper (the
// children are ended with the test process), the output through a file that the test reads as
// it grows, TerminateProcess.
#include <windows.h>

#include <thread>

#include "host.h"
#include "process.h"
#include "system.h"

namespace reliability {

namespace {

// The exit code that Kill gives, as a shell reports a process killed by SIGKILL.
constexpr UINT kKilledCode = 137;

}  // namespace

ChildOutput::ChildOutput(const std::string& file) : file_(file) {
  testing_support::WriteFile(file_, "");
}

ChildOutput::~ChildOutput() = default;

void ChildOutput::Drain(std::string& out, Clock::time_point deadline, bool firstOnly) {
  while (true) {
    const std::string text = testing_support::ReadFile(file_);
    if (text.size() > offset_) {
      out.append(text, offset_, std::string::npos);
      offset_ = text.size();
      if (firstOnly) return;
    }
    if (Clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void ChildOutput::DrainRest(std::string& out) { Drain(out, Clock::now(), false); }

ChildId Spawn(const std::vector<std::string>& argv, ChildOutput* output,
              const Variables& variables) {
  testing_support::ProcessSetup setup;
  if (output) setup.outputFile = output->file_;
  setup.variables = variables;
  try {
    return testing_support::StartProcess(argv, setup);
  } catch (const std::exception&) {
    return kNoChild;
  }
}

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
