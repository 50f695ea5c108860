// How the effect units read their parameter blocks: each unit binds to its block of the
// PatchImage (BindParams) and reads its words in place, by step; before it is bound it reads
// kUnboundWords, every word 0.
#pragma once
#include <cstdint>

#include "core/ModulatorMath.h"
#include "params/ParamTypes.h"

namespace qv {

// Words every unit reads while unbound: at least as many as the largest unit's block.
constexpr int32_t kUnboundWordCount = 32;
extern const ParameterValue kUnboundWords[kUnboundWordCount];

// Step of word `word` of a unit's block, held within 0..maxStep (tables are indexed by it).
inline int32_t StepOf(const ParameterValue* block, int32_t word, int32_t maxStep) {
  return WordStep(block + word, maxStep);
}

}  // namespace qv
