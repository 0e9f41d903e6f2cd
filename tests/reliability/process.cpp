/*
 * Starts child processes and collects their standard output through a file that is polled as it
 * grows. A Worker spawns its child on a ChildOutput; WaitFor and Finish both move new bytes into
 * the worker's text, so Finish also returns lines that WaitFor has already read.
 */
#include "process.h"

#include <cstdlib>
#include <sstream>
#include <thread>

#include "host.h"

namespace reliability {

ChildOutput::ChildOutput(const std::string& file) : file_(file) {
  // Empties the file to match offset_ 0, so text from an earlier run is not taken for this
  // child's.
  testing_support::WriteFile(file_, "");
}

ChildOutput::~ChildOutput() = default;

// With offset_ at 6 and 10 bytes in the file, appends the last 4. The read comes before the
// deadline check, so a deadline already reached still gives one read, as DrainRest needs.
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

namespace {

constexpr auto kWorkerDeadline = std::chrono::minutes(3);

std::vector<std::string> WorkerCommand(const std::vector<std::string>& launcher,
                                       const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = launcher;
  argv.push_back(WorkerPath());
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

}  // namespace

Worker::Worker(const std::string& outputFile, const std::vector<std::string>& arguments,
               const Variables& variables, const std::vector<std::string>& launcher)
    : output(outputFile) {
  child = Spawn(WorkerCommand(launcher, arguments), &output, variables);
}

bool Worker::WaitFor(const std::string& word) {
  const Clock::time_point deadline = Clock::now() + kWorkerDeadline;
  // Searches the whole text each time, since a word may arrive split over two reads.
  while (text.find(word) == std::string::npos && Clock::now() < deadline)
    output.Drain(text, deadline, true);
  return text.find(word) != std::string::npos;
}

std::vector<std::string> Worker::Finish() {
  // The child must have ended before the drain, or its last lines could be missed.
  status = WaitUntil(child, Clock::now() + kWorkerDeadline);
  output.DrainRest(text);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // a Windows text stream
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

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

std::string WorkerPath() { return testing_support::BuildPath(RELIABILITY_WORKER_PATH); }

int EnvInt(const char* name, int fallback) {
  const char* value = getenv(name);
  if (!value || !*value) return fallback;
  char* end = nullptr;
  long number = strtol(value, &end, 10);
  // The upper bound keeps the cast within int; "10x", "0" and overflowing values give the
  // fallback.
  return *end == '\0' && number > 0 && number <= 1000000000 ? static_cast<int>(number) : fallback;
}

}  // namespace reliability
