// The process-wide generator behind the engine's random seeds (the C library's rand() formula,
// lock-free, so the audio thread may draw from it). Declared here for modules below the engine;
// the engine's own header declares the same two functions beside the engine block values.
#pragma once
#include <cstdint>

namespace qv {

// 0..32767. Any thread.
int32_t EngineRandom();
// Tests seed it.
void SeedEngineRandom(uint32_t seed);

}  // namespace qv
