/*
 * Turns a velocity or key and a sensitivity step into a gain with one slope-and-offset table read,
 * and scales integer amounts by it.
 */
#include "core/ModAmount.h"

#include <cmath>

#include "params/LookupTables.h"

namespace qv {

static int32_t Clamp127(int32_t v) { return v < 0 ? 0 : (v > 127 ? 127 : v); }

float SensitivityFactor(int32_t sensitivity, int32_t x) {
  const int32_t s = Clamp127(sensitivity);
  const int32_t xc = Clamp127(x);
  const int32_t k = s >= 64 ? s - 64 : 64 - s;
  const int32_t y = s >= 64 ? xc : 127 - xc;
  return float(y) * SensitivityCurveTable[k].Slope + SensitivityCurveTable[k].Offset;
}

int16_t ScaleModAmount(int32_t value, int32_t sensitivity, int32_t x) {
  const float product = float(value) * SensitivityFactor(sensitivity, x);
  // Negated so that a NaN product also returns here instead of reaching lrintf.
  if (!(product >= -32768.0f && product <= 32767.0f)) return int16_t(-32768);
  return int16_t(std::lrintf(product));
}

}  // namespace qv
