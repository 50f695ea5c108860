// The MME output: a ring of equally sized PCM buffers on a winmm waveOut device. At start all but
// two buffers are queued with silence (at least one, so that sound flows with two buffers); from
// then on every buffer the device returns triggers the render routine, which releases it, fills
// the next buffer of the ring and queues that. So the device always holds the same number of
// buffers, and the latency is that number times the buffer length.
//
// Threads: Open, PrimeBuffers and Close run on the UI thread (Close after the playback cleared
// its playing flag, so that no render routine touches the ring any more); ReleaseDoneBuffer
// and WriteNextBuffer on winmm's callback thread inside the render routine, under the render lock.
#pragma once
#include <cstdint>

#include "standalone/StandAlonePlatform.h"

namespace qv {

// The waveOut callback (CALLBACK_FUNCTION): WOM_DONE runs the render routine of the playback
// given as instance data; every other message is ignored.
using WaveOutCallback = void(QV_STDCALL*)(void* device, uint32_t message, uintptr_t instance, uintptr_t param1,
                                          uintptr_t param2);
constexpr uint32_t kWaveOutDone = 0x3BD;  // WOM_DONE

class CWaveOutDevice {
 public:
  static constexpr int32_t kMaxBuffers = 64;

  CWaveOutDevice() = default;
  ~CWaveOutDevice();
  CWaveOutDevice(const CWaveOutDevice&) = delete;
  CWaveOutDevice& operator=(const CWaveOutDevice&) = delete;

  // PCM at the given format; bufferCount (2..64) zero-filled buffers of bufferBytes. False when
  // the device cannot be opened (nothing allocated then).
  bool Open(int32_t deviceId, int32_t rate, int32_t channels, int32_t bitsPerSample, int32_t bufferCount,
            int32_t bufferBytes, WaveOutCallback callback, void* instance);
  // Queues the first count - 2 buffers (at least one) with silence; returns the buffer to fill.
  void* PrimeBuffers();
  // Queues the filled buffer; returns the next one to fill.
  void* WriteNextBuffer();
  // Takes back the oldest queued buffer; false when not open.
  bool ReleaseDoneBuffer();
  // Stops the device, takes back every queued buffer, closes it and frees the buffers; false
  // when not open.
  bool Close();

  bool IsOpen() const { return open_; }
  // Buffers written to the device and not yet released.
  int32_t GetQueuedCount() const { return queued_; }
  // The last Close got every buffer back and closed the device.
  bool ClosedCleanly() const { return closedCleanly_; }

 private:
  struct Ring;  // the platform's handle, headers and buffers
  Ring* ring_ = nullptr;
  bool open_ = false;
  int32_t count_ = 0;
  int32_t writeIndex_ = 0;
  int32_t doneIndex_ = 0;
  int32_t queued_ = 0;
  bool closedCleanly_ = false;
};

}  // namespace qv
