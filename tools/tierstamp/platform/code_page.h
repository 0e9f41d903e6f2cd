// Conversion of texts between the UTF-8 of the command line and JSON, and the code page in which
// the store keeps its texts (the client's ANSI code page: GBK on a Chinese system), and of UTF-16
// text files into UTF-8. The code-page conversion is the system's: code_page_posix.cpp (iconv),
// code_page_win32.cpp (MultiByteToWideChar and WideCharToMultiByte).
#pragma once

#include <cstddef>
#include <string>

// Code pages that the store can use, named where one is refused.
inline constexpr const char kCompatibleCodePages[] = "UTF-8, GBK, GB18030, BIG5, CP1252";
// What converts the texts, and where the names of the code pages are found (named where a name
// is unknown).
extern const char kCodePageConverter[];
extern const char kCodePageNames[];
// The code page used without --code-page: the client's. UTF-8 on POSIX; on Windows the system's
// ANSI code page (GetACP), in which the client keeps its texts.
std::string DefaultCodePageName();
// The default as the help describes it.
std::string DefaultCodePageDescription();

// Why a text cannot go into the store's code page.
enum class TextFault {
  kNotUtf8,  // the input is not UTF-8 there
  kNoForm,   // the code page has no form for the character
  kNotKept,  // the code page writes the character, but it reads back as another one
};

// Where a text cannot go into the store's code page, and why.
struct TextProblem {
  size_t offset = 0;  // the byte of the input where the character begins
  TextFault fault = TextFault::kNoForm;
  std::string readBack;  // kNotKept: what the character reads back as, in UTF-8
};

class CodePage {
 public:
  // Opens both directions for the named code page (UTF-8, GBK, CP936, GB18030, ...: any name
  // the system knows). Check valid() before use.
  explicit CodePage(const std::string& name);
  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  bool valid() const { return toStore_ && fromStore_; }
  // For a name that the system knows but cannot convert: "code page 54936 (GB18030) is not
  // installed on this system" (Windows, where a code page may lack its table); else empty.
  const std::string& notInstalled() const { return notInstalled_; }
  // The store keeps NUL-terminated texts and compares keys byte for byte: a code page it can use
  // writes every printable ASCII character as that one byte, reads it back as that character,
  // and never writes a NUL (UTF-16 and UTF-32 do not, nor EBCDIC or UTF-7, nor SHIFT_JIS, which
  // reads the backslash back as the yen sign). Checked by converting a probe text.
  bool storeCompatible() const;
  const std::string& name() const { return name_; }

  // Converts UTF-8 text into the store's code page, strictly: a text is converted only when it
  // reads back unchanged, so that two texts never become one. On failure answers false and
  // describes the first character that cannot be converted in *problem.
  bool ToStore(const std::string& utf8, std::string* out, TextProblem* problem) const;
  // Converts length bytes of the store's code page into UTF-8. On failure answers false and sets
  // *badOffset to the byte offset of the first character that cannot be converted. When the
  // only fault is an incomplete character at the very end, *incompleteEnd is set (if given).
  bool FromStore(const char* text, size_t length, std::string* out, size_t* badOffset,
                 bool* incompleteEnd = nullptr) const;

  struct Conversion;  // one direction, as the system converts it

 private:
  // The system's strict conversion into the code page, without the test of the way back; on
  // failure *badOffset is where the first character that has no form begins.
  bool Encode(const std::string& utf8, std::string* out, size_t* badOffset) const;

  std::string name_;
  std::string notInstalled_;
  Conversion* toStore_ = nullptr;
  Conversion* fromStore_ = nullptr;
};

// The bytes of the UTF-8 character at text[at], or 0 when none begins there.
size_t Utf8CharacterLength(const std::string& text, size_t at);
// UTF-16 text (little-endian or big-endian) as UTF-8, appended to *out; false for a lone
// surrogate or an odd number of bytes. For text files in UTF-16, whatever the store's code page.
bool Utf16ToUtf8(const std::string& bytes, bool bigEndian, std::string* out);
