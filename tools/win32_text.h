// UTF-8 text as the W calls of Windows take it (UTF-16), and back; for tierstamp and the
// stand-ins on Windows.
#pragma once

#include <windows.h>

#include <string>

namespace win32_text {

inline std::wstring Wide(const std::string& text) {
  int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (length <= 1) return L"";
  std::wstring wide(static_cast<size_t>(length - 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
  return wide;
}

// strict: fails on a text that is no UTF-16 (a lone surrogate) instead of replacing it.
inline bool Utf8(const std::wstring& wide, std::string* text, bool strict = false) {
  DWORD flags = strict ? WC_ERR_INVALID_CHARS : 0;
  int length = WideCharToMultiByte(CP_UTF8, flags, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return false;
  text->assign(static_cast<size_t>(length - 1), '\0');
  return WideCharToMultiByte(CP_UTF8, flags, wide.c_str(), -1, text->data(), length, nullptr,
                             nullptr) == length;
}

inline std::string Utf8(const std::wstring& wide) {
  std::string text;
  Utf8(wide, &text);
  return text;
}

}  // namespace win32_text
