// What the store needs from the operating system, and nothing else. The store code calls only
// the functions of this header; one implementation file per system fills the table of services
// (platform_posix.cpp, platform_win32.cpp).
//
// Every service is one entry of the table Services. The calls below go through Current(), the
// table in use: kSystemServices unless a test replaced entries, so production pays one indirect
// call per service. A test replaces one entry at a time and puts it back before it ends (the
// store must not run on another thread meanwhile).
//
// Buffers are the caller's, with their capacity in bytes. A function that fills one answers false
// when the value does not fit, and then leaves the buffer as an empty text: a cut value would
// name another file, host or key.
//
// Paths are byte texts. The paths that this layer answers (OwnModulePath, JoinPath) are UTF-8, the
// form in which SQLite takes a file name: the marking store hands its database path to
// sqlite3_open as it gets it. On POSIX the file system's bytes are used as they are, so there is
// nothing to convert; the Windows file converts from the system's wide names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tierstamp {

namespace platform {

// The local calendar time of the machine's time zone.
struct LocalTime {
  int year, month, day, hour, minute, second;  // month 1..12
};

// Why a call of this layer failed: the system's error code (errno on POSIX, GetLastError() on
// Windows; 0 when this layer itself refused) and a text that names the step that failed and,
// for a system error, gives the system's description of it ("open: Permission denied").
struct SystemError {
  int code = 0;
  char text[160] = "";
};

// A loaded module (FindLoadedModule, LoadModule): the system's handle, known here only by its
// address and handed back to ModuleSymbol.
struct Module;

// An open replay-lock file (OpenReplayLock). Its layout is the platform file's own: the store
// code only passes its address back.
struct ReplayLockFile;

// The answers of TryReplayLock.
enum ReplayLockResult { kReplayLockHeld, kReplayLockBusy, kReplayLockFailed };

struct Services {
  // Hands one text to the debug-output channel as it stands (no prefix, no line end added).
  void (*DebugOutput)(const char* text);

  // True when somebody listens on the debug-output channel, so callers can skip formatting.
  bool (*DebugOutputEnabled)();

  // Blocks the calling thread for the given number of milliseconds (monotonic clock).
  void (*SleepMs)(unsigned milliseconds);

  // Milliseconds on a clock that never goes back (from an arbitrary start): how long a wait has
  // lasted.
  uint64_t (*MonotonicMs)();

  // The current local time; false when the clock cannot be read.
  bool (*LocalNow)(LocalTime* now);

  // Start and stop of the socket layer, around HostName and HostAddress. Start answers 0 on
  // success, else the error code; on POSIX both do nothing and start always succeeds.
  int (*SocketsStartup)();
  void (*SocketsCleanup)();

  // This computer's host name. Answers 0, or the system's error code (a name that does not fit
  // is an error, and leaves an empty text).
  int (*HostName)(char* name, size_t capacity);

  // The IPv4 address of a host name in dotted decimal: the first non-loopback address that
  // resolving gives, else the first non-loopback address of this machine's interfaces, else the
  // first address resolved. Answers 0, or the resolver's error code.
  int (*HostAddress)(const char* hostName, char* address, size_t capacity);

  // Full path of the file of the module that contains this code (the library itself), UTF-8.
  bool (*OwnModulePath)(char* path, size_t capacity);

  // Base address of the module that contains this code.
  const void* (*OwnModuleBase)();

  // A module already loaded under this path or file name, or null. Never loads anything, and
  // for a bare file name never looks at the file system: it compares the names (file name or
  // soname) of the modules loaded.
  Module* (*FindLoadedModule)(const char* pathOrName);

  // Loads a module by path, or by bare file name through the loader's usual search; null on
  // failure.
  Module* (*LoadModule)(const char* pathOrName);

  // An export of a loaded module, or null.
  void* (*ModuleSymbol)(Module* module, const char* name);

  // Whether a LoadModule by bare file name could now find a module that it did not find before:
  // true at the first call, then only when one of the directories that such a load searches
  // changed since the previous call (a file created, moved in, written or given other rights
  // there, or the loader's own cache of system libraries rewritten), and at every call where the
  // system cannot tell. The caller makes the calls one at a time.
  bool (*ModuleSearchChanged)();

  // True when the path names an existing file or directory.
  bool (*PathExists)(const char* path);

  // The directory that holds the client product's system-wide settings files.
  bool (*SystemDirectory)(char* path, size_t capacity);

