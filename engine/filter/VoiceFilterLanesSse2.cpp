// The voice filters' lane runners for every processor of the product: four voices a group, two doubles per register.
#include "filter/VoiceFilterKernels.h"

namespace qv {

extern const VoiceFilterLaneTable kVoiceFilterLanesSse2;
const VoiceFilterLaneTable kVoiceFilterLanesSse2 = QV_FILTER_LANE_TABLE_OF(QV_VFK, 4, 4);

}  // namespace qv
