// Kernels of the one-pole and two-pole types for processors with AVX2 and FMA (SweepingFilter.cpp
// chooses this set or the SSE2 one at run time).
#define QV_VOICE_FILTER_FMA
#include "filter/VoiceFilterKernels.h"

QV_VOICE_FILTER_FIRST_SECOND_TYPES(QV_INSTANTIATE_VOICE_FILTER_TYPE);
