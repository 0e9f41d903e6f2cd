// Running tierstamp on POSIX: the host support's process helper, with setpriv for an
// unprivileged run.
#include <gtest/gtest.h>
#include <unistd.h>

#include "system.h"
#include "tool_support.h"

namespace tool_testing {

using testing_support::ReadFile;
using testing_support::WriteFile;

void ToolDir::DropPrivileges() {
  if (geteuid() != 0) return;
  constexpr uid_t kNobody = 65534;
  if (chown(path().c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << path();
  for (const std::string& file : FilesIn(path()))
    if (chown(file.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << file;
  unprivileged_ = true;
}

Result ToolDir::Run(const std::vector<std::string>& arguments, const Environment& environment,
                    const std::string& input) const {
  return RunWith(arguments, {}, environment, input);
}

Result ToolDir::RunWith(const std::vector<std::string>& arguments, const Streams& streams,
                        const Environment& environment, const std::string& input) const {
  std::vector<std::string> words;
  if (unprivileged_)
    words = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  words.push_back(File(kToolFile));
  words.insert(words.end(), arguments.begin(), arguments.end());
  testing_support::ProcessSetup setup;
  setup.clearPrefix = "TIERSTAMP_";
  setup.variables.assign(environment.begin(), environment.end());
  bool systemDirGiven = false;
  for (const auto& variable : environment)
    systemDirGiven = systemDirGiven || variable.first == "TIERSTAMP_SYSTEM_DIR";
  if (!systemDirGiven) setup.variables.emplace_back("TIERSTAMP_SYSTEM_DIR", systemDir_);
  setup.directory = streams.directory;
  setup.inputFile = File(".stdin");
  setup.outputFile = streams.output.empty() ? File(".stdout") : streams.output;
  setup.errorFile = streams.error.empty() ? File(".stderr") : streams.error;
  WriteFile(setup.inputFile, input);
  Result result;
  try {
    result.exit = testing_support::RunProcess(words, setup);
  } catch (const std::exception& error) {
    ADD_FAILURE() << "cannot start " << words[0] << ": " << error.what();
    return result;
  }
  if (streams.output.empty()) result.out = ReadFile(setup.outputFile);
  if (streams.error.empty()) result.err = ReadFile(setup.errorFile);
  return result;
}

}  // namespace tool_testing
