// Running tierstamp on POSIX: posix_spawn, with setpriv for an unprivileged run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "tool_support.h"

extern char** environ;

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
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry)
    if (strncmp(*entry, "TIERSTAMP_", 10) != 0) variables.push_back(*entry);
  bool systemDirGiven = false;
  for (const auto& [name, value] : environment) {
    variables.push_back(name + "=" + value);
    systemDirGiven = systemDirGiven || name == "TIERSTAMP_SYSTEM_DIR";
  }
  if (!systemDirGiven) variables.push_back("TIERSTAMP_SYSTEM_DIR=" + systemDir_);

  std::vector<char*> argv, envp;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  std::string in = File(".stdin");
  std::string out = streams.output.empty() ? File(".stdout") : streams.output;
  std::string err = streams.error.empty() ? File(".stderr") : streams.error;
  WriteFile(in, input);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!streams.directory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, streams.directory.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  Result result;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << strerror(spawned);
    return result;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (streams.output.empty()) result.out = ReadFile(out);
  if (streams.error.empty()) result.err = ReadFile(err);
  return result;
}

}  // namespace tool_testing
