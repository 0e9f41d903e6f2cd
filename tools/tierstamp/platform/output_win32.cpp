// tierstamp's standard streams on Windows. A console shows UTF-16, written with WriteConsoleW,
// whatever its code page; a file or a pipe gets the UTF-8 bytes unchanged, with WriteFile.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/output.h"
#include "platform/win32_text.h"

namespace win32_text = tierstamp::win32_text;

namespace output {

// "There is not enough space on the disk (error 112)"
std::string SystemReason(int systemError) {
  DWORD error = static_cast<DWORD>(systemError);
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason;
  if (text) {
    reason = win32_text::Utf8(text);
    LocalFree(text);
  }
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.'))
    reason.pop_back();
  return (reason.empty() ? "" : reason + " ") + "(error " + std::to_string(error) + ")";
}

namespace {

bool WriteToConsole(HANDLE console, const char* data, size_t size, std::string* reason) {
  std::wstring wide;
  win32_text::ToWide(CP_UTF8, 0, data, size, &wide);
  // In pieces: older consoles refuse a long write.
  constexpr size_t kPiece = 8192;
  for (size_t at = 0; at < wide.size();) {
    DWORD piece = static_cast<DWORD>(std::min(kPiece, wide.size() - at));
    DWORD written = 0;
    if (!WriteConsoleW(console, wide.data() + at, piece, &written, nullptr) || written == 0) {
      *reason = SystemReason(static_cast<int>(GetLastError()));
      return false;
    }
    at += written;
  }
  return true;
}

}  // namespace

bool WriteBytes(Stream stream, const char* data, size_t size, std::string* reason) {
  HANDLE handle = GetStdHandle(stream == kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    *reason = "the program has no such stream";
    return false;
  }
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) return WriteToConsole(handle, data, size, reason);
  while (size > 0) {
    DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, data, piece, &written, nullptr) || written == 0) {
      *reason = SystemReason(static_cast<int>(GetLastError()));
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

// Every write went to the system at once and answered for itself: the close has nothing to add.
bool CheckClose(Stream, std::string*) { return true; }

}  // namespace output
