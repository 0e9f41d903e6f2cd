#include "base/text.h"

#include <cstring>

namespace tierstamp {

size_t FieldLength(const char* field, size_t capacity) {
  return capacity == 0 ? 0 : strnlen(field, capacity - 1);
}

size_t CopyText(char* field, size_t limit, const char* source, size_t sourceLength) {
  size_t count = sourceLength < limit ? sourceLength : limit;
  if (count) memcpy(field, source, count);
  return count;
}

}  // namespace tierstamp
