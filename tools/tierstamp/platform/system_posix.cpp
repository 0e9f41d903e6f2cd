// tierstamp's system calls on POSIX.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/profile.h"
#include "platform/system.h"

using namespace tierstamp;

namespace tool_system {

const char kDefaultLibrary[] = TIERSTAMP_MODULE_FILE(TIERSTAMP_MODULE_LIBRARY) " beside\n"
    "                    tierstamp, or in the library directory of its installed tree";

std::string ExampleInSystemForm(const std::string& example) { return example; }
const char kExampleQuoting[] = "";
const char kSeparator = '/';

std::string ProgramDirectory() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  path[length] = '\0';
  char* slash = strrchr(path, '/');
  return slash ? std::string(path, slash) : std::string(".");
}

// The installed tree keeps the library, and beside it the stand-ins, in the library directory,
// relative to this program's.
std::string InstalledLibraryDirectory() {
  return ProgramDirectory() + "/" + TIERSTAMP_TOOL_LIBDIR;
}
std::string StandInDirectory() { return InstalledLibraryDirectory(); }

std::string AbsoluteDirectory(const std::string& directory) {
  char resolved[PATH_MAX];
  return realpath(directory.c_str(), resolved) ? resolved : directory;
}

std::string AbsolutePath(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  std::string absolute = AbsoluteDirectory(directory);
  return absolute + (absolute.back() == '/' ? "" : "/") + path.substr(slash + 1);
}

size_t LastSeparator(const std::string& path) { return path.rfind('/'); }

FileKind KindOf(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return FileKind::kMissing;
  if (S_ISDIR(info.st_mode)) return FileKind::kDirectory;
  return S_ISREG(info.st_mode) ? FileKind::kFile : FileKind::kOther;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool MayRead(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

bool MayWrite(const std::string& path) {
  struct stat info;
  bool directory = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  return access(path.c_str(), directory ? W_OK | X_OK : W_OK) == 0;
}

const char kPrivilegedAccount[] = "root";

const char kDenied[] = "permission denied";

std::string MissingDirectory(const std::string& directory) {
  return KindOf(directory) == FileKind::kMissing ? "no such directory: " + directory : "";
}

unsigned long long FreeBytes(const std::string& directory) {
  struct statvfs info;
  if (statvfs(directory.c_str(), &info) != 0) return ~0ULL;
  return static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
}

bool CreateNewFile(const std::string& path, bool* exists, std::string* reason) {
  struct stat info;
  *exists = lstat(path.c_str(), &info) == 0;
  if (*exists) return false;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    *exists = errno == EEXIST;
    *reason = strerror(errno);
    return false;
  }
  close(fd);
  return true;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

bool ReadWholeFile(const std::string& path, std::string* out, std::string* reason) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *reason = strerror(errno);
    return false;
  }
  std::ostringstream in;
  in << file.rdbuf();
  *out = in.str();
  return true;
}

void* LoadModule(const std::string& path, bool global, std::string* reason) {
  void* module = dlopen(path.c_str(), RTLD_NOW | (global ? RTLD_GLOBAL : RTLD_LOCAL));
  if (!module) *reason = dlerror();
  return module;
}

void* ModuleSymbol(void* module, const char* name) { return dlsym(module, name); }

std::string SystemDirectory() { return platform::PosixSystemDirectory(); }

void SetVariable(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

}  // namespace tool_system
