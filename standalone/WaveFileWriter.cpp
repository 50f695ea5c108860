#include "standalone/WaveFileWriter.h"

namespace qv {

bool CWaveFileWriter::HasRoomFor(int32_t frames) const {
  const int64_t bytes = int64_t(frames) * channels_ * bits_ / 8;
  return frames >= 0 && kHeaderBytes + dataBytes_ + bytes <= maxFileBytes;
}

}  // namespace qv
