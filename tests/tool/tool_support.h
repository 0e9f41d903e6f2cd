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
#include "system.h"

namespace tool_testing {

// The files of tierstamp's tree on this system, and the separator of the paths it prints.
#ifdef _WIN32
inline constexpr char kToolFile[] = "tierstamp.exe";
inline constexpr char kLibraryFile[] = "vTierStampLocalData64.dll";
inline constexpr char kCourierFile[] = "vCourier.dll";
inline constexpr char kLoggerFile[] = "ScribeX64.dll";
inline constexpr char kSeparator = '\\';
// What tierstamp says of an argument that the command line cannot carry as text.
inline constexpr char kBadArgument[] = "is not valid Unicode text";
// The system's reason for a write to a full disk, as tierstamp names it.
inline constexpr char kDiskFull[] = "(error 112)";
// A file whose writes fail as on a full disk.
inline constexpr char kFullFile[] = "Z:\\dev\\full";
#else
inline constexpr char kToolFile[] = "tierstamp";
inline constexpr char kLibraryFile[] = "libvTierStampLocalData64.so";
inline constexpr char kCourierFile[] = "libvCourier.so";
inline constexpr char kLoggerFile[] = "libScribeX64.so";
inline constexpr char kSeparator = '/';
inline constexpr char kBadArgument[] = "not valid UTF-8";
inline constexpr char kDiskFull[] = "no space left on device";
inline constexpr char kFullFile[] = "/dev/full";
#endif

struct Result {
  int exit = -1;
  std::string out;
  std::string err;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

class ToolDir {
 public:
  // Copies tierstamp, the library and both stand-ins into a fresh directory. On Windows the
  // directory is laid out as the package is: tierstamp, the library and the courier in bin\,
  // the logger in stand-ins\ beside it, since the library would load a logger that lies beside
  // the program by itself; path() is bin\ there.
  // A KeystoneClient.ini with a ComputerID is laid where the library reads it: in a directory of
  // the tool's own on POSIX (TIERSTAMP_SYSTEM_DIR), in the system directory on Windows (and
  // removed again at the end, when it was not there before).
  ToolDir();
  ~ToolDir();
  ToolDir(const ToolDir&) = delete;
  ToolDir& operator=(const ToolDir&) = delete;
  const std::string& path() const { return path_; }
  // KeystoneClient.ini, which RemoveIni takes away.
  const std::string& iniFile() const { return ini_; }
  void RemoveIni();
  std::string File(const std::string& name) const { return path() + kSeparator + name; }
  std::string DatabasePath() const { return File(TIERSTAMP_DATABASE_FILE); }

  // Runs tierstamp with the arguments; variables starting with TIERSTAMP_ are cleared from the
  // environment except those given. input goes to standard input.
  Result Run(const std::vector<std::string>& arguments, const Environment& environment = {},
             const std::string& input = "") const;

  // Where a run's standard streams go and where it runs: an output or error file given here is
  // not read into the result; an empty one is the usual file, read as Run reads it.
  struct Streams {
    std::string output;
    std::string error;
    std::string directory;  // empty: this process's working directory
    std::string user;       // POSIX, after RunAsOtherUser: the number of the user instead of 65534
  };
  Result RunWith(const std::vector<std::string>& arguments, const Streams& streams,
                 const Environment& environment = {}, const std::string& input = "") const;

  // From now on runs tierstamp as an unprivileged user, so that file permissions apply: run as
  // root, the directory and its files are given to user and group 65534 and each run goes
  // through setpriv; run as any other user, nothing changes. POSIX only.
  void DropPrivileges();
  // From now on runs tierstamp as user 65534 with the supplementary groups given (group numbers
  // separated by commas; empty for none), leaving every file as it is. POSIX, run as root only.
  void RunAsOtherUser(const std::string& groups);

 private:
  // What this system adds to a run: words before the program's, variables.
  void PrepareLaunch(std::vector<std::string>* words, testing_support::ProcessSetup* setup) const;
  testing_support::TempDir dir_;
  std::string path_;
  std::string systemDir_;
  std::string ini_;
  bool ownIni_ = false;
  std::vector<std::string> runAs_;  // the words that start an unprivileged run
};

// Parses JSON output; fails the test when it does not parse.
using testing_support::ParseJson;

// A text as it stands inside the quotes of a JSON string (a Windows path's backslashes escaped).
std::string InJson(const std::string& text);

// Makes a directory.
void MakeDirectory(const std::string& path);

// Whether a file or directory exists.
bool Exists(const std::string& path);

// The regular files of a directory, sorted by name.
std::vector<std::string> FilesIn(const std::string& directory);

// Whether text holds part.
inline bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace tool_testing
