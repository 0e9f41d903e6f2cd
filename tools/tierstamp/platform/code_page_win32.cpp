// Code pages on Windows: names mapped to code page numbers, texts converted through UTF-16 by
// MultiByteToWideChar and WideCharToMultiByte, strictly (no best fit, no default character).
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/code_page.h"
#include "platform/win32_text.h"

namespace win32_text = tierstamp::win32_text;

const char kCodePageConverter[] = "MultiByteToWideChar";
const char kCodePageNames[] =
    "names such as UTF-8, GBK, CP936, GB18030, BIG5, CP1252, or a code page number";

std::string DefaultCodePageName() { return std::to_string(GetACP()); }
std::string DefaultCodePageDescription() {
  return "the system's ANSI code page, " + DefaultCodePageName() + " here";
}

// wideUnit: 2 or 4 for UTF-16 and UTF-32, which these functions do not convert; they are known
// so that they are refused for what they are, and converted here only for that test.
struct CodePage::Conversion {
  UINT number;
  int wideUnit;
  bool bigEndian;
};

namespace {

struct Name {
  const char* name;
  UINT number;
};

constexpr Name kNames[] = {
    {"UTF-8", CP_UTF8},     {"UTF8", CP_UTF8},      {"GBK", 936},          {"GB18030", 54936},
    {"BIG5", 950},          {"BIG-5", 950},         {"SHIFT_JIS", 932},    {"SJIS", 932},
    {"EUC-KR", 51949},      {"UTF-7", CP_UTF7},     {"UTF7", CP_UTF7},     {"ASCII", 20127},
    {"US-ASCII", 20127},    {"EBCDIC-US", 37},      {"KOI8-R", 20866},     {"UTF-16", 1200},
    {"UTF-16LE", 1200},     {"UCS-2", 1200},        {"UCS-2LE", 1200},     {"UTF-16BE", 1201},
    {"UCS-2BE", 1201},      {"UTF-32", 12000},      {"UTF-32LE", 12000},   {"UCS-4", 12000},
    {"UCS-4LE", 12000},     {"UTF-32BE", 12001},    {"UCS-4BE", 12001},
};

bool Digits(const std::string& text) {
  return !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == text.npos;
}

// The code page number of a name: one of the table, CPnnn, WINDOWS-nnn, IBMnnn, ISO-8859-n or a
// number; 0 when none.
UINT Number(const std::string& name) {
  for (const Name& entry : kNames)
    if (_stricmp(name.c_str(), entry.name) == 0) return entry.number;
  for (const char* prefix : {"CP", "WINDOWS-", "IBM", ""}) {
    size_t length = strlen(prefix);
    if (_strnicmp(name.c_str(), prefix, length) == 0 && Digits(name.substr(length)))
      return static_cast<UINT>(std::stoul(name.substr(length)));
  }
  if (_strnicmp(name.c_str(), "ISO-8859-", 9) == 0 && Digits(name.substr(9)))
    return 28590 + static_cast<UINT>(std::stoul(name.substr(9)));
  return 0;
}

// The code pages for which MultiByteToWideChar takes no flags.
DWORD StrictFlags(UINT number) {
  bool noFlags = number == CP_UTF7 || number == 42 || (number >= 50220 && number <= 50229) ||
                 (number >= 57002 && number <= 57011);
  return noFlags ? 0 : MB_ERR_INVALID_CHARS;
}

bool ToWide(UINT number, const char* text, size_t length, std::wstring* wide) {
  return win32_text::ToWide(number, StrictFlags(number), text, length, wide);
}

bool FromWide(UINT number, const wchar_t* wide, size_t length, std::string* out) {
  // UTF-8 and UTF-7 take neither flags nor a default character; the others answer whether a
  // character had no counterpart.
  bool unicode = number == CP_UTF8 || number == CP_UTF7;
  DWORD flags = number == CP_UTF8 ? WC_ERR_INVALID_CHARS : unicode ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL defaulted = FALSE;
  return win32_text::FromWide(number, flags, wide, length, out, unicode ? nullptr : &defaulted);
}

// The bytes of one character at text (at most four, of which length are there), or 0 when no
// character begins there.
size_t CharacterLength(UINT number, const char* text, size_t length) {
  std::wstring wide;
  for (size_t bytes = 1; bytes <= 4 && bytes <= length; ++bytes)
    if (ToWide(number, text, bytes, &wide)) return bytes;
  return 0;
}

// Whether the bytes begin a character of the code page that they do not end.
bool BegunCharacter(UINT number, const unsigned char* text, size_t length) {
  if (number == CP_UTF8) {
    size_t need = text[0] >= 0xF0 && text[0] <= 0xF4   ? 4
                  : text[0] >= 0xE0 && text[0] <= 0xEF ? 3
                  : text[0] >= 0xC2 && text[0] <= 0xDF ? 2
                                                       : 0;
    for (size_t i = 1; i < length; ++i)
      if ((text[i] & 0xC0) != 0x80) return false;
    return length < need;
  }
  if (number == 54936 && length >= 2)  // four-byte sequences: lead, digit, lead, digit
    return length < 4 && text[0] >= 0x81 && text[1] >= 0x30 && text[1] <= 0x39;
  return length == 1 && IsDBCSLeadByteEx(number, text[0]);
}

// Where the first character that does not convert begins.
size_t BadOffset(UINT number, const char* text, size_t length, bool* incompleteEnd) {
  size_t at = 0;
  while (at < length) {
    size_t bytes = CharacterLength(number, text + at, length - at);
    if (bytes == 0) break;
    at += bytes;
  }
  if (incompleteEnd)
    *incompleteEnd = at < length && length - at < 4 &&
                     BegunCharacter(number, reinterpret_cast<const unsigned char*>(text) + at,
                                    length - at);
  return at;
}

// UTF-16 or UTF-32 bytes of UTF-16 text, in the byte order asked for.
std::string WideBytes(const std::wstring& wide, int unit, bool bigEndian) {
  std::string bytes;
  auto put = [&](unsigned value) {
    for (int i = 0; i < unit; ++i) {
      int shift = 8 * (bigEndian ? unit - 1 - i : i);
      bytes += static_cast<char>((value >> shift) & 0xFF);
    }
  };
  for (size_t i = 0; i < wide.size(); ++i) {
    unsigned value = static_cast<unsigned short>(wide[i]);
    if (unit == 4 && value >= 0xD800 && value < 0xDC00 && i + 1 < wide.size())
      value = 0x10000 + ((value - 0xD800) << 10) + (static_cast<unsigned short>(wide[++i]) - 0xDC00);
    put(value);
  }
  return bytes;
}

}  // namespace

