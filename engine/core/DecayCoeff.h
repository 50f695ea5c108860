// The smoothing coefficient shared by the envelopes and the modulators' sample-and-hold
// smoothing: the per-step factor that shrinks a difference by 60 dB in x steps.
#pragma once
#include <cstdint>

#include "params/LookupTables.h"

namespace qv {

// x >= 0 in 1/128 units of a DecayCoeffTable entry; DecayFractionTable weighs the neighbours.
// Negative x reads entry 0; from entry 1023 on the result is entry 1022 (the table's last pair).
inline double LookupDecayCoeff(int32_t x) {
  if (x < 0) x = 0;
  int32_t k = x >> 7;
  int32_t f = x & 0x7f;
  if (k >= 1023) {
    k = 1022;
    f = 0;
  }
  return DecayCoeffTable[k] + (DecayCoeffTable[k + 1] - DecayCoeffTable[k]) * DecayFractionTable[f];
}

}  // namespace qv
