// Native builds have no waveOut device: nothing opens.
#include "standalone/WaveOutDevice.h"

namespace qv {

struct CWaveOutDevice::Ring {};

CWaveOutDevice::~CWaveOutDevice() = default;

bool CWaveOutDevice::Open(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, WaveOutCallback, void*) { return false; }
void* CWaveOutDevice::PrimeBuffers() { return nullptr; }
void* CWaveOutDevice::WriteNextBuffer() { return nullptr; }
bool CWaveOutDevice::ReleaseDoneBuffer() { return false; }
bool CWaveOutDevice::Close() { return false; }

}  // namespace qv
