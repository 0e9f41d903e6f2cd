// Test support: the system calls of a host, one implementation file per system
// (system_posix.cpp, system_win32.cpp). Everything else in tests/support is shared.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// A fresh directory under the system's temporary directory.
std::string MakeTempDirectory();

// Loads a module by path; throws with the system's reason when it cannot be loaded.
void* LoadModuleFile(const std::string& path);
// A module already loaded in this process under this path or file name, or null.
void* LoadedModule(const std::string& pathOrName);
void* ModuleExport(void* module, const char* name);
void UnloadModule(void* module);
// Load address of a loaded module, as the logger record's module field carries it.
const void* ModuleBase(void* module, void* exportedAddress);

// True when some module of this file name is loaded in this process, from any directory.
bool ModuleNamedLoaded(const std::string& fileName);

// True when this process holds the file open (a connection to a database, say).
bool FileHeldOpen(const std::string& path);

// An exclusive lock on a file, as another process of the machine takes it: flock on POSIX,
// LockFileEx on its first byte on Windows, on a descriptor or handle of its own (the file is made
// when missing). Held for the life of the object; throws when the file cannot be opened or locked.
class HeldFileLock {
 public:
  explicit HeldFileLock(const std::string& path);
  ~HeldFileLock();
  HeldFileLock(const HeldFileLock&) = delete;
  HeldFileLock& operator=(const HeldFileLock&) = delete;

 private:
  void* file_;
};

// This machine's host name, as the system answers it.
std::string MachineHostName();

// The library's debug-output channel as this process reads it: on POSIX the file that
// TIERSTAMP_DEBUG_OUTPUT names (one per library copy, since the library reads the setting once
// per load), on Windows OutputDebugStringA read as a debug-output viewer does.
class DebugChannel {
 public:
  // Starts reading the channel for a library about to be loaded; the file lives in directory.
  DebugChannel(const std::string& directory, bool enabled);
  // What the library wrote since the start or the last Clear, in order and unchanged.
  std::string Read() const;
  void Clear();

 private:
  std::string file_;
};

// Points the library at the directory where it reads KeystoneClient.ini and answers it. On POSIX
// the host picks it (TIERSTAMP_SYSTEM_DIR): the requested one, else the fallback. On Windows it
// is the system directory, and a requested one throws.
std::string UseSystemDirectory(const std::string& requested, const std::string& fallback);

// How a child process starts: where, with which environment, and where its standard streams go.
struct ProcessSetup {
  std::string directory;   // its working directory; empty: this process's
  std::string clearPrefix; // variables of this process whose names start so are not passed on
  std::vector<std::pair<std::string, std::string>> variables;  // set for the child
  std::string inputFile;   // standard input; empty: this process's
  std::string outputFile;  // standard output; empty: this process's
  std::string errorFile;   // standard error; empty: the output file, else this process's
};

#ifdef _WIN32
using ProcessId = void*;  // the process handle
#else
using ProcessId = int;    // the process id
#endif

// Starts a program (arguments[0], a full path) by CreateProcessW on Windows, fork and execve on
// POSIX; answers the process, or throws with the system's reason. The child is ended when this
// process ends first.
ProcessId StartProcess(const std::vector<std::string>& arguments, const ProcessSetup& setup);
// Waits for the child's end and answers its exit code, on POSIX 128 + the signal that ended it
// as a shell reports it; the process is done with (handle closed, child reaped).
int WaitProcess(ProcessId process);

// Runs a program and waits for its end: its exit code.
int RunProcess(const std::vector<std::string>& arguments, const ProcessSetup& setup);
// Runs a program in a directory with PATH set to searchPath and waits for its end: its exit
// code, with its standard output and error in *output.
int RunProcess(const std::vector<std::string>& arguments, const std::string& directory,
               const std::string& searchPath, std::string* output);
// The full path of this test program.
std::string ThisProgram();

}  // namespace testing_support
