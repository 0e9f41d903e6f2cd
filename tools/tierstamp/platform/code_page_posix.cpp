// Code pages on POSIX: iconv, by any name it knows.
#include <iconv.h>

#include <cerrno>

#include "platform/code_page.h"

const char kCodePageConverter[] = "iconv";
const char kCodePageNames[] = "iconv -l lists the names";

std::string DefaultCodePageName() { return "UTF-8"; }
std::string DefaultCodePageDescription() { return "UTF-8"; }

struct CodePage::Conversion {
  iconv_t cd;
};

namespace {

CodePage::Conversion* Open(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  return cd == reinterpret_cast<iconv_t>(-1) ? nullptr : new CodePage::Conversion{cd};
}

void Close(CodePage::Conversion* conversion) {
  if (!conversion) return;
  iconv_close(conversion->cd);
  delete conversion;
}

// Strict conversion: no transliteration, nothing skipped. Also UTF-8 to UTF-8 goes through iconv,
// which rejects malformed sequences.
bool Convert(iconv_t cd, const char* text, size_t length, std::string* out, size_t* badOffset,
             bool* incompleteEnd) {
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

}  // namespace

CodePage::CodePage(const std::string& name)
    : name_(name), toStore_(Open(name.c_str(), "UTF-8")), fromStore_(Open("UTF-8", name.c_str())) {}

CodePage::~CodePage() {
  Close(toStore_);
  Close(fromStore_);
}

bool CodePage::Encode(const std::string& utf8, std::string* out, size_t* badOffset) const {
  return Convert(toStore_->cd, utf8.data(), utf8.size(), out, badOffset, nullptr);
}

bool CodePage::FromStore(const char* text, size_t length, std::string* out, size_t* badOffset,
                         bool* incompleteEnd) const {
  return Convert(fromStore_->cd, text, length, out, badOffset, incompleteEnd);
}
