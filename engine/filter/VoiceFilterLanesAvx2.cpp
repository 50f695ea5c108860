// The voice filters' lane runners for processors with AVX2: eight voices a group, four doubles per register.
#define QV_VFK_AVX2
#include "filter/VoiceFilterKernels.h"

namespace qv {

extern const VoiceFilterLaneTable kVoiceFilterLanesAvx2;
const VoiceFilterLaneTable kVoiceFilterLanesAvx2 = QV_FILTER_LANE_TABLE_OF(QV_VFK, 8, 8);

}  // namespace qv
