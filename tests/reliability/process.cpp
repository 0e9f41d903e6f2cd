/*
 * Starts child processes and reads their standard output through a file that grows as they write.
 * Spawn hands the file's name to the process setup, and Drain polls that file, with offset_
 * marking what earlier calls already appended, so later calls continue without repeats.
 */
#include "process.h"

#include <cstdlib>
#include <thread>

#include "host.h"

namespace reliability {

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
    // Tested after the read, so a deadline that has already passed still gives one read; DrainRest
    // relies on this.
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

std::string WorkerPath() { return RELIABILITY_WORKER_PATH; }

int EnvInt(const char* name, int fallback) {
  const char* value = getenv(name);
  if (!value || !*value) return fallback;
  char* end = nullptr;
  long number = strtol(value, &end, 10);
  // "12x", "0" and "1000000001" all give the fallback; the upper bound also keeps the cast within
  // int.
  return *end == '\0' && number > 0 && number <= 1000000000 ? static_cast<int>(number) : fallback;
}

}  // namespace reliability
