#include "code_page.h"

#include <cerrno>

CodePage::CodePage(const std::string& name) : name_(name) {
  toStore_ = iconv_open(name.c_str(), "UTF-8");
  fromStore_ = iconv_open("UTF-8", name.c_str());
}

CodePage::~CodePage() {
  if (toStore_ != kNone) iconv_close(toStore_);
  if (fromStore_ != kNone) iconv_close(fromStore_);
}

bool CodePage::ToStore(const std::string& utf8, std::string* out, size_t* badOffset) const {
  return Convert(toStore_, utf8.data(), utf8.size(), out, badOffset);
}

bool CodePage::FromStore(const char* text, size_t length, std::string* out, size_t* badOffset,
                         bool* incompleteEnd) const {
  return Convert(fromStore_, text, length, out, badOffset, incompleteEnd);
}

bool CodePage::storeCompatible() const {
  std::string probe;
  for (char c = ' '; c <= '~'; ++c) probe += c;
  std::string converted;
  size_t bad = 0;
  return valid() && ToStore(probe, &converted, &bad) && converted == probe;
}

// Strict conversion: no transliteration, nothing skipped. Also UTF-8 to UTF-8 goes through iconv,
// which rejects malformed sequences.
bool CodePage::Convert(iconv_t cd, const char* text, size_t length, std::string* out,
                       size_t* badOffset, bool* incompleteEnd) {
  if (incompleteEnd) *incompleteEnd = false;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial shift state
  out->clear();
  char* in = const_cast<char*>(text);
  size_t inLeft = length;
  char buffer[1024];
  while (inLeft > 0) {
    char* next = buffer;
    size_t outLeft = sizeof buffer;
    size_t result = iconv(cd, &in, &inLeft, &next, &outLeft);
    out->append(buffer, static_cast<size_t>(next - buffer));
    if (result == static_cast<size_t>(-1) && errno != E2BIG) {
      if (incompleteEnd) *incompleteEnd = errno == EINVAL;  // a character begun, not ended
      *badOffset = static_cast<size_t>(in - text);
      return false;
    }
  }
  char* next = buffer;
  size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &next, &outLeft);  // closing shift sequence, if the code page has one
  out->append(buffer, static_cast<size_t>(next - buffer));
  return true;
}
