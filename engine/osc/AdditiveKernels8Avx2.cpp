// The 8-point members of the additive kernel family compiled for processors with AVX2: the same
// operations as the SSE2 set (AdditiveKernels8.cpp), in wider registers where they fit.
#define QV_ADDITIVE_AVX2
#include "osc/AdditiveKernelFrame.h"
#include "osc/AdditiveKernels8Family.h"

namespace qv {

const AdditiveKernelPair* AdditiveKernels8Avx2Table() { return additive_avx2::kTable8.data(); }
const AdditiveKernelPair (*AdditiveSync8Avx2Table())[2] { return additive_avx2::kSync8; }

}  // namespace qv
