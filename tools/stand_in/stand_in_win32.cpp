// The stand-ins' system calls on Windows. A DLL with its own C runtime keeps its own copy of the
// environment, taken when it was loaded: the variables are read from the process's environment
// itself (GetEnvironmentVariableW), so that a host may set them at any time.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "stand_in.h"
#include "platform/win32_text.h"

namespace win32_text = tierstamp::win32_text;

namespace stand_in {

using win32_text::Utf8;
using win32_text::Wide;

namespace {

std::atomic<unsigned> g_sequence{0};

bool WriteAll(HANDLE file, const char* data, size_t length) {
  DWORD written = 0;
  return WriteFile(file, data, static_cast<DWORD>(length), &written, nullptr) &&
         written == length;
}

}  // namespace

std::string Variable(const char* name) {
  std::wstring wideName = Wide(name);
  DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (length == 0) return "";
  std::wstring value(length, L'\0');
  length = GetEnvironmentVariableW(wideName.c_str(), value.data(), length);
  value.resize(length);
  return Utf8(value);
}

void WriteText(const std::string& file, const std::string& text) {
  if (file.empty()) {
    WriteAll(GetStdHandle(STD_ERROR_HANDLE), text.data(), text.size());
    return;
  }
  HANDLE handle = CreateFileW(Wide(file).c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  WriteAll(handle, text.data(), text.size());
  CloseHandle(handle);
}

bool DeliverDocument(const std::string& spool, const char* document) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char stamp[32];
  snprintf(stamp, sizeof stamp, "%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay,
           now.wHour, now.wMinute, now.wSecond);
  const unsigned long process = GetCurrentProcessId();
  unsigned sequence = ++g_sequence;
  char name[96];
  snprintf(name, sizeof name, "\\.audit-%lu-%u.tmp", process, sequence);
  const std::wstring temporary = Wide(spool + name);
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(file, document, strlen(document)) && FlushFileBuffers(file);
  ok = CloseHandle(file) && ok;

  bool delivered = false;
  for (int attempt = 0; ok && attempt < 1000; ++attempt, sequence = ++g_sequence) {
    snprintf(name, sizeof name, "\\audit-%s-%lu-%06u.json", stamp, process, sequence);
    // Without MOVEFILE_REPLACE_EXISTING an existing file is never replaced.
    if (MoveFileExW(temporary.c_str(), Wide(spool + name).c_str(), MOVEFILE_WRITE_THROUGH)) {
      delivered = true;
      break;
    }
    DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
  }
  if (!delivered) DeleteFileW(temporary.c_str());
  return delivered;
}

}  // namespace stand_in
