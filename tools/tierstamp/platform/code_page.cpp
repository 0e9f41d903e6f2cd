#include "platform/code_page.h"

size_t Utf8CharacterLength(const std::string& text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  size_t length = lead < 0x80                    ? 1
                  : lead >= 0xC2 && lead <= 0xDF ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  // No overlong forms, surrogates or code points beyond U+10FFFF.
  unsigned char second = byte(at + 1 < text.size() ? at + 1 : at);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
    return 0;
  return length;
}

bool Utf16ToUtf8(const std::string& bytes, bool bigEndian, std::string* out) {
  if (bytes.size() % 2) return false;
  auto unit = [&](size_t i) {
    unsigned char a = static_cast<unsigned char>(bytes[i]);
    unsigned char b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  for (size_t i = 0; i < bytes.size(); i += 2) {
    unsigned long code = static_cast<unsigned long>(unit(i));
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (i + 2 >= bytes.size()) return false;
      unsigned long low = static_cast<unsigned long>(unit(i + 2));
      if (low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    if (code < 0x80) {
      *out += static_cast<char>(code);
    } else if (code < 0x800) {
      *out += static_cast<char>(0xC0 | code >> 6);
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      *out += static_cast<char>(0xE0 | code >> 12);
      *out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | code >> 18);
      *out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      *out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return true;
}

bool CodePage::storeCompatible() const {
  std::string probe;
  for (char c = ' '; c <= '~'; ++c) probe += c;
  std::string converted;
  TextProblem problem;
  return valid() && ToStore(probe, &converted, &problem) && converted == probe;
}

bool CodePage::ToStore(const std::string& utf8, std::string* out, TextProblem* problem) const {
  *problem = TextProblem();
  size_t bad = 0;
  if (!Encode(utf8, out, &bad)) {
    problem->offset = bad;
    problem->fault = Utf8CharacterLength(utf8, bad) ? TextFault::kNoForm : TextFault::kNotUtf8;
    return false;
  }
  std::string back;
  size_t ignored = 0;
  if (FromStore(out->data(), out->size(), &back, &ignored) && back == utf8) return true;
  // The first character that does not come back as itself, converted on its own.
  problem->fault = TextFault::kNotKept;
  for (size_t at = 0; at < utf8.size();) {
    size_t length = Utf8CharacterLength(utf8, at);
    if (length == 0) break;
    std::string character = utf8.substr(at, length), bytes;
    back.clear();
    if (!Encode(character, &bytes, &ignored) ||
        !FromStore(bytes.data(), bytes.size(), &back, &ignored) || back != character) {
      problem->offset = at;
      problem->readBack = back;
      return false;
    }
    at += length;
  }
  problem->offset = 0;  // the text as a whole does not come back, each character on its own does
  return false;
}
