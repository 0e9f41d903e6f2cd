// Conversion of texts between the UTF-8 of the command line and JSON, and the code page in which
// the store keeps its texts (the client's ANSI code page: GBK on a Chinese system).
#pragma once

#include <iconv.h>

#include <cstddef>
#include <string>

class CodePage {
 public:
  // Opens both directions for the named code page (any name iconv knows: UTF-8, GBK, CP936,
  // GB18030, ...). Check valid() before use.
  explicit CodePage(const std::string& name);
  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  bool valid() const { return toStore_ != kNone && fromStore_ != kNone; }
  const std::string& name() const { return name_; }

  // Converts UTF-8 text into the store's code page. On failure answers false and sets
  // *badOffset to the byte offset of the first character that cannot be converted.
  bool ToStore(const std::string& utf8, std::string* out, size_t* badOffset) const;
  // Converts length bytes of the store's code page into UTF-8; failure as for ToStore.
  bool FromStore(const char* text, size_t length, std::string* out, size_t* badOffset) const;

 private:
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  static bool Convert(iconv_t cd, const char* text, size_t length, std::string* out,
                      size_t* badOffset);

  std::string name_;
  iconv_t toStore_ = kNone;
  iconv_t fromStore_ = kNone;
};
