// Running tierstamp on Windows: every run as it is; privileges are not dropped.
#include <gtest/gtest.h>

#include "system.h"
#include "tool_support.h"

namespace tool_testing {

void ToolDir::DropPrivileges() {}

// KeystoneClient.ini lies in the system directory, where the library reads it.
void ToolDir::PrepareLaunch(std::vector<std::string>*, testing_support::ProcessSetup*) const {}

}  // namespace tool_testing
