/*
 * Checks that a four-character code puts its first character in the top byte, and that incoming
 * words are clamped to 0..16256, with halves rounded to even and NaN giving 0.
 */
#include <gtest/gtest.h>

#include <limits>

#include "params/ParamTypes.h"

using namespace qv;

TEST(ParamTypes, CodesKeepReadingOrderInTheTopByte) {
  EXPECT_EQ(MakeParameterCode("f1cf"), 0x66316366u);
  EXPECT_EQ(MakeParameterCode('m', 'b', 'p', 's'), 0x6d627073u);
}

TEST(ParamTypes, WordsFromOutsideAreClamped) {
  struct Case { double in; int want; } cases[] = {
      {-5, 0}, {0, 0}, {100.5, 100}, {101.5, 102}, {16256, 16256}, {1e30, 16256},
      {std::numeric_limits<double>::quiet_NaN(), 0}, {-std::numeric_limits<double>::infinity(), 0}};
  for (auto c : cases) EXPECT_EQ(ClampParameterWordF(c.in), c.want) << c.in;
  EXPECT_EQ(ClampParameterWord(-1), 0);
  EXPECT_EQ(ClampParameterWord(20000), 16256);
}
