#include "code_page.h"

bool CodePage::storeCompatible() const {
  std::string probe;
  for (char c = ' '; c <= '~'; ++c) probe += c;
  std::string converted;
  size_t bad = 0;
  return valid() && ToStore(probe, &converted, &bad) && converted == probe;
}
