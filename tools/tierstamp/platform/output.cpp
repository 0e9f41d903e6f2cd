#include "platform/output.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "report.h"

namespace output {

namespace {

constexpr const char* kNames[] = {"standard output", "standard error"};
// Standard output is written out when this much has gathered.
constexpr size_t kFlushSize = size_t{64} << 10;

struct State {
  std::string buffer;   // standard output only: not yet written
  std::string failure;  // the reason of the first failure; nothing more is written then
};

std::mutex g_mutex;
State g_streams[2];

void Put(Stream stream, const char* data, size_t size) {
  State& state = g_streams[stream];
  std::string reason;
  if (size > 0 && state.failure.empty() && !WriteBytes(stream, data, size, &reason))
    state.failure = reason.empty() ? "unknown error" : reason;
}

// The bytes of text up to its last whole UTF-8 character, so that each write ends between
// characters (a console converts each write on its own).
size_t WholeCharacters(const std::string& text) {
  size_t end = text.size();
  size_t back = 0;
  while (back < 4 && back < end &&
         (static_cast<unsigned char>(text[end - 1 - back]) & 0xC0) == 0x80)
    ++back;
  if (back == end) return end;
  unsigned char lead = static_cast<unsigned char>(text[end - 1 - back]);
  size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return need > back + 1 ? end - 1 - back : end;
}

void FlushOut(bool all) {
  std::string& buffer = g_streams[kOut].buffer;
  size_t size = all ? buffer.size() : WholeCharacters(buffer);
  Put(kOut, buffer.data(), size);
  buffer.erase(0, size);
}

}  // namespace

void Write(Stream stream, const std::string& text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (stream == kOut) {
    g_streams[kOut].buffer += text;
    if (g_streams[kOut].buffer.size() >= kFlushSize) FlushOut(false);
    return;
  }
  FlushOut(true);  // what standard output holds comes first, as it was written first
  Put(kErr, text.data(), text.size());
}

void Print(Stream stream, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  int length = vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  Write(stream, text);
}

void NoteFailure(Stream stream, int systemError) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_streams[stream].failure.empty()) g_streams[stream].failure = SystemReason(systemError);
}

int Finish(int exitCode) {
  std::lock_guard<std::mutex> lock(g_mutex);
  FlushOut(true);
  bool lost = false;
  for (Stream stream : {kOut, kErr}) {
    State& state = g_streams[stream];
    std::string reason;
    if (state.failure.empty() && !CheckClose(stream, &reason)) state.failure = reason;
    if (state.failure.empty()) continue;
    lost = true;
    std::string message =
        std::string("tierstamp: cannot write ") + kNames[stream] + ": " + state.failure + "\n";
    Put(kErr, message.data(), message.size());
  }
  return lost ? kExitOutput : exitCode;
}

}  // namespace output
