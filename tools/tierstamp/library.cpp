/*
 * Works out where the store library lies, loads it once and hands out its objects through the two
 * exports. The constructor only settles paths, and the courier and database paths follow from
 * directory_. Load keeps a fixed order: the refusal check, the message pipe and its environment
 * variables, the logger, then the library. Create calls Load itself, while WatchCourier has an
 * effect only if it is called before that.
 */
#include "library.h"

#include <cstdio>
#include <cstring>

#include "TierstampContract.h"
#include "exposure.h"
#include "platform/output.h"
#include "platform/system.h"
#include "report.h"

using namespace tool_system;

namespace {

constexpr const char kDatabaseFile[] = TIERSTAMP_DATABASE_FILE;

std::string Join(const std::string& directory, const char* file) {
  // A root already ends in its separator, so "/" and a file name join without doubling it.
  bool separated = !directory.empty() && LastSeparator(directory) == directory.size() - 1;
  return directory + (separated ? "" : std::string(1, kSeparator)) + file;
}

}  // namespace

StoreLibrary::StoreLibrary(const std::string& libraryPath, bool trace) : trace_(trace) {
  std::string path = libraryPath;
  if (path.empty()) {
    path = Join(ProgramDirectory(), kLibraryFile);
    // The installed path is taken without a test of its own; if nothing is there either, Load
    // throws and names that path.
    if (!Exists(path)) path = Join(InstalledLibraryDirectory(), kLibraryFile);
  }
  // The library finds its database in its own directory as it was loaded; the path made
  // absolute here by the system's rules names the same place for the loader and for us.
  path_ = AbsolutePath(path);
  size_t slash = LastSeparator(path_);
  directory_ = slash == std::string::npos ? "." : path_.substr(0, slash);
  // A root keeps its separator: "/", "C:\".
  if (slash != std::string::npos && (directory_.empty() || directory_.back() == ':'))
    directory_ = path_.substr(0, slash + 1);
}

std::string StoreLibrary::CourierPath() const { return Join(directory_, kCourierFile); }

bool StoreLibrary::HasCourier() const { return Exists(CourierPath()); }

// The order matters, since LoadLogger takes the first candidate that exists. When two of the
// directories are the same text, as with a library beside the program, the path is listed once.
std::vector<std::string> StoreLibrary::LoggerCandidates() const {
  std::vector<std::string> candidates;
  for (const std::string& directory : {ProgramDirectory(), StandInDirectory(), directory_}) {
    const std::string candidate = Join(directory, kLoggerFile);
    bool seen = false;
    for (const std::string& earlier : candidates) seen = seen || earlier == candidate;
    if (!seen) candidates.push_back(candidate);
  }
  return candidates;
}

std::string StoreLibrary::DatabasePath() const { return Join(directory_, kDatabaseFile); }

void StoreLibrary::LoadLogger() {
  for (const std::string& candidate : LoggerCandidates()) {
    if (!Exists(candidate)) continue;
    std::string reason;
    if (LoadModule(candidate, true, &reason)) return;
    if (trace_)
      output::Print(output::kErr, "tierstamp: --trace: cannot load %s: %s\n", candidate.c_str(),
                    reason.c_str());
    // The first file that exists settles the search even if it fails to load; later candidates are
    // not tried. A missing or failing logger does not stop the command, and is mentioned only
    // under --trace.
    return;
  }
  if (trace_)
    output::Print(
        output::kErr,
        "tierstamp: --trace: no %s beside tierstamp or the library; logger messages are not "
        "shown\n",
        kLoggerFile);
}

void StoreLibrary::Load() {
  if (module_) return;
  // This has to come before LoadLogger as well as before the library, because loading a module
  // already runs code from it.
  const std::string refusal = PrivilegedLoadRefusal(CodeOthersMayChange(*this));
  if (!refusal.empty()) throw Failure(kExitUnsafeCode, refusal);
  if (trace_ || watchCourier_) {
    messages_ = std::make_unique<TraceLines>(trace_);
    // Read by the library when it loads, and by the stand-in logger at every message.
    if (trace_ && !messages_->debugFile().empty())
      SetVariable("TIERSTAMP_DEBUG_OUTPUT", messages_->debugFile());
    // The variables must be set before the modules load, since the library reads its settings at
    // that time.
    if (!messages_->loggerFile().empty())
      SetVariable("TIERSTAMP_SCRIBE_OUTPUT", messages_->loggerFile());
    LoadLogger();
  }
  if (!Exists(path_))
    throw Failure(kExitLibrary, "no store library at " + path_ + " (name one with --lib FILE)");
  std::string reason;
  module_ = LoadModule(path_, false, &reason);
  if (!module_) throw Failure(kExitLibrary, "cannot load " + path_ + ": " + reason);
  create_ = reinterpret_cast<void* (*)(const wchar_t*)>(ModuleSymbol(module_, "vCreateObject"));
  release_ =
      reinterpret_cast<void (*)(const wchar_t*, void*)>(ModuleSymbol(module_, "vReleaseObject"));
  if (!create_ || !release_)
    throw Failure(kExitLibrary, path_ + " does not export vCreateObject and vReleaseObject");
}

// The message pipe goes with messages_, but module_ is a bare handle and is not unloaded here.
StoreLibrary::~StoreLibrary() = default;

std::vector<int> StoreLibrary::TakeCourierAnswers() {
  // messages_ exists only after a Load with trace or WatchCourier; otherwise the list is empty.
  return messages_ ? messages_->TakeCourierAnswers() : std::vector<int>();
}

void* StoreLibrary::Create(const wchar_t* name) {
  Load();
  // The name must also go to Release with the object, which is why Held keeps both.
  void* object = create_(name);
  if (!object) {
    char narrow[64];
    snprintf(narrow, sizeof narrow, "%ls", name);
    throw Failure(kExitLibrary, path_ + " gave no " + narrow + " object");
  }
  return object;
}

void StoreLibrary::Release(const wchar_t* name, void* object) {
  // Before a successful Load release_ is null, and then this does nothing.
  if (release_ && object) release_(name, object);
}
