// Conversion of texts between the UTF-8 of the command line and JSON, and the code page in which
// the store keeps its texts (the client's ANSI code page: GBK on a Chinese system).
#pragma once

#include <iconv.h>

#include <cstddef>
#include <string>

// Code pages that the store can use, named where one is refused.
inline constexpr const char kCompatibleCodePages[] = "UTF-8, GBK, GB18030, BIG5, CP1252";

class CodePage {
 public:
  // Opens both directions for the named code page (any name iconv knows: UTF-8, GBK, CP936,
  // GB18030, ...). Check valid() before use.
  explicit CodePage(const std::string& name);
  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  bool valid() const { return toStore_ != kNone && fromStore_ != kNone; }
  // The store keeps NUL-terminated texts and compares keys byte for byte: a code page it can use
  // writes every printable ASCII character as that one byte and never a NUL (UTF-16 and UTF-32
  // do not, nor EBCDIC or UTF-7). Checked by converting a probe text.
  bool storeCompatible() const;
  const std::string& name() const { return name_; }

  // Converts UTF-8 text into the store's code page. On failure answers false and sets
  // *badOffset to the byte offset of the first character that cannot be converted.
  bool ToStore(const std::string& utf8, std::string* out, size_t* badOffset) const;
  // Converts length bytes of the store's code page into UTF-8; failure as for ToStore. When the
  // only fault is an incomplete character at the very end, *incompleteEnd is set (if given).
  bool FromStore(const char* text, size_t length, std::string* out, size_t* badOffset,
                 bool* incompleteEnd = nullptr) const;

 private:
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  static bool Convert(iconv_t cd, const char* text, size_t length, std::string* out,
                      size_t* badOffset, bool* incompleteEnd = nullptr);

  std::string name_;
  iconv_t toStore_ = kNone;
  iconv_t fromStore_ = kNone;
};
