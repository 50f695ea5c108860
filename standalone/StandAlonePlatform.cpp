#include "standalone/StandAlonePlatform.h"

namespace qv {

namespace {
MessageBoxFunction boxFunction = nullptr;
CMidiDevices* midiDevices = nullptr;
}  // namespace

int32_t StandAloneMessageBox(void* owner, const char* text, const char* caption, uint32_t type) {
  return boxFunction ? boxFunction(owner, text, caption, type) : PlatformMessageBox(owner, text, caption, type);
}

void SetStandAloneMessageBoxFunction(MessageBoxFunction f) { boxFunction = f; }

CMidiDevices::~CMidiDevices() = default;

CMidiDevices* GetMidiDevices() { return midiDevices ? midiDevices : GetPlatformMidiDevices(); }

void SetMidiDevices(CMidiDevices* devices) { midiDevices = devices; }

}  // namespace qv
