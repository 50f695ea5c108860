// The driver list and the free functions of the host layer.
#include <cstring>

#include "asio/Asio.h"
#include "asio/AsioDriver.h"
#include "text/CopyBounded.h"

namespace asio {

namespace {
// Keeps at most one driver loaded in a list and forwards the free functions to it. Constructing a
// CAsioDriverList takes a snapshot of the platform's drivers and publishes the list here;
// loadDriver then creates the driver of one entry. Each free function looks the driver up again
// through Current, so it answers ASE_NotPresent before a load and after a removal. ASIOExit drops
// the driver, so another ASIOInit needs a new loadDriver first.
CAsioDriverList* processList = nullptr;

IAsio* Current() { return processList ? processList->GetCurrentDriver() : nullptr; }
}  // namespace

CAsioDriverList::CAsioDriverList() {
  std::memset(entries_, 0, sizeof entries_);
  count_ = PlatformListAsioDrivers(entries_, kMaxDrivers);
  // The count comes from platform code; clamping it to 0..32 keeps the loops and index checks
  // below inside entries_.
  if (count_ < 0) count_ = 0;
  if (count_ > kMaxDrivers) count_ = kMaxDrivers;
  for (Entry& e : entries_) {
    // loadDriver compares names with strcmp, which needs a NUL: a name filling all 32 bytes is cut
    // to 31 characters.
    e.name[kNameSize - 1] = 0;
    e.classId[sizeof e.classId - 1] = 0;
  }
  processList = this;
}

CAsioDriverList::~CAsioDriverList() {
  removeCurrentDriver();
  // A list constructed later has replaced this one, and its registration must survive.
  if (processList == this) processList = nullptr;
}

bool CAsioDriverList::GetName(int32_t index, char* name, int32_t size) const {
  if (index < 0 || index >= count_ || !name || size <= 0) return false;
  qv::CopyBounded(name, size_t(size), entries_[index].name);
  return true;
}

bool CAsioDriverList::loadDriver(const char* name) {
  // Runs before the name is checked, so a null or unknown name also leaves no driver loaded.
  removeCurrentDriver();
  if (!name) return false;
  for (int32_t i = 0; i < count_; ++i) {
    // With duplicate names the first entry decides, even when its creation fails.
    if (std::strcmp(entries_[i].name, name) != 0) continue;
    current_ = PlatformCreateAsioDriver(entries_[i].classId, &comStarted_);
    return current_ != nullptr;
  }
  return false;
}

void CAsioDriverList::removeCurrentDriver() {
  IAsio* d = current_;
  // Cleared before Release, so Current no longer hands out the driver while it goes away.
  current_ = nullptr;
  if (d) d->Release();
}

CAsioDriverList* GetAsioDriverList() { return processList; }

ASIOError ASIOInit(ASIODriverInfo* info) {
  IAsio* d = Current();
  if (!d) return ASE_NotPresent;
  // init answers an ASIOBool, not an ASIOError: zero means failure here.
  if (!d->init(info ? info->sysRef : nullptr)) {
    if (info) {
      // The driver writes into a zeroed local whose last byte is then forced to NUL, so info
      // receives terminated text.
      char text[124] = {};
      d->getErrorMessage(text);
      text[sizeof text - 1] = 0;
      std::memcpy(info->errorMessage, text, sizeof text);
    }
    return ASE_NotPresent;
  }
  if (info) {
    info->driverVersion = d->getDriverVersion();
    char name[32] = {};
    d->getDriverName(name);
    name[sizeof name - 1] = 0;
    std::memcpy(info->name, name, sizeof name);
  }
  return ASE_OK;
}

ASIOError ASIOExit() {
  if (!Current()) return ASE_NotPresent;
  processList->removeCurrentDriver();
  return ASE_OK;
}

ASIOError ASIOStart() {
  IAsio* d = Current();
  return d ? d->start() : ASE_NotPresent;
}

ASIOError ASIOStop() {
  IAsio* d = Current();
  return d ? d->stop() : ASE_NotPresent;
}

ASIOError ASIOGetChannels(int32_t* numInputChannels, int32_t* numOutputChannels) {
  IAsio* d = Current();
  return d ? d->getChannels(numInputChannels, numOutputChannels) : ASE_NotPresent;
}

ASIOError ASIOGetBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferredSize, int32_t* granularity) {
  IAsio* d = Current();
  return d ? d->getBufferSize(minSize, maxSize, preferredSize, granularity) : ASE_NotPresent;
}

ASIOError ASIOCanSampleRate(ASIOSampleRate rate) {
  IAsio* d = Current();
  return d ? d->canSampleRate(rate) : ASE_NotPresent;
}

ASIOError ASIOSetSampleRate(ASIOSampleRate rate) {
  IAsio* d = Current();
  return d ? d->setSampleRate(rate) : ASE_NotPresent;
}

ASIOError ASIOGetChannelInfo(ASIOChannelInfo* info) {
  IAsio* d = Current();
  return d ? d->getChannelInfo(info) : ASE_NotPresent;
}

ASIOError ASIOCreateBuffers(ASIOBufferInfo* bufferInfos, int32_t numChannels, int32_t bufferSize,
                            ASIOCallbacks* callbacks) {
  IAsio* d = Current();
  return d ? d->createBuffers(bufferInfos, numChannels, bufferSize, callbacks) : ASE_NotPresent;
}

ASIOError ASIODisposeBuffers() {
  IAsio* d = Current();
  return d ? d->disposeBuffers() : ASE_NotPresent;
}

ASIOError ASIOControlPanel() {
  IAsio* d = Current();
  return d ? d->controlPanel() : ASE_NotPresent;
}

ASIOError ASIOOutputReady() {
  IAsio* d = Current();
  return d ? d->outputReady() : ASE_NotPresent;
}

}  // namespace asio
