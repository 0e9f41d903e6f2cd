// What the process helpers of both systems share: a run is a start and a wait.
#include "system.h"

#include "host.h"

namespace testing_support {

int RunProcess(const std::vector<std::string>& arguments, const ProcessSetup& setup) {
  return WaitProcess(StartProcess(arguments, setup));
}

int RunProcess(const std::vector<std::string>& arguments, const std::string& directory,
               const std::string& searchPath, std::string* output) {
  // Standard output and error go to a file, read when the child has ended.
  ProcessSetup setup;
  setup.directory = directory;
  setup.variables = {{"PATH", searchPath}};
  setup.outputFile = directory + "/child-output.txt";
  int code = RunProcess(arguments, setup);
  if (output) *output = ReadFile(setup.outputFile);
  return code;
}

}  // namespace testing_support
