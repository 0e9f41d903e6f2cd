#include "library.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "report.h"

namespace {

constexpr const char kLibraryFile[] = "libvTierStampLocalData64.so";
constexpr const char kLoggerFile[] = "libScribeX64.so";
constexpr const char kCourierFile[] = "libvCourier.so";
constexpr const char kDatabaseFile[] = "vTierStampData.db";

// The directory of this program's file.
std::string ProgramDirectory() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  path[length] = '\0';
  char* slash = strrchr(path, '/');
  return slash ? std::string(path, slash) : std::string(".");
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The installed tree keeps the library in the library directory, relative to this program's.
std::string InstalledLibraryDirectory() {
  return ProgramDirectory() + "/" + TIERSTAMP_TOOL_LIBDIR;
}

}  // namespace

StoreLibrary::StoreLibrary(const std::string& libraryPath, bool trace) : trace_(trace) {
  std::string path = libraryPath;
  if (path.empty()) {
    path = ProgramDirectory() + "/" + kLibraryFile;
    if (!Exists(path)) path = InstalledLibraryDirectory() + "/" + kLibraryFile;
  }
  // The library finds its database in its own directory as it was loaded; a directory made
  // absolute and free of symbolic links here names the same place for the library and for us.
  size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  if (directory.empty()) directory = "/";
  char resolved[PATH_MAX];
  directory_ = realpath(directory.c_str(), resolved) ? resolved : directory;
  path_ = directory_ + (directory_.back() == '/' ? "" : "/") + file;
}

bool StoreLibrary::HasCourier() const { return Exists(directory_ + "/" + kCourierFile); }

std::string StoreLibrary::DatabasePath() const {
  return directory_ + (directory_.back() == '/' ? "" : "/") + kDatabaseFile;
}

void StoreLibrary::LoadLogger() {
  std::string candidates[] = {ProgramDirectory() + "/" + kLoggerFile,
                              InstalledLibraryDirectory() + "/" + kLoggerFile,
                              directory_ + "/" + kLoggerFile};
  for (const std::string& candidate : candidates) {
    if (!Exists(candidate)) continue;
    if (dlopen(candidate.c_str(), RTLD_NOW | RTLD_GLOBAL)) return;
    if (trace_)
      fprintf(stderr, "tierstamp: --trace: cannot load %s: %s\n", candidate.c_str(), dlerror());
    return;
  }
  if (trace_)
    fprintf(stderr,
          "tierstamp: --trace: no %s beside tierstamp or the library; logger messages are not "
          "shown\n",
          kLoggerFile);
}

void StoreLibrary::Load() {
  if (module_) return;
  if (trace_ || watchCourier_) {
    messages_ = std::make_unique<TraceLines>(trace_);
    if (!messages_->file().empty()) {
      // Read by the library when it loads, and by the stand-in logger at every message.
      if (trace_) setenv("TIERSTAMP_DEBUG_OUTPUT", messages_->file().c_str(), 1);
      setenv("TIERSTAMP_SCRIBE_OUTPUT", messages_->file().c_str(), 1);
    }
    LoadLogger();
  }
  if (!Exists(path_))
    throw Failure(kExitLibrary, "no store library at " + path_ + " (name one with --lib FILE)");
  module_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module_) throw Failure(kExitLibrary, "cannot load " + path_ + ": " + dlerror());
  create_ = reinterpret_cast<void* (*)(const wchar_t*)>(dlsym(module_, "vCreateObject"));
  release_ = reinterpret_cast<void (*)(const wchar_t*, void*)>(dlsym(module_, "vReleaseObject"));
  if (!create_ || !release_)
    throw Failure(kExitLibrary, path_ + " does not export vCreateObject and vReleaseObject");
}

StoreLibrary::~StoreLibrary() = default;

std::vector<int> StoreLibrary::TakeCourierAnswers() {
  return messages_ ? messages_->TakeCourierAnswers() : std::vector<int>();
}

void* StoreLibrary::Create(const wchar_t* name) {
  Load();
  void* object = create_(name);
  if (!object) {
    char narrow[64];
    snprintf(narrow, sizeof narrow, "%ls", name);
    throw Failure(kExitLibrary, path_ + " gave no " + narrow + " object");
  }
  return object;
}

void StoreLibrary::Release(const wchar_t* name, void* object) {
  if (release_ && object) release_(name, object);
}
