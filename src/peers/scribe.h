// The logger module "ScribeX64", as this library calls it: the record that every logger message
// carries, whose address the logger's exports LogPrintfA and LogPrintfW receive.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "base/compiler.h"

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
