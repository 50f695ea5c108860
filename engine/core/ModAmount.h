// Velocity and key sensitivity shared by the oscillators, envelopes and voice filters.
#pragma once
#include <cstdint>

namespace qv {

// value scaled by the sensitivity factor of step sensitivity (0..127) at x (0..127, a velocity or
// a key): 1 - (k/64)(1 - y/127) with k = |sensitivity - 64| and y = x (or 127 - x below step 64).
// Step 64 leaves the value unchanged. Rounded to nearest (ties to even); a product outside the
// int16 range gives -32768. Steps and x outside 0..127 are clamped.
int16_t ScaleModAmount(int32_t value, int32_t sensitivity, int32_t x);

// The factor itself, 1 - (k/64)(1 - y/127) as above, in single precision (the envelopes scale
// their times and levels by it). Steps and x outside 0..127 are clamped.
float SensitivityFactor(int32_t sensitivity, int32_t x);

}  // namespace qv
