// Stand-in logger for the tests. Records each InitializeScribe call with its arguments and each
// LogPrintfA call with the record's fields, the format and the formatted message. Built also
// without LogPrintfW (FAKE_SCRIBE_NO_WIDE). The test reads the recordings through the
// FakeScribe_* exports. The recordings are guarded by one mutex: threads of one host may log at
// once; the test reads them while no thread logs.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "base/compiler.h"
#include "peers/scribe.h"

namespace {

struct Message {
  int level;
  const void* module;
  int line;
  std::string file;
  std::string function;
  bool hasPrintA;
  bool hasPrintW;
  std::string format;
  std::string text;
};

std::vector<Message> g_messages;
std::vector<std::pair<int, int>> g_inits;
std::vector<int> g_messagesBeforeInit;
std::mutex g_mutex;

}  // namespace

TIERSTAMP_EXPORT int InitializeScribe(int first, int second) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_inits.emplace_back(first, second);
  g_messagesBeforeInit.push_back(static_cast<int>(g_messages.size()));
  return 0;
}

TIERSTAMP_EXPORT void LogPrintfA(CScribeLog* record, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int length = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  vsnprintf(text.data(), text.size() + 1, format, args);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_messages.push_back({record->level, record->module, record->line,
                        record->file ? record->file : "", record->function ? record->function : "",
                        record->printA != nullptr, record->printW != nullptr, format, text});
}

#ifndef FAKE_SCRIBE_NO_WIDE
TIERSTAMP_EXPORT void LogPrintfW(CScribeLog*, const wchar_t*, va_list) {}
#endif

TIERSTAMP_EXPORT void FakeScribe_Reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_messages.clear();
}
TIERSTAMP_EXPORT int FakeScribe_Count() { return static_cast<int>(g_messages.size()); }
TIERSTAMP_EXPORT const char* FakeScribe_Format(int i) { return g_messages.at(i).format.c_str(); }
TIERSTAMP_EXPORT const char* FakeScribe_Text(int i) { return g_messages.at(i).text.c_str(); }
TIERSTAMP_EXPORT const char* FakeScribe_Function(int i) { return g_messages.at(i).function.c_str(); }
TIERSTAMP_EXPORT const char* FakeScribe_File(int i) { return g_messages.at(i).file.c_str(); }
TIERSTAMP_EXPORT int FakeScribe_Line(int i) { return g_messages.at(i).line; }
TIERSTAMP_EXPORT int FakeScribe_Level(int i) { return g_messages.at(i).level; }
TIERSTAMP_EXPORT const void* FakeScribe_Module(int i) { return g_messages.at(i).module; }
TIERSTAMP_EXPORT int FakeScribe_HasPrintA(int i) { return g_messages.at(i).hasPrintA; }
TIERSTAMP_EXPORT int FakeScribe_HasPrintW(int i) { return g_messages.at(i).hasPrintW; }
TIERSTAMP_EXPORT int FakeScribe_InitCount() { return static_cast<int>(g_inits.size()); }
TIERSTAMP_EXPORT int FakeScribe_InitArg(int i, int which) {
  return which == 0 ? g_inits.at(i).first : g_inits.at(i).second;
}
TIERSTAMP_EXPORT int FakeScribe_MessagesBeforeInit(int i) { return g_messagesBeforeInit.at(i); }
