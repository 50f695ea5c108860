// The computed-table members of the additive kernel family (8-tap windowed-sinc reads) and the
// 8-point hard-sync members: the SSE2 set every processor runs, or the AVX2 set (the same bits)
// where the voices' lane set is AVX2 or wider.
#include "osc/AdditiveKernelFrame.h"
#include "osc/AdditiveKernels8Family.h"

#include "core/VoiceLanes.h"

namespace qv {

// AdditiveKernels8Avx2.cpp
const AdditiveKernelPair* AdditiveKernels8Avx2Table();
const AdditiveKernelPair (*AdditiveSync8Avx2Table())[2];

AdditiveKernelPair GetAdditive8PointKernels(int32_t modulation) {
  const int32_t d = modulation < 0 ? 0 : (modulation >= kAdditiveModulations ? kAdditiveModulations - 1 : modulation);
  if (GetVoiceLaneSet() >= kVoiceLanesAvx2) return AdditiveKernels8Avx2Table()[d];
  return additive::kTable8[size_t(d)];
}

AdditiveKernelPair GetAdditiveSyncKernels(bool eightPoint, bool am, bool fm) {
  if (!eightPoint) return GetAdditiveSync2PointKernels(am, fm);
  if (GetVoiceLaneSet() >= kVoiceLanesAvx2) return AdditiveSync8Avx2Table()[am][fm];
  return additive::kSync8[am][fm];
}

}  // namespace qv
