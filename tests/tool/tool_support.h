// Running tierstamp as a person does: a fresh directory holding the program, the store library
// and the stand-in courier and logger side by side, as an installed tree keeps them; each command
// a process of its own, with its exit code, output and error output.
#pragma once

#include <json/value.h>

#include <string>
#include <utility>
#include <vector>

#include "audit_support.h"
#include "host.h"

namespace tool_testing {

struct Result {
  int exit = -1;
  std::string out;
  std::string err;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

class ToolDir {
 public:
  ToolDir();  // copies tierstamp, the library and both stand-ins into a fresh directory
  const std::string& path() const { return dir_.path(); }
  std::string File(const std::string& name) const { return dir_.File(name); }
  std::string DatabasePath() const { return File("vTierStampData.db"); }

  // Runs tierstamp with the arguments; variables starting with TIERSTAMP_ are cleared from the
  // environment except those given. input goes to standard input.
  Result Run(const std::vector<std::string>& arguments, const Environment& environment = {},
             const std::string& input = "") const;

  // From now on runs tierstamp as an unprivileged user, so that file permissions apply: run as
  // root, the directory and its files are given to user and group 65534 and each run goes
  // through setpriv; run as any other user, nothing changes.
  void DropPrivileges();

 private:
  testing_support::TempDir dir_;
  bool unprivileged_ = false;
};

// Parses JSON output; fails the test when it does not parse.
using testing_support::ParseJson;

// The regular files of a directory, sorted by name.
std::vector<std::string> FilesIn(const std::string& directory);

}  // namespace tool_testing
