// Kernels of the one-pole and two-pole types (the cascaded ones are in their own unit, so the
// two halves compile in parallel).
#include "filter/VoiceFilterKernels.h"

QV_VOICE_FILTER_FIRST_SECOND_TYPES(QV_INSTANTIATE_VOICE_FILTER_TYPE);
