/*
 * Steps one shared 32-bit state with wrapping unsigned arithmetic; from state 1 the first draw is
 * 2745024 >> 16 = 41.
 */
#include "params/EngineRandom.h"

#include <atomic>

namespace qv {

namespace {
std::atomic<uint32_t> randomState{1};
}  // namespace

int32_t EngineRandom() {
  uint32_t x = randomState.load(std::memory_order_relaxed) * 214013u + 2531011u;
  randomState.store(x, std::memory_order_relaxed);
  return int32_t((x >> 16) & 0x7FFF);
}

void SeedEngineRandom(uint32_t seed) { randomState.store(seed, std::memory_order_relaxed); }

}  // namespace qv
