// Kernels of the one-pole and two-pole types (the cascaded ones are in their own unit, so the
// two halves compile in parallel), and the lane path's output step.
#include "filter/VoiceFilterKernels.h"

QV_VOICE_FILTER_FIRST_SECOND_TYPES(QV_INSTANTIATE_VOICE_FILTER_TYPE);

namespace qv {

void CSweepingFilter2::MixLaneOutput(float* out, bool add) const {
  const int n = vfk::BlockLength(this);
  if (add) {
    vfk::PanBlock<true>(LaneOutput, out, out + n, n, LanePan[0], LanePan[1], LanePan[2], LanePan[3]);
  } else {
    vfk::PanBlock<false>(LaneOutput, out, out + n, n, LanePan[0], LanePan[1], LanePan[2], LanePan[3]);
  }
}

}  // namespace qv
