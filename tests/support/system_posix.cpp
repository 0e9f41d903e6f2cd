// Test support: the system calls of a POSIX host.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "host.h"
#include "system.h"

namespace testing_support {

namespace fs = std::filesystem;

std::string MakeTempDirectory() {
  std::string pattern = (fs::temp_directory_path() / "tierstamp-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void* LoadModuleFile(const std::string& path) {
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) throw std::runtime_error(dlerror());
  return module;
}

void* LoadedModule(const std::string& pathOrName) {
  return dlopen(pathOrName.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

void* ModuleExport(void* module, const char* name) { return module ? dlsym(module, name) : nullptr; }

void UnloadModule(void* module) { dlclose(module); }

const void* ModuleBase(void*, void* exportedAddress) {
  Dl_info info{};
  dladdr(exportedAddress, &info);
  return info.dli_fbase;
}

bool ModuleNamedLoaded(const std::string& fileName) {
  return ReadFile("/proc/self/maps").find(fileName) != std::string::npos;
}

bool FileHeldOpen(const std::string& path) {
  for (auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(fd.path(), error) == path) return true;
  }
  return false;
}

std::string MachineHostName() {
  char name[256] = {};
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

}  // namespace testing_support
