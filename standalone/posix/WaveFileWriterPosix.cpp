// Native builds have no mmio: nothing records.
#include "standalone/WaveFileWriter.h"

namespace qv {

struct CWaveFileWriter::File {};

CWaveFileWriter::~CWaveFileWriter() = default;

int32_t CWaveFileWriter::Open(const char*, int32_t, int32_t, int32_t) { return kOpenFailed; }

int32_t CWaveFileWriter::Write(const void*, int32_t) {
  errorFlag = 1;
  return kWriteFailed;
}

int32_t CWaveFileWriter::Close() { return kCloseOk; }

}  // namespace qv
