// A step pattern ("Pattern 1" or "Pattern 2") as the modulator oscillators and the controller
// LFOs play it: the words bound from the pattern's block and the running step index. Audio
// thread; the level words are read live.
#pragma once
#include <cstdint>

#include "params/ParamTypes.h"

namespace qv {

struct PatternSteps {
  const ParameterValue* levels = nullptr;  // "Step 1 Level".."Step 32 Level"
  const float* curve = nullptr;            // LinearUnitCurve, or SemitoneRatioCurve for "Logarithmic"
  int32_t loopStart = 0;                   // steps 0..31
  int32_t loopEnd = 0;
  int32_t index = -1;                      // -1 before the first step, so the first step is step 1
  bool bypassed = false;

  // Bypass, step scale and loop words from the pattern's block; the loop steps are kept to 0..31.
  void Bind(const ParameterValue* block);
  // The next step; past the loop end back to the loop start (one after the end repeats).
  void Advance();
  // Step (0..127) of the current step's level word.
  int32_t LevelStep() const;
};

}  // namespace qv
