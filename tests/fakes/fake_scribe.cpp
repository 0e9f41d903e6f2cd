// Stand-in logger for the tests. Records each InitializeScribe call with its arguments and each
// LogPrintfA call with the record's fields, the format and the formatted message. Built also
// without LogPrintfW (FAKE_SCRIBE_NO_WIDE). The test reads the recordings through the
// FakeScribe_* exports.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "trace.h"

#ifdef _WIN32
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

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

}  // namespace

FAKE_EXPORT int InitializeScribe(int first, int second) {
  g_inits.emplace_back(first, second);
  g_messagesBeforeInit.push_back(static_cast<int>(g_messages.size()));
  return 0;
}

FAKE_EXPORT void LogPrintfA(CScribeLog* record, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int length = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  vsnprintf(text.data(), text.size() + 1, format, args);
  g_messages.push_back({record->level, record->module, record->line,
                        record->file ? record->file : "", record->function ? record->function : "",
                        record->printA != nullptr, record->printW != nullptr, format, text});
}

#ifndef FAKE_SCRIBE_NO_WIDE
FAKE_EXPORT void LogPrintfW(CScribeLog*, const wchar_t*, va_list) {}
#endif

FAKE_EXPORT void FakeScribe_Reset() {
  g_messages.clear();
}
FAKE_EXPORT int FakeScribe_Count() { return static_cast<int>(g_messages.size()); }
FAKE_EXPORT const char* FakeScribe_Format(int i) { return g_messages.at(i).format.c_str(); }
FAKE_EXPORT const char* FakeScribe_Text(int i) { return g_messages.at(i).text.c_str(); }
FAKE_EXPORT const char* FakeScribe_Function(int i) { return g_messages.at(i).function.c_str(); }
FAKE_EXPORT const char* FakeScribe_File(int i) { return g_messages.at(i).file.c_str(); }
FAKE_EXPORT int FakeScribe_Line(int i) { return g_messages.at(i).line; }
FAKE_EXPORT int FakeScribe_Level(int i) { return g_messages.at(i).level; }
FAKE_EXPORT const void* FakeScribe_Module(int i) { return g_messages.at(i).module; }
FAKE_EXPORT int FakeScribe_HasPrintA(int i) { return g_messages.at(i).hasPrintA; }
FAKE_EXPORT int FakeScribe_HasPrintW(int i) { return g_messages.at(i).hasPrintW; }
FAKE_EXPORT int FakeScribe_InitCount() { return static_cast<int>(g_inits.size()); }
FAKE_EXPORT int FakeScribe_InitArg(int i, int which) {
  return which == 0 ? g_inits.at(i).first : g_inits.at(i).second;
}
FAKE_EXPORT int FakeScribe_MessagesBeforeInit(int i) { return g_messagesBeforeInit.at(i); }
