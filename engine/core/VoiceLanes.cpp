#include "core/VoiceLanes.h"

#include <atomic>

namespace qv {

namespace {

// The processor's features as the compiler's run-time check reports them; it also asks the
// system whether it saves the wide registers.
int32_t DetectWidest() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx2")) {
    return kVoiceLanesAvx512;
  }
  if (__builtin_cpu_supports("avx2")) return kVoiceLanesAvx2;
  return kVoiceLanesSse2;
}

std::atomic<int32_t> gSet{-1};

}  // namespace

int32_t WidestVoiceLaneSet() { return DetectWidest(); }

int32_t GetVoiceLaneSet() {
  int32_t s = gSet.load(std::memory_order_relaxed);
  if (s < 0) {
    s = WidestVoiceLaneSet();
    gSet.store(s, std::memory_order_relaxed);
  }
  return s;
}

bool SetVoiceLaneSet(int32_t set) {
  if (set < kVoiceLanesOff || set > WidestVoiceLaneSet()) return false;
  gSet.store(set, std::memory_order_relaxed);
  return true;
}

}  // namespace qv
