// Running tierstamp: the parts that both systems share; tool_support_posix.cpp and
// tool_support_win32.cpp add what a run needs on their system.
#include "tool_support.h"

#include "system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace tool_testing {

namespace fs = std::filesystem;
using testing_support::CopyFile;
using testing_support::ReadFile;
using testing_support::WriteFile;

ToolDir::ToolDir() {
#ifdef _WIN32
  path_ = dir_.path() + kSeparator + "bin";
  const std::string standIns = dir_.path() + kSeparator + "stand-ins";
  MakeDirectory(path_);
  MakeDirectory(standIns);
  const std::string logger = standIns + kSeparator + kLoggerFile;
#else
  path_ = dir_.path();
  const std::string logger = File(kLoggerFile);
#endif
  CopyFile(testing_support::BuildPath(TIERSTAMP_TOOL_PATH), File(kToolFile));
  fs::permissions(testing_support::FsPath(File(kToolFile)), fs::perms::owner_exec,
                  fs::perm_options::add);
  CopyFile(testing_support::LibraryPath(), File(kLibraryFile));
  CopyFile(testing_support::BuildPath(TIERSTAMP_STAND_IN_COURIER), File(kCourierFile));
  CopyFile(testing_support::BuildPath(TIERSTAMP_STAND_IN_SCRIBE), logger);
#ifdef _WIN32
  systemDir_ = testing_support::UseSystemDirectory("", "");
#else
  systemDir_ = dir_.path() + "/system";
  MakeDirectory(systemDir_);
#endif
  ini_ = systemDir_ + kSeparator + "KeystoneClient.ini";
  ownIni_ = !fs::exists(testing_support::FsPath(ini_));
  if (ownIni_) WriteFile(ini_, "[SYSTEM]\r\nComputerID=PC-TOOL-TEST\r\n");
}

ToolDir::~ToolDir() {
  if (ownIni_) RemoveIni();
}

// The error_code overload keeps a failed removal from throwing, which matters because the
// destructor calls this.
void ToolDir::RemoveIni() {
  std::error_code ignored;
  fs::remove(testing_support::FsPath(ini_), ignored);
}

// Escapes backslash and double quote only, so C:\a becomes C:\\a; control characters pass
// unescaped, and UTF-8 bytes stay as they are.
std::string InJson(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// create_directory also returns false for a directory that exists already, so that counts as a
// failure too. The parent must exist, and the test runs on after the failure.
void MakeDirectory(const std::string& path) {
  std::error_code error;
  if (!fs::create_directory(testing_support::FsPath(path), error))
    ADD_FAILURE() << "cannot make the directory " << path << ": " << error.message();
}

bool Exists(const std::string& path) { return fs::exists(testing_support::FsPath(path)); }

std::vector<std::string> FilesIn(const std::string& directory) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(testing_support::FsPath(directory)))
    if (entry.is_regular_file()) files.push_back(entry.path().u8string());
  // directory_iterator gives no fixed order; sorting makes the result comparable.
  std::sort(files.begin(), files.end());
  return files;
}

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
  PrepareLaunch(&words, &setup);
  if (!streams.user.empty())
    for (std::string& word : words)
      if (word == "--reuid=65534") word = "--reuid=" + streams.user;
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
