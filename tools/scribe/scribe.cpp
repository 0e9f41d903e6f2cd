// Stand-in external logger libScribeX64.so (ScribeX64.dll on Windows), for real use: prints
// every message it receives to standard error, one line each, with the source file, line and
// function that the message's context record carries:
//   [scribe] src/vTierstampImpl.cpp:120 CTierstampLocalData::Open: error ...
// A message that does not end in a line feed gets one. The store finds this module by name
// (LD_LIBRARY_PATH; on Windows the application's directory) or uses it when the host loaded it
// first. With TIERSTAMP_SCRIBE_OUTPUT=FILE each line is appended to FILE instead, with one write
// (tierstamp reads them from there).
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>

#include "base/compiler.h"
#include "peers/scribe.h"
#include "stand_in.h"

namespace {

// One line: the prefix from the record, then the message, then a line feed when it has none.
void PrintLine(const CScribeLog* record, const char* message, size_t length) {
  std::string line = "[scribe] ";
  line += record && record->file ? record->file : "?";
  line += ':';
  line += std::to_string(record ? record->line : 0);
  line += ' ';
  line += record && record->function ? record->function : "?";
  line += ": ";
  line.append(message, length);
  if (line.back() != '\n') line += '\n';
  // One write, so concurrent lines do not interleave.
  stand_in::WriteText(stand_in::Variable("TIERSTAMP_SCRIBE_OUTPUT"), line);
}

}  // namespace

// Called by a store that loaded this module itself. Nothing to set up: messages go to stderr.
TIERSTAMP_EXPORT int InitializeScribe(int, int) { return 0; }

TIERSTAMP_EXPORT void LogPrintfA(CScribeLog* record, const char* format, va_list args) {
  if (!format) return;
  char small[512];
  va_list copy;
  va_copy(copy, args);
  int length = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) return;
  if (static_cast<size_t>(length) < sizeof small) {
    PrintLine(record, small, static_cast<size_t>(length));
    return;
  }
  std::string text(static_cast<size_t>(length), '\0');
  vsnprintf(text.data(), text.size() + 1, format, args);
  PrintLine(record, text.data(), text.size());
}

TIERSTAMP_EXPORT void LogPrintfW(CScribeLog* record, const wchar_t* format, va_list args) {
  if (!format) return;
  wchar_t wide[1024];
  char narrow[4096];
  int length = -1;
  if (vswprintf(wide, sizeof wide / sizeof wide[0], format, args) >= 0)
    length = snprintf(narrow, sizeof narrow, "%ls", wide);
  if (length < 0) length = snprintf(narrow, sizeof narrow, "(wide message not shown)");
  size_t shown = static_cast<size_t>(length) < sizeof narrow ? static_cast<size_t>(length)
                                                             : sizeof narrow - 1;
  PrintLine(record, narrow, shown);
}
