/*
 * Makes sure that a text survives the way into the store's code page, on top of the platform's
 * Encode and FromStore. ToStore converts the whole text, converts it back and compares. Only when
 * that differs does it go through the text again, one character at a time in steps of
 * Utf8CharacterLength, to find the one to report. storeCompatible sends a probe text the same way.
 */
#include "code_page.h"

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

bool CodePage::storeCompatible() const {
  std::string probe;
  for (char c = ' '; c <= '~'; ++c) probe += c;
  std::string converted;
  TextProblem problem;
  // valid() comes first because ToStore uses both conversions. The last comparison catches a code
  // page that keeps the text but writes other bytes for it.
  return valid() && ToStore(probe, &converted, &problem) && converted == probe;
}

bool CodePage::ToStore(const std::string& utf8, std::string* out, TextProblem* problem) const {
  *problem = TextProblem();
  size_t bad = 0;
  if (!Encode(utf8, out, &bad)) {
    problem->offset = bad;
    // A well-formed character at the fault means that the code page lacks it; otherwise the input
    // itself is malformed.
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
