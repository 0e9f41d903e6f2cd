// Running tierstamp on Windows: CreateProcessW through the host support's process helper.
#include <gtest/gtest.h>

#include "system.h"
#include "tool_support.h"

namespace tool_testing {

using testing_support::ReadFile;
using testing_support::WriteFile;

void ToolDir::DropPrivileges() {}

Result ToolDir::Run(const std::vector<std::string>& arguments, const Environment& environment,
                    const std::string& input) const {
  return RunWith(arguments, {}, environment, input);
}

Result ToolDir::RunWith(const std::vector<std::string>& arguments, const Streams& streams,
                        const Environment& environment, const std::string& input) const {
  std::vector<std::string> words = {File(kToolFile)};
  words.insert(words.end(), arguments.begin(), arguments.end());
  testing_support::ProcessSetup setup;
  setup.clearPrefix = "TIERSTAMP_";
  setup.variables.assign(environment.begin(), environment.end());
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