  // Reads one value of an INI file: platform::ReadProfileString (platform/profile.h), which
  // tierstamp reads the same files with.
  void (*ProfileString)(const char* file, const char* section, const char* key,
                        const char* defaultValue, char* value, size_t capacity);

  // The path of the file `name` in `directory`, joined by the system's separator ("/" on POSIX,
  // "\\" on Windows). With `inFolderOf` set, `directory` is the path of a file and name goes
  // beside it: the path is cut after its last separator (on Windows "\\" and "/" both count;
  // without a separator name stands alone). Whole or nothing: false and an empty text when the
  // result does not fit.
  bool (*JoinPath)(const char* directory, const char* name, bool inFolderOf, char* path,
                   size_t capacity);

  // The lock that serialises the replays of the audit entries parked in one database, across
  // the threads, processes, sessions and users of this machine: a lock on the file
  // "<database>-replay" beside the database at databasePath (UTF-8, as SQLite names the file),
  // created when missing. A lock on a file is the same for every spelling of its path, and the
  // system drops it when its holder ends. OpenReplayLock opens the file, without locking it; when
  // it cannot be opened it answers null and says why in *error. TryReplayLock tries once, without
  // waiting, to take its lock: kReplayLockHeld, kReplayLockBusy while another holder has it,
  // kReplayLockFailed when it cannot be locked, with the reason in *error; the caller waits
  // between tries. CloseReplayLock lets the lock go, when held, and closes the file (null does
  // nothing). No write of the database ever waits for it. No child process keeps it: it is not
  // inherited through exec, and on POSIX a child forked without exec closes its copy.
  ReplayLockFile* (*OpenReplayLock)(const char* databasePath, SystemError* error);
  ReplayLockResult (*TryReplayLock)(ReplayLockFile* lock, SystemError* error);
  void (*CloseReplayLock)(ReplayLockFile* lock);
};

// The table of this system, defined by its platform file.
extern const Services kSystemServices;

// The table in use: a copy of kSystemServices, made at the first call, whose entries a test may
// replace.
inline Services& Current() {
  static Services current = kSystemServices;
  return current;
}

inline void DebugOutput(const char* text) { Current().DebugOutput(text); }
inline bool DebugOutputEnabled() { return Current().DebugOutputEnabled(); }
inline void SleepMs(unsigned milliseconds) { Current().SleepMs(milliseconds); }
inline uint64_t MonotonicMs() { return Current().MonotonicMs(); }
inline bool LocalNow(LocalTime* now) { return Current().LocalNow(now); }
inline int SocketsStartup() { return Current().SocketsStartup(); }
inline void SocketsCleanup() { Current().SocketsCleanup(); }
inline int HostName(char* name, size_t capacity) { return Current().HostName(name, capacity); }
inline int HostAddress(const char* hostName, char* address, size_t capacity) {
  return Current().HostAddress(hostName, address, capacity);
}
inline bool OwnModulePath(char* path, size_t capacity) {
  return Current().OwnModulePath(path, capacity);
}
inline const void* OwnModuleBase() { return Current().OwnModuleBase(); }
inline Module* FindLoadedModule(const char* pathOrName) {
  return Current().FindLoadedModule(pathOrName);
}
inline Module* LoadModule(const char* pathOrName) { return Current().LoadModule(pathOrName); }
inline void* ModuleSymbol(Module* module, const char* name) {
  return Current().ModuleSymbol(module, name);
}
inline bool ModuleSearchChanged() { return Current().ModuleSearchChanged(); }
inline bool PathExists(const char* path) { return Current().PathExists(path); }
inline bool SystemDirectory(char* path, size_t capacity) {
  return Current().SystemDirectory(path, capacity);
}
inline void ProfileString(const char* file, const char* section, const char* key,
                          const char* defaultValue, char* value, size_t capacity) {
  Current().ProfileString(file, section, key, defaultValue, value, capacity);
}
inline bool JoinPath(const char* directory, const char* name, bool inFolderOf, char* path,
                     size_t capacity) {
  return Current().JoinPath(directory, name, inFolderOf, path, capacity);
}

inline ReplayLockFile* OpenReplayLock(const char* databasePath, SystemError* error) {
  return Current().OpenReplayLock(databasePath, error);
}
inline ReplayLockResult TryReplayLock(ReplayLockFile* lock, SystemError* error) {
  return Current().TryReplayLock(lock, error);
}
inline void CloseReplayLock(ReplayLockFile* lock) { Current().CloseReplayLock(lock); }

}  // namespace platform

}  // namespace tierstamp
