// Which SIMD set runs the voices' lane kernels: the sample loops of several voices at once, one
// voice per lane (filters: VoiceFilterKernels.h; the engine groups the voices of a block). Every
// set computes the same bits as the per-voice kernels, so the choice only changes the speed:
// the widest set the processor and the system support is taken at start-up.
//
// Threads: read by the audio threads; SetVoiceLaneSet is for tests and benchmarks, called while
// nothing renders.
#pragma once
#include <cstdint>

namespace qv {

enum VoiceLaneSet : int32_t {
  kVoiceLanesOff = 0,     // every voice through its own kernels
  kVoiceLanesSse2 = 1,    // four voices a group: two doubles per register (every processor of the product)
  kVoiceLanesAvx2 = 2,    // eight voices a group: four doubles per register
  kVoiceLanesAvx512 = 3,  // eight voices a group: eight doubles per register
};

// The widest set this processor and system run.
int32_t WidestVoiceLaneSet();
int32_t GetVoiceLaneSet();
// Refuses (false, nothing changes) a set the processor or the system lacks, and unknown values.
bool SetVoiceLaneSet(int32_t set);

}  // namespace qv
