// The voice filters' lane runners for processors with AVX-512: eight voices a group, eight doubles per register.
#define QV_VFK_AVX512
#include "filter/VoiceFilterKernels.h"

namespace qv {

extern const VoiceFilterLaneTable kVoiceFilterLanesAvx512;
const VoiceFilterLaneTable kVoiceFilterLanesAvx512 = QV_FILTER_LANE_TABLE_OF(QV_VFK, 8, 16);

}  // namespace qv
