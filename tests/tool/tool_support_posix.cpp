// Running tierstamp on POSIX: setpriv for an unprivileged run, and the tool's own system
// directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include "system.h"
#include "tool_support.h"

namespace tool_testing {

void ToolDir::DropPrivileges() {
  if (geteuid() != 0) return;
  constexpr uid_t kNobody = 65534;
  if (chown(path().c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << path();
  for (const std::string& file : FilesIn(path()))
    if (chown(file.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << file;
  RunAsOtherUser("");
}

void ToolDir::RunAsOtherUser(const std::string& groups) {
  if (geteuid() != 0) return;
  runAs_ = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
            groups.empty() ? "--clear-groups" : "--groups=" + groups};
}

// An unprivileged run goes through setpriv; the library finds KeystoneClient.ini in the tool's
// own system directory unless the case names another.
void ToolDir::PrepareLaunch(std::vector<std::string>* words,
                            testing_support::ProcessSetup* setup) const {
  words->insert(words->begin(), runAs_.begin(), runAs_.end());
  for (const auto& variable : setup->variables)
    if (variable.first == "TIERSTAMP_SYSTEM_DIR") return;
  setup->variables.emplace_back("TIERSTAMP_SYSTEM_DIR", systemDir_);
}

}  // namespace tool_testing
