// What tierstamp needs from the system: its own place, files, modules and the environment. One
// implementation file per system (system_posix.cpp, system_win32.cpp); paths are UTF-8 on both.
#pragma once

#include <string>

#include "platform/module_names.h"

namespace tool_system {

// The file names of the store library, its sibling and the external logger on this system.
using tierstamp::module_names::kCourierFile;
using tierstamp::module_names::kLibraryFile;
using tierstamp::module_names::kLoggerFile;
// Where the library is looked for without --lib, as the help says it.
extern const char kDefaultLibrary[];
// An example of the help with its paths in this system's form: on POSIX as written; on Windows
// each path that begins with one of the examples' folders (/srv/docs/, /backup/, /tmp/,
// /var/backups/) in a Windows folder, its backslashes doubled inside a JSON string.
std::string ExampleInSystemForm(const std::string& example);
// Who runs with privileges, as messages name them: "root", "an administrator".
extern const char kPrivilegedAccount[];
// What the help says of the examples' quoting: empty where they are written as a POSIX shell
// takes them.
extern const char kExampleQuoting[];
// The separator of the paths that tierstamp builds.
extern const char kSeparator;

// The directory of this program's file.
std::string ProgramDirectory();
// Where an installed tree keeps the library, and where tierstamp --trace looks for the stand-in
// logger besides the program's and the library's own directories.
std::string InstalledLibraryDirectory();
std::string StandInDirectory();
// The directory made absolute and free of links where the system can; else as given.
std::string AbsoluteDirectory(const std::string& directory);
// A file's path made absolute by the system's rules, as its loader and its file calls read it:
// on Windows a drive's root (C:\x.dll), a path relative to a drive's current directory
// (C:x.dll) or to the current drive's root (\x.dll), UNC paths (\\server\share\x.dll) and
// \\?\ paths, which stay as they are; on POSIX its directory is also freed of links. Else as
// given.
std::string AbsolutePath(const std::string& path);
// Where the last separator of a path stands (both "/" and "\\" on Windows), or npos.
size_t LastSeparator(const std::string& path);

enum class FileKind { kMissing, kFile, kDirectory, kOther };
FileKind KindOf(const std::string& path);
bool Exists(const std::string& path);
// Whether this process may read, or write, the file or directory (a directory: make files in it).
bool MayRead(const std::string& path);
bool MayWrite(const std::string& path);
// The system's words for a file or directory that this process may not use, as a cause
// names it: "permission denied" on POSIX, "access denied" on Windows.
extern const char kDenied[];
// What a cause says of a directory that does not exist, naming it: "no such directory: DIR"
// on POSIX; on Windows "no such folder: DIR", or "no such drive: Q:" when its drive is missing.
// Empty when the directory exists.
std::string MissingDirectory(const std::string& directory);
// The bytes that this process may still write on the file system of a directory; the largest
// value when the system cannot tell.
unsigned long long FreeBytes(const std::string& directory);
// Creates an empty file that must not exist yet. Answers false with the system's reason in
// *reason, and *exists telling whether the file was there already, when it cannot.
bool CreateNewFile(const std::string& path, bool* exists, std::string* reason);
void RemoveFile(const std::string& path);
// The whole file; false with the reason in *reason when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* out, std::string* reason);

// Loads a module by its full path; null with the system's reason in *reason. global: its
// symbols serve modules loaded later (the logger, which the library finds by name).
void* LoadModule(const std::string& path, bool global, std::string* reason);
void* ModuleSymbol(void* module, const char* name);

// The directory where the library reads KeystoneClient.ini: on POSIX the library's own answer
// (platform::PosixSystemDirectory: TIERSTAMP_SYSTEM_DIR or /etc), the system directory on
// Windows.
std::string SystemDirectory();

// Sets a variable of this process's environment, for the modules it loads.
void SetVariable(const char* name, const std::string& value);

}  // namespace tool_system
