/*
 * Checks in 64-bit arithmetic whether another block still fits the file limit.
 */
#include "standalone/WaveFileWriter.h"

namespace qv {

bool CWaveFileWriter::HasRoomFor(int32_t frames) const {
  return frames >= 0 && FitsBelowLimit(dataBytes_, int64_t(frames) * channels_ * bits_ / 8, maxFileBytes);
}

}  // namespace qv
