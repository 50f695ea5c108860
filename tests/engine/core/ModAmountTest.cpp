#include <gtest/gtest.h>

#include "core/ModAmount.h"
#include "params/LookupTables.h"

using namespace qv;

namespace {
struct Tables {
  Tables() { BuildLookupTables(); }
};
}  // namespace

// Expected values worked out by hand from 1 - (k/64)(1 - y/127).
TEST(ModAmount, SensitivityFactorCases) {
  static Tables tables;
  struct Case { int32_t value, sens, x, expected; } cases[] = {
      {1000, 64, 0, 1000}, {1000, 64, 127, 1000}, {1000, 64, 77, 1000},
      {1000, 127, 0, 16},     // factor 1/64 = 15.625
      {1000, 127, 127, 1000},
      {1000, 0, 127, 0},      // inverted: y = 0, factor 0
      {1000, 0, 0, 1000},
      {16256, 0, 64, 8064},   // (127 - 64) / 127 * 16256 = 8064
      {16256, 96, 0, 8128},   // k = 32: factor 1/2
      {16256, 65, 0, 16002},  // 16256 * 63/64 = 16002
      {16256, 63, 127, 16002},
      {40000, 64, 0, -32768}, // outside int16
      {1000, 200, 300, 1000}, // clamped to step 127, x 127
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleModAmount(c.value, c.sens, c.x), c.expected)
        << c.value << " " << c.sens << " " << c.x;
  }
}
