// Kernels of the cascaded (24 dB and 12 dB band) types.
#include "filter/VoiceFilterKernels.h"

QV_VOICE_FILTER_CASCADED_TYPES(QV_INSTANTIATE_VOICE_FILTER_TYPE);
