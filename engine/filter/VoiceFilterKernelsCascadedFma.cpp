// Kernels of the cascaded (24 dB and 12 dB band) types for processors with AVX2 and FMA (SweepingFilter.cpp
// chooses this set or the SSE2 one at run time).
#define QV_VOICE_FILTER_FMA
#include "filter/VoiceFilterKernels.h"

QV_INSTANTIATE_VOICE_FILTER_TYPE(13);
QV_INSTANTIATE_VOICE_FILTER_TYPE(14);
QV_INSTANTIATE_VOICE_FILTER_TYPE(15);
QV_INSTANTIATE_VOICE_FILTER_TYPE(16);
QV_INSTANTIATE_VOICE_FILTER_TYPE(21);
QV_INSTANTIATE_VOICE_FILTER_TYPE(22);
