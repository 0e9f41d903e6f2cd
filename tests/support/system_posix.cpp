// Test support: the system calls of a POSIX host.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "host.h"
#include "system.h"

namespace testing_support {

namespace fs = std::filesystem;

namespace {

// Implements the test host's operations on Linux by way of libdl, flock, /proc and fork with exec.
// Failures that a caller must notice mostly become std::runtime_error, while lookups answer null
// or false. Starting a child runs in two halves: the environment and the argument arrays are built
// in the parent, then the child redirects its streams and execs, reporting a failure back over a
// pipe. A process id that StartProcess returns must go to WaitProcess, which reaps it. Debug and
// system-directory settings live in this process's environment, so children started later inherit
// them unless their setup clears or replaces them.
std::runtime_error SystemError(const std::string& what, int error) {
  return std::runtime_error(what + ": " + strerror(error));
}

// This process's environment without the variables whose names start with the prefix, with the
// given ones set: name=value entries for execve.
std::vector<std::string> Environment(const ProcessSetup& setup) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    // An entry "A=b=c" has the name "A"; without an equals sign the whole text counts as the name.
    const std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& variable : setup.variables) replaced = replaced || name == variable.first;
    // An empty prefix would match every name, hence the first test.
    const bool cleared = !setup.clearPrefix.empty() && name.rfind(setup.clearPrefix, 0) == 0;
    if (!replaced && !cleared) entries.push_back(text);
  }
  // Added after the filtering, so a variable set here survives even when its name starts with the
  // cleared prefix.
  for (const auto& variable : setup.variables)
    entries.push_back(variable.first + "=" + variable.second);
  return entries;
}

// In the child: opens a file onto a standard stream, or leaves the stream as it is when the path
// is empty. Only calls that are safe between fork and exec.
bool Redirect(const char* path, int flags, int stream) {
  if (!*path) return true;
  const int fd = open(path, flags | O_CLOEXEC, 0644);
  return fd >= 0 && dup2(fd, stream) == stream;
}

}  // namespace

std::string MakeTempDirectory() {
  // mkdtemp replaces the six X's in place, so the string must be writable and afterwards holds the
  // real path.
  std::string pattern = (fs::temp_directory_path() / "tierstamp-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void* LoadModuleFile(const std::string& path) {
  // RTLD_NOW makes an unresolved symbol fail here instead of at some later call.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) throw std::runtime_error(dlerror());
  return module;
}

void* LoadedModule(const std::string& pathOrName) {
  return dlopen(pathOrName.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

void* ModuleExport(void* module, const char* name) { return module ? dlsym(module, name) : nullptr; }

void UnloadModule(void* module) { dlclose(module); }

// A dlopen handle is opaque, so the base comes from an address inside the module; an address in no
// module leaves info zeroed and gives null.
const void* ModuleBase(void*, void* exportedAddress) {
  Dl_info info{};
  dladdr(exportedAddress, &info);
  return info.dli_fbase;
}

bool ModuleNamedLoaded(const std::string& fileName) {
  return ReadFile("/proc/self/maps").find(fileName) != std::string::npos;
}

HeldFileLock::HeldFileLock(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw SystemError("cannot open " + path, errno);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    close(fd);
    throw SystemError("cannot lock " + path, error);
  }
  file_ = reinterpret_cast<void*>(static_cast<intptr_t>(fd));
}

// Closing the descriptor releases the flock with it.
HeldFileLock::~HeldFileLock() { close(static_cast<int>(reinterpret_cast<intptr_t>(file_))); }

bool FileHeldOpen(const std::string& path) {
  for (auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // The error overload matters: a descriptor may vanish during the walk, which then yields an
    // empty path instead of an exception. The link target is absolute, so path must be too.
    if (fs::read_symlink(fd.path(), error) == path) return true;
  }
  return false;
}

std::string MachineHostName() {
  char name[256] = {};
  // The last byte stays zero, so a truncated name is still terminated.
  gethostname(name, sizeof name - 1);
  return name;
}

DebugChannel::DebugChannel(const std::string& directory, bool enabled)
    : file_(directory + "/debug-output.txt") {
  if (enabled) {
    setenv("TIERSTAMP_DEBUG_OUTPUT", file_.c_str(), 1);
  } else {
    unsetenv("TIERSTAMP_DEBUG_OUTPUT");
  }
}

std::string DebugChannel::Read() const { return ReadFile(file_); }
void DebugChannel::Clear() { WriteFile(file_, ""); }

std::string UseSystemDirectory(const std::string& requested, const std::string& fallback) {
  const std::string& directory = requested.empty() ? fallback : requested;
  setenv("TIERSTAMP_SYSTEM_DIR", directory.c_str(), 1);
  return directory;
}

ProcessId StartProcess(const std::vector<std::string>& arguments, const ProcessSetup& setup) {
  // Everything the child needs is made before the fork: between fork and exec it only redirects,
  // changes directory and execs.
  std::vector<std::string> words = arguments, variables = Environment(setup);
  std::vector<char*> argv, envp;
  // argv and envp point into these strings, so neither vector may change before the fork.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const char* input = setup.inputFile.c_str();
  const char* output = setup.outputFile.c_str();
  const char* error = setup.errorFile.c_str();
  const char* directory = setup.directory.c_str();
  constexpr int kWrite = O_WRONLY | O_CREAT | O_TRUNC;
  // The child writes errno here when it cannot exec; the pipe closes unwritten when it does.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw SystemError("pipe2", errno);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int failure = 0;
    // If the parent died before prctl took effect, no death signal would come; the changed parent
    // id reveals that.
    if (getppid() != parent) _exit(127);
    // Output comes before error: with an output file and no error file, stderr duplicates stdout
    // and shares its file offset.
    if (!Redirect(input, O_RDONLY, STDIN_FILENO) || !Redirect(output, kWrite, STDOUT_FILENO) ||
        (*output && !*error && dup2(STDOUT_FILENO, STDERR_FILENO) != STDERR_FILENO) ||
        !Redirect(error, kWrite, STDERR_FILENO) || (*directory && chdir(directory) != 0)) {
      failure = errno;
    } else {
      execve(argv[0], argv.data(), envp.data());
      failure = errno;
    }
    ssize_t written = write(report[1], &failure, sizeof failure);
    (void)written;
    _exit(127);
  }
  const int forkError = errno;
  // While the parent held this end open, the read below would never see end of file after a
  // successful exec.
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    throw SystemError("fork " + arguments.at(0), forkError);
  }
  int failure = 0;
  ssize_t got;
  do {
    got = read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  // A whole int means that the child failed before or at exec; it is reaped before the throw. Zero
  // bytes mean that exec succeeded.
  if (got == static_cast<ssize_t>(sizeof failure)) {
    WaitProcess(child);
    throw SystemError("execve " + arguments.at(0), failure);
  }
  return child;
}

int WaitProcess(ProcessId process) {
  int status = 0;
  while (waitpid(process, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // Exit code 3 gives 3; death by SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ThisProgram() { return fs::read_symlink("/proc/self/exe").string(); }

}  // namespace testing_support
