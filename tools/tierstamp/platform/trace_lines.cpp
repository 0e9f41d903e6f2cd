#include "platform/trace_lines.h"

#include <cstring>

void NoteCourierAnswers(const char* text, size_t length, int* answers, size_t* count,
                        size_t capacity) {
  static constexpr char kAnswerMark[] = "UploadOperLog,ret=[";
  const size_t markLength = sizeof kAnswerMark - 1;
  for (size_t i = 0; i + markLength < length; ++i) {
    if (memcmp(text + i, kAnswerMark, markLength) != 0) continue;
    size_t at = i + markLength;
    bool negative = at < length && text[at] == '-';
    if (negative) ++at;
    long value = 0;
    for (; at < length && text[at] >= '0' && text[at] <= '9' && value < 1000000000; ++at)
      value = value * 10 + (text[at] - '0');
    if (*count < capacity) answers[(*count)++] = static_cast<int>(negative ? -value : value);
  }
}
