// The library's two diagnostic channels.
//
// Debug output: fixed texts handed over as they stand (DebugOut).
// Logger: the optional external logger module "ScribeX64". Each message carries a CScribeLog
// record with the caller's source file, function and line, and a printf-style format whose
// arguments travel to the logger unexpanded. Without a logger the messages are dropped.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstddef>

#include "compiler.h"

// Source file text carried by every logger message of the marking store. Hosts and their logs
// see it as a fixed text, so it keeps the name the file had when the logger format was set.
inline constexpr const char kScribeSourceFile[] = "src/vTierstampImpl.cpp";

void DebugOut(const char* text);

// printf-style formatting into a bounded buffer, for the debug output. Cut at capacity - 1.
void DebugOutFormat(size_t capacity, const char* format, ...)
    TIERSTAMP_PRINTF(2, 3);

// Context record of one logger message. Its layout is a binary contract with the logger, which
// receives its address: 56 bytes, offsets checked below.
class CScribeLog {
 public:
  using PrintA = void (*)(CScribeLog* record, const char* format, va_list args);
  using PrintW = void (*)(CScribeLog* record, const wchar_t* format, va_list args);

  // Fills the record and binds it to the logger, finding or loading the logger when needed.
  CScribeLog(const char* file, const char* function, int line);

  // Hands the format and its arguments to the logger; does nothing when no logger is bound.
  void Print(const char* format, ...) TIERSTAMP_PRINTF(2, 3);
  // Hands a fixed text to the logger as its format, with no arguments.
  void PrintText(const char* text);

  int32_t level;
  int32_t padding0;
  const void* module;
  int32_t line;
  int32_t padding1;
  const char* file;
  const char* function;
  PrintA printA;
  PrintW printW;
};

static_assert(sizeof(CScribeLog) == 56, "CScribeLog size");
static_assert(offsetof(CScribeLog, level) == 0, "CScribeLog.level");
static_assert(offsetof(CScribeLog, module) == 8, "CScribeLog.module");
static_assert(offsetof(CScribeLog, line) == 16, "CScribeLog.line");
static_assert(offsetof(CScribeLog, file) == 24, "CScribeLog.file");
static_assert(offsetof(CScribeLog, function) == 32, "CScribeLog.function");
static_assert(offsetof(CScribeLog, printA) == 40, "CScribeLog.printA");
static_assert(offsetof(CScribeLog, printW) == 48, "CScribeLog.printW");

// One logger message from the calling line: SCRIBE("CTierstampLocalData::Open").Print("...");
#define SCRIBE(function) CScribeLog(kScribeSourceFile, function, __LINE__)

// Where an operation's messages go: the logger under the operation's function name, or the
// debug output when there is none. Texts are fixed and handed over as they stand; a logger
// message carries the line of the code that wrote it.
struct Channel {
  const char* function = nullptr;  // null: the debug output
  void Say(const char* text, int line = __builtin_LINE()) const;
};

// One fixed message on a channel; a null text writes nothing.
struct TraceText {
  TraceText() = default;
  TraceText(const char* text, Channel channel = Channel{}) : text(text), channel(channel) {}
  const char* text = nullptr;
  Channel channel;
  void Say(int line) const {
    if (text) channel.Say(text, line);
  }
};

// Runs the body of one operation: its entry message before, its exit message after, and
// onError as the answer when the body throws, so that nothing crosses the library boundary.
template <typename Body>
int TracedCall(const TraceText& in, const TraceText& out, int onError, Body&& body,
               int line = __builtin_LINE()) noexcept {
  try {
    in.Say(line);
    const int status = body();
    out.Say(line);
    return status;
  } catch (...) {
    return onError;
  }
}