CodePage::CodePage(const std::string& name) : name_(name) {
  UINT number = Number(name);
  int wideUnit = number == 1200 || number == 1201 ? 2 : number == 12000 || number == 12001 ? 4 : 0;
  if (number == 0) return;
  if (!wideUnit && !IsValidCodePage(number)) {
    notInstalled_ = "code page " + std::to_string(number) +
                    (Digits(name) ? "" : " (" + name + ")") + " is not installed on this system";
    return;
  }
  bool bigEndian = number == 1201 || number == 12001;
  toStore_ = new Conversion{number, wideUnit, bigEndian};
  fromStore_ = new Conversion{number, wideUnit, bigEndian};
}

CodePage::~CodePage() {
  delete toStore_;
  delete fromStore_;
}

bool CodePage::Encode(const std::string& utf8, std::string* out, size_t* badOffset) const {
  std::wstring wide;
  if (!ToWide(CP_UTF8, utf8.data(), utf8.size(), &wide)) {
    *badOffset = BadOffset(CP_UTF8, utf8.data(), utf8.size(), nullptr);
    return false;
  }
  if (toStore_->wideUnit) {
    *out = WideBytes(wide, toStore_->wideUnit, toStore_->bigEndian);
    return true;
  }
  if (FromWide(toStore_->number, wide.data(), wide.size(), out)) return true;
  // The first character that the code page cannot write: converted one by one.
  size_t at = 0;
  std::string ignored;
  while (at < utf8.size()) {
    size_t bytes = CharacterLength(CP_UTF8, utf8.data() + at, utf8.size() - at);
    if (!ToWide(CP_UTF8, utf8.data() + at, bytes, &wide) ||
        !FromWide(toStore_->number, wide.data(), wide.size(), &ignored))
      break;
    at += bytes;
  }
  *badOffset = at;
  return false;
}

bool CodePage::FromStore(const char* text, size_t length, std::string* out, size_t* badOffset,
                         bool* incompleteEnd) const {
  if (incompleteEnd) *incompleteEnd = false;
  std::wstring wide;
  if (!fromStore_->wideUnit && ToWide(fromStore_->number, text, length, &wide) &&
      FromWide(CP_UTF8, wide.data(), wide.size(), out))
    return true;
  *badOffset = fromStore_->wideUnit ? 0 : BadOffset(fromStore_->number, text, length, incompleteEnd);
  return false;
}
