// Bounded handling of the fixed-capacity texts of the boundary records.
#pragma once

#include <cstddef>

namespace tierstamp {

// Length of a text held in a char[capacity] field: up to its terminator, but never more than
// capacity - 1 characters, also when the caller left no terminator.
size_t FieldLength(const char* field, size_t capacity);

// Copies at most limit bytes of source (sourceLength bytes long) into a field and writes no
// terminator: the caller's zero fill terminates the text. Answers the number of bytes copied.
size_t CopyText(char* field, size_t limit, const char* source, size_t sourceLength);

// True for a missing or empty text.
inline bool IsEmpty(const char* text) { return text == nullptr || *text == '\0'; }

}  // namespace tierstamp
