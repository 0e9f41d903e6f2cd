// The library's two diagnostic channels.
//
// Debug output: fixed texts handed over as they stand (DebugOut).
// Logger: the optional external logger module "ScribeX64". Each message carries a CScribeLog
// record with the caller's source file, function and line, and a printf-style format whose
// arguments travel to the logger unexpanded. Without a logger the messages are dropped.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "base/compiler.h"
#include "peers/scribe.h"

namespace tierstamp {

// Source file text carried by every logger message of the marking store. Hosts and their logs
// see it as a fixed text, so it keeps the name the file had when the logger format was set.
inline constexpr const char kScribeSourceFile[] = "src/vTierstampImpl.cpp";

void DebugOut(const char* text);

// printf-style formatting into a bounded buffer, for the debug output. Cut at capacity - 1.
void DebugOutFormat(size_t capacity, const char* format, ...)
    TIERSTAMP_PRINTF(2, 3);

// One logger message from the calling line: SCRIBE("CTierstampLocalData::Open").Print("...");
#define SCRIBE(function) CScribeLog(::tierstamp::kScribeSourceFile, function, __LINE__)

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

}  // namespace tierstamp
