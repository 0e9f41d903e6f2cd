// Bounded copies of the fixed-capacity record texts.
#include <gtest/gtest.h>

#include <cstring>

#include "base/text.h"

using namespace tierstamp;

TEST(FieldLength, StopsAtTerminatorOrCapacityLessOne) {
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  // The last byte is kept for a terminator, so four filled bytes count as three.
  EXPECT_EQ(FieldLength(unterminated, sizeof unterminated), 3u);
  EXPECT_EQ(FieldLength("ab", 4), 2u);
  EXPECT_EQ(FieldLength("", 4), 0u);
}

TEST(CopyText, CopiesAtMostLimitAndWritesNoTerminator) {
  char field[8];
  memset(field, 'x', sizeof field);
  EXPECT_EQ(CopyText(field, 3, "hello", 5), 3u);
  EXPECT_EQ(std::string(field, 8), "helxxxxx");
  // Only two bytes are written, so the "l" of the earlier "hel" stays and the field reads "hil".
  EXPECT_EQ(CopyText(field, 7, "hi", 2), 2u);
  EXPECT_EQ(std::string(field, 8), "hilxxxxx");
}
