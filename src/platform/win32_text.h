// Text between UTF-16, as the W calls of Windows take it, and the narrow code pages: UTF-8, in
// which the store, tierstamp, the stand-ins and the tests keep paths and texts, or any other code
// page by its number. The one place where the system's conversions are called.
#pragma once

#include <windows.h>

#include <climits>
#include <cstring>
#include <string>

namespace tierstamp {

namespace win32_text {

// length bytes of text in the code page as UTF-16 in *wide, by MultiByteToWideChar with its
// flags (MB_ERR_INVALID_CHARS: false for bytes that are no text of the code page, where 0 puts a
// replacement character). An empty text gives an empty one.
inline bool ToWide(UINT codePage, DWORD flags, const char* text, size_t length,
                   std::wstring* wide) {
  wide->clear();
  if (length == 0) return true;
  if (length > INT_MAX) return false;
  const int bytes = static_cast<int>(length);
  const int count = MultiByteToWideChar(codePage, flags, text, bytes, nullptr, 0);
  if (count <= 0) return false;
  wide->resize(static_cast<size_t>(count));
  return MultiByteToWideChar(codePage, flags, text, bytes, wide->data(), count) == count;
}

// length UTF-16 units as text of the code page in *out, by WideCharToMultiByte with its flags.
// defaulted (null for UTF-8 and UTF-7, which take none) is set when a character has no form in
// the code page; the conversion then fails. An empty text gives an empty one.
inline bool FromWide(UINT codePage, DWORD flags, const wchar_t* wide, size_t length,
                     std::string* out, BOOL* defaulted = nullptr) {
  out->clear();
  if (length == 0) return true;
  if (length > INT_MAX) return false;
  const int units = static_cast<int>(length);
  const int count =
      WideCharToMultiByte(codePage, flags, wide, units, nullptr, 0, nullptr, defaulted);
  if (count <= 0 || (defaulted && *defaulted)) return false;
  out->resize(static_cast<size_t>(count));
  return WideCharToMultiByte(codePage, flags, wide, units, out->data(), count, nullptr,
                             defaulted) == count &&
         !(defaulted && *defaulted);
}

// A NUL-terminated UTF-8 path as NUL-terminated UTF-16 in wide, capacity units with the NUL;
// false for a path that is no UTF-8 or does not fit. Allocates nothing, for the store.
inline bool WidePath(const char* path, wchar_t* wide, int capacity) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, capacity) > 0;
}

// A NUL-terminated UTF-16 path as NUL-terminated UTF-8 in path, capacity bytes with the NUL;
// false, with nothing written, when it does not fit. Allocates nothing, for the store.
inline bool Utf8Path(const wchar_t* wide, char* path, size_t capacity) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0 || static_cast<size_t>(bytes) > capacity) return false;
  return WideCharToMultiByte(CP_UTF8, 0, wide, -1, path, bytes, nullptr, nullptr) == bytes;
}

// UTF-8 text up to its first NUL as UTF-16; a byte that is no UTF-8 becomes U+FFFD.
inline std::wstring Wide(const std::string& text) {
  std::wstring wide;
  ToWide(CP_UTF8, 0, text.c_str(), strlen(text.c_str()), &wide);
  return wide;
}

// UTF-16 text up to its first NUL as UTF-8. strict: fails on a text that is no UTF-16 (a lone
// surrogate) instead of replacing it.
inline bool Utf8(const std::wstring& wide, std::string* text, bool strict = false) {
  return FromWide(CP_UTF8, strict ? WC_ERR_INVALID_CHARS : 0, wide.c_str(), wcslen(wide.c_str()),
                  text);
}

inline std::string Utf8(const std::wstring& wide) {
  std::string text;
  Utf8(wide, &text);
  return text;
}

}  // namespace win32_text

}  // namespace tierstamp
