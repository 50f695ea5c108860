#include <gtest/gtest.h>

#include <climits>

#include "pll/PlugInControls.h"
#include "rtas/QuillarventControls.h"

using namespace qv;

namespace {

struct WordCase {
  int32_t word;
  int32_t value;
};

// word * 262144 - 2^31, worked out by hand.
const WordCase kWords[] = {
    {0, INT32_MIN}, {1, -2147221504}, {8128, -16777216}, {8192, 0}, {16255, 2113667072}, {16256, 2113929216},
};

TEST(ControlMapping, ContinuousWordsMapBothWays) {
  for (const WordCase& c : kWords) {
    EXPECT_EQ(ControlValueFromParameterValue(c.word), c.value) << c.word;
    EXPECT_EQ(ParameterValueFromControlValue(c.value), c.word) << c.word;
    // Anything up to the next word's value reads back as this word.
    if (c.word < 16256) {
      EXPECT_EQ(ParameterValueFromControlValue(c.value + 262143), c.word) << c.word;
    }
  }
}

TEST(ControlMapping, ContinuousTopOfTheRangeStaysAtTheEnginesTop) {
  // (2^31 - 1 + 2^31) / 262144 = 16383: kept to 16256.
  EXPECT_EQ(ParameterValueFromControlValue(INT32_MAX), 16256);
  EXPECT_EQ(ParameterValueFromControlValue(2113929216 + 262144), 16256);  // word 16257
  EXPECT_EQ(ParameterValueFromControlValue(INT32_MIN), 0);
}

struct StepCase {
  int32_t step, minimum, maximum, value;
};

// trunc((k - m) / (M - m) * 4294967295 - 2147483648), by hand.
const StepCase kSteps[] = {
    {0, 0, 2, INT32_MIN},  {1, 0, 2, 0},          {2, 0, 2, INT32_MAX}, {0, 0, 1, INT32_MIN},
    {1, 0, 1, INT32_MAX},  {64, 0, 127, 16909319}, {63, 0, 127, -16909320}, {127, 0, 127, INT32_MAX},
    {3, 2, 5, -715827883}, {5, 5, 5, INT32_MIN},
};

TEST(ControlMapping, DiscreteStepsMapBothWays) {
  for (const StepCase& c : kSteps) {
    EXPECT_EQ(DiscreteValueFromStep(c.step, c.minimum, c.maximum), c.value) << c.step << " of " << c.maximum;
    EXPECT_EQ(DiscreteStepFromValue(c.value, c.minimum, c.maximum), c.step) << c.step << " of " << c.maximum;
  }
}

TEST(ControlMapping, DiscreteStepsOutsideTheRangeAreClamped) {
  EXPECT_EQ(DiscreteValueFromStep(-1, 0, 2), INT32_MIN);
  EXPECT_EQ(DiscreteValueFromStep(3, 0, 2), INT32_MAX);
  // A control of one step never divides by its empty range.
  EXPECT_EQ(DiscreteStepFromValue(INT32_MAX, 4, 4), 4);
  EXPECT_EQ(DiscreteStepFromValue(12345, 4, 2), 4);
}

TEST(ControlMapping, DiscreteValuesRoundToTheNearestStep) {
  // Step 1 of 0..2 owns the values around 0 up to the midpoints with its neighbours.
  const int32_t half = 1073741823;  // (2^32 - 1) / 4, the distance to a midpoint
  EXPECT_EQ(DiscreteStepFromValue(-half + 1, 0, 2), 1);
  EXPECT_EQ(DiscreteStepFromValue(-half - 2, 0, 2), 0);
  EXPECT_EQ(DiscreteStepFromValue(half, 0, 2), 1);
  EXPECT_EQ(DiscreteStepFromValue(half + 2, 0, 2), 2);
  // The first value of step 127 of 0..127: 127 (v + 2^31) / 4294967295 >= 126.5 from
  // v = 2130574327 on, in exact arithmetic.
  EXPECT_EQ(DiscreteStepFromValue(2130574327, 0, 127), 127);
  EXPECT_EQ(DiscreteStepFromValue(2130574326, 0, 127), 126);
}

}  // namespace
