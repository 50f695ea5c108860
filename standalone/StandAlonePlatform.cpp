/*
 * Lets SetMidiDevices override the platform's MIDI devices; the pointer is borrowed, so its object
 * must outlive its use.
 */
#include "standalone/StandAlonePlatform.h"

namespace qv {

namespace {
CMidiDevices* midiDevices = nullptr;
}  // namespace

CMidiDevices::~CMidiDevices() = default;

CMidiDevices* GetMidiDevices() { return midiDevices ? midiDevices : GetPlatformMidiDevices(); }

void SetMidiDevices(CMidiDevices* devices) { midiDevices = devices; }

}  // namespace qv
