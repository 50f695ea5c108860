// The one process-wide pseudo-random generator: the C library's rand() formula
// (x := x * 214013 + 2531011, result bits 16..30) over a lock-free state, so the audio thread may
// draw from it (MIDI Start resets an engine, which draws its seed) and every build gives the same
// sequence (msvcrt and glibc disagree on rand()). Engine seeds, the denormal noise table and
// preset randomizing draw from it; tests seed it.
#pragma once
#include <cstdint>

namespace qv {

// 0..32767. Any thread; never blocks.
int32_t EngineRandom();
void SeedEngineRandom(uint32_t seed);

}  // namespace qv
