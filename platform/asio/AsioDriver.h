// The driver object as a host sees it: a COM object whose methods follow the three IUnknown
// slots in this order. The host calls none of getLatencies, getSampleRate, getClockSources,
// setClockSource, getSamplePosition and future, but their slots keep the later ones in place.
//
// On 32-bit Windows the driver methods use the C++ member convention (thiscall), unlike the
// stdcall IUnknown slots, so that real drivers can be called. x86-64 has a single convention.
// Native builds have no COM: the same slots then stand behind a plain base, and only in-process
// drivers (the test driver) are hosted.
#pragma once
#include <cstdint>

#include "asio/Asio.h"

#if defined(_WIN32)
#include <objbase.h>
#if defined(__i386__)
#define ASIO_METHOD __thiscall
#else
#define ASIO_METHOD
#endif
#else
#define ASIO_METHOD
#endif

namespace asio {

#if defined(_WIN32)
using AsioUnknown = IUnknown;
#else
class AsioUnknown {
 public:
  virtual int32_t QueryInterface(const void* iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~AsioUnknown() = default;
};
#endif

class IAsio : public AsioUnknown {
 public:
  virtual ASIOBool ASIO_METHOD init(void* sysHandle) = 0;
  virtual void ASIO_METHOD getDriverName(char* name) = 0;  // 32 bytes
  virtual int32_t ASIO_METHOD getDriverVersion() = 0;
  virtual void ASIO_METHOD getErrorMessage(char* text) = 0;  // 124 bytes
  virtual ASIOError ASIO_METHOD start() = 0;
  virtual ASIOError ASIO_METHOD stop() = 0;
  virtual ASIOError ASIO_METHOD getChannels(int32_t* numInputChannels, int32_t* numOutputChannels) = 0;
  virtual ASIOError ASIO_METHOD getLatencies(int32_t* inputLatency, int32_t* outputLatency) = 0;
  virtual ASIOError ASIO_METHOD getBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferredSize,
                                              int32_t* granularity) = 0;
  virtual ASIOError ASIO_METHOD canSampleRate(ASIOSampleRate rate) = 0;
  virtual ASIOError ASIO_METHOD getSampleRate(ASIOSampleRate* rate) = 0;
  virtual ASIOError ASIO_METHOD setSampleRate(ASIOSampleRate rate) = 0;
  virtual ASIOError ASIO_METHOD getClockSources(void* clocks, int32_t* numSources) = 0;
  virtual ASIOError ASIO_METHOD setClockSource(int32_t reference) = 0;
  virtual ASIOError ASIO_METHOD getSamplePosition(void* samplePosition, void* timeStamp) = 0;
  virtual ASIOError ASIO_METHOD getChannelInfo(ASIOChannelInfo* info) = 0;
  virtual ASIOError ASIO_METHOD createBuffers(ASIOBufferInfo* bufferInfos, int32_t numChannels,
                                              int32_t bufferSize, ASIOCallbacks* callbacks) = 0;
  virtual ASIOError ASIO_METHOD disposeBuffers() = 0;
  virtual ASIOError ASIO_METHOD controlPanel() = 0;
  virtual ASIOError ASIO_METHOD future(int32_t selector, void* opt) = 0;
  virtual ASIOError ASIO_METHOD outputReady() = 0;
};

}  // namespace asio
