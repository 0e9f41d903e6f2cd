// What the store needs from the operating system, and nothing else. The store code calls only
// these functions; one implementation file per system provides them (platform_posix.cpp here).
//
// Buffers are the caller's, with their capacity in bytes. A function that fills one answers false
// when the value does not fit, and then leaves the buffer as an empty text: a cut value would
// name another file, host or key.
#pragma once

#include <cstddef>

namespace platform {

// Hands one text to the debug-output channel as it stands (no prefix, no line end added).
void DebugOutput(const char* text);

// True when somebody listens on the debug-output channel, so callers can skip formatting.
bool DebugOutputEnabled();

// Blocks the calling thread for the given number of milliseconds (monotonic clock).
void SleepMs(unsigned milliseconds);

// Full path of the file of the module that contains this code (the library itself).
bool OwnModulePath(char* path, size_t capacity);

// Base address of the module that contains this code.
const void* OwnModuleBase();

// The platform file name of a module named as on the original system: a trailing ".dll" (any
// letter case) is dropped, "lib" is put before and ".so" after: "vCourier.dll" -> "libvCourier.so".
bool ModuleFileName(const char* name, char* fileName, size_t capacity);

// A module already loaded under this path or name, or null. Never loads anything.
void* FindLoadedModule(const char* pathOrName);

// Loads a module by path, or by bare name through the loader's usual search; null on failure.
void* LoadModule(const char* pathOrName);

// An export of a loaded module, or null.
void* ModuleSymbol(void* module, const char* name);

// True when the path names an existing file or directory.
bool PathExists(const char* path);

// The directory that holds the client product's system-wide settings files.
bool SystemDirectory(char* path, size_t capacity);

// Reads one value of an INI file with the profile rules: section and key names match without
// regard to ASCII letter case, blanks around names and values are trimmed, lines starting with
// ';' are comments. A missing file, section or key gives defaultValue. A value that does not fit
// is cut to capacity - 1 bytes, as a profile read does.
void ProfileString(const char* file, const char* section, const char* key,
                   const char* defaultValue, char* value, size_t capacity);

// Start and stop of the socket layer. Always succeed here; kept so that callers read the same on
// every system. Start answers 0 on success, else the error code.
int SocketsStartup();
void SocketsCleanup();

// This computer's host name. Answers 0, or the system's error code.
int HostName(char* name, size_t capacity);

// The IPv4 address of a host name in dotted decimal: the first non-loopback address that
// resolving gives, else the first non-loopback address of this machine's interfaces, else the
// first address resolved. Answers 0, or the resolver's error code.
int HostAddress(const char* hostName, char* address, size_t capacity);

// The local calendar time of the machine's time zone.
struct LocalTime {
  int year, month, day, hour, minute, second;  // month 1..12
};
bool LocalNow(LocalTime* now);

}  // namespace platform
