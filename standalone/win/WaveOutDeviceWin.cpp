// The MME output ring on winmm's waveOut.
#include <windows.h>
#include <mmsystem.h>

#include <cstring>

#include "standalone/WaveOutDevice.h"

namespace qv {

namespace {
constexpr int kMaxReturnWaits = 2000;  // 1 ms each
}  // namespace

struct CWaveOutDevice::Ring {
  HWAVEOUT handle = nullptr;
  WAVEHDR headers[kMaxBuffers] = {};
  int32_t bits = 16;
};

CWaveOutDevice::~CWaveOutDevice() { Close(); }

bool CWaveOutDevice::Open(int32_t deviceId, int32_t rate, int32_t channels, int32_t bitsPerSample,
                          int32_t bufferCount, int32_t bufferBytes, WaveOutCallback callback, void* instance) {
  if (open_ || rate <= 0 || channels <= 0 || bitsPerSample <= 0 || bufferBytes <= 0) return false;
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = WORD(channels);
  format.nSamplesPerSec = DWORD(rate);
  format.nAvgBytesPerSec = DWORD(rate) * DWORD(channels) * DWORD(bitsPerSample) / 8;
  format.nBlockAlign = WORD(format.nAvgBytesPerSec / DWORD(rate));
  format.wBitsPerSample = WORD(bitsPerSample);
  format.cbSize = 0;
  HWAVEOUT handle = nullptr;
  if (waveOutOpen(&handle, UINT(deviceId), &format, reinterpret_cast<DWORD_PTR>(callback),
                  reinterpret_cast<DWORD_PTR>(instance), CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
    return false;
  // The ring needs two buffers at least (one queued, one being filled).
  count_ = bufferCount < 2 ? 2 : (bufferCount > kMaxBuffers ? kMaxBuffers : bufferCount);
  ring_ = new Ring;
  ring_->handle = handle;
  ring_->bits = bitsPerSample;
  for (int32_t i = 0; i < count_; ++i) {
    WAVEHDR& h = ring_->headers[i];
    h.lpData = new char[size_t(bufferBytes)]();
    h.dwBufferLength = DWORD(bufferBytes);
    h.dwFlags = WHDR_DONE;
  }
  writeIndex_ = doneIndex_ = queued_ = 0;
  closedCleanly_ = false;
  open_ = true;
  return true;
}

void* CWaveOutDevice::PrimeBuffers() {
  if (!open_) return nullptr;
  // count - 2 buffers are queued; with two buffers one, or nothing would ever come back.
  const int32_t primed = count_ > 2 ? count_ - 2 : 1;
  for (int32_t i = 0; i < primed; ++i) {
    WAVEHDR& h = ring_->headers[i];
    std::memset(h.lpData, ring_->bits == 8 ? 0x80 : 0, h.dwBufferLength);
    waveOutPrepareHeader(ring_->handle, &h, sizeof h);
    waveOutWrite(ring_->handle, &h, sizeof h);
    ++queued_;
  }
  writeIndex_ = primed;
  doneIndex_ = 0;
  return ring_->headers[writeIndex_].lpData;
}

void* CWaveOutDevice::WriteNextBuffer() {
  if (!open_) return nullptr;
  WAVEHDR& h = ring_->headers[writeIndex_];
  waveOutPrepareHeader(ring_->handle, &h, sizeof h);
  waveOutWrite(ring_->handle, &h, sizeof h);
  ++queued_;
  writeIndex_ = (writeIndex_ + 1) % count_;
  return ring_->headers[writeIndex_].lpData;
}

bool CWaveOutDevice::ReleaseDoneBuffer() {
  if (!open_) return false;
  WAVEHDR& h = ring_->headers[doneIndex_];
  waveOutUnprepareHeader(ring_->handle, &h, sizeof h);
  --queued_;
  doneIndex_ = (doneIndex_ + 1) % count_;
  return true;
}

bool CWaveOutDevice::Close() {
  if (!open_) return false;
  open_ = false;
  // The device gives every queued buffer back first: freeing one it still plays would let it
  // read freed memory. A device may mark the buffers done only after the reset has returned (wine
  // does, while its callback thread is busy), so each buffer is waited for.
  bool clean = waveOutReset(ring_->handle) == MMSYSERR_NOERROR;
  for (int32_t i = 0; i < count_; ++i) {
    WAVEHDR& h = ring_->headers[i];
    if (!(h.dwFlags & WHDR_PREPARED)) continue;
    MMRESULT r = waveOutUnprepareHeader(ring_->handle, &h, sizeof h);
    for (int tries = 0; r == WAVERR_STILLPLAYING && tries < kMaxReturnWaits; ++tries) {
      Sleep(1);
      r = waveOutUnprepareHeader(ring_->handle, &h, sizeof h);
    }
    clean = r == MMSYSERR_NOERROR && clean;
  }
  clean = waveOutClose(ring_->handle) == MMSYSERR_NOERROR && clean;
  for (int32_t i = 0; i < count_; ++i) delete[] ring_->headers[i].lpData;
  delete ring_;
  ring_ = nullptr;
  queued_ = 0;
  closedCleanly_ = clean;
  return true;
}

}  // namespace qv
