#include "core/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/module_names.h"
#include "platform/platform.h"

namespace tierstamp {

namespace {

using InitializeFn = int (*)(int, int);

// Logger bindings, filled on demand and never cleared. An entry that was not found is looked for
// again at the next message: among the modules loaded, and by a load when the directories that
// the load searches changed since the last one failed. Messages come from any thread: the
// bindings are read and filled under g_scribeLock, so the logger is loaded and initialised once.
struct ScribeBinding {
  const void* base = nullptr;
  platform::Module* logger = nullptr;
  CScribeLog::PrintA printA = nullptr;
  CScribeLog::PrintW printW = nullptr;
};
ScribeBinding g_scribe;
std::mutex g_scribeLock;

platform::Module* FindOrLoadLogger() {
  const char* file = module_names::kLoggerFile;
  if (platform::Module* loaded = platform::FindLoadedModule(file)) return loaded;
  // A load is tried again only where it could now find what the last one did not: a failed
  // load searches every library directory, which costs more than most operations.
  if (!platform::ModuleSearchChanged()) return nullptr;
  platform::Module* logger = platform::LoadModule(file);
  if (!logger) return nullptr;
  // Initialised only when this library loaded the logger itself.
  if (auto init = reinterpret_cast<InitializeFn>(platform::ModuleSymbol(logger, "InitializeScribe")))
    init(0, 0);
  return logger;
}

// The logger's functions for a new record: the binding as it stands, the logger looked for
// (and its functions) where it is still missing. printW is had only with printA.
ScribeBinding BindScribe() {
  std::lock_guard<std::mutex> guard(g_scribeLock);
  if (!g_scribe.base) g_scribe.base = platform::OwnModuleBase();
  if (!g_scribe.logger && !(g_scribe.logger = FindOrLoadLogger())) return {g_scribe.base};
  if (!g_scribe.printA) {
    g_scribe.printA =
        reinterpret_cast<CScribeLog::PrintA>(platform::ModuleSymbol(g_scribe.logger, "LogPrintfA"));
    if (!g_scribe.printA) return {g_scribe.base};
  }
  if (!g_scribe.printW)
    g_scribe.printW =
        reinterpret_cast<CScribeLog::PrintW>(platform::ModuleSymbol(g_scribe.logger, "LogPrintfW"));
  return g_scribe;
}

// Forwards a format and its arguments; without a format check, for fixed texts.
void Forward(CScribeLog* record, const char* format, ...) {
  va_list args;
  va_start(args, format);
  record->printA(record, format, args);
  va_end(args);
}

}  // namespace

void DebugOut(const char* text) { platform::DebugOutput(text); }

void Channel::Say(const char* text, int line) const {
  if (function)
    CScribeLog(kScribeSourceFile, function, line).PrintText(text);
  else
    DebugOut(text);
}

void DebugOutFormat(size_t capacity, const char* format, ...) {
  if (!platform::DebugOutputEnabled()) return;
  char line[1024];
  if (capacity > sizeof line) capacity = sizeof line;
  va_list args;
  va_start(args, format);
  vsnprintf(line, capacity, format, args);
  va_end(args);
  platform::DebugOutput(line);
}

}  // namespace tierstamp

// The logger record's members: the library makes every logger message with them.
CScribeLog::CScribeLog(const char* file, const char* function, int line) {
  memset(static_cast<void*>(this), 0, sizeof *this);
  level = 1;
  this->line = line;
  this->file = file;
  this->function = function;
  const tierstamp::ScribeBinding bound = tierstamp::BindScribe();
  module = bound.base;
  printA = bound.printA;
  printW = bound.printW;
}

void CScribeLog::Print(const char* format, ...) {
  if (!printA) return;
  va_list args;
  va_start(args, format);
  printA(this, format, args);
  va_end(args);
}

void CScribeLog::PrintText(const char* text) {
  if (printA) tierstamp::Forward(this, text);
}
