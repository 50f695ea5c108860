#include "rtas/RtasDialogs.h"

namespace qv {

namespace {
CRtasDialogs defaultDialogs;
CRtasDialogs* current = &defaultDialogs;
}  // namespace

// The shared dialogs (preset information, tuning, Easy parameters, MIDI links) are built with
// the editor's dialog code; until they join this module these open nothing.
CRtasDialogs::~CRtasDialogs() = default;
void CRtasDialogs::PresetInfo(CSynthEngine*) {}
void CRtasDialogs::Tuning(CSynthEngine*, ChunkDataParser*) {}
void CRtasDialogs::EasyParameters(CSynthEngine*) {}
void CRtasDialogs::MidiLinks(CSynthEngine*, ChunkDataParser*, int32_t) {}

void SetRtasDialogs(CRtasDialogs* dialogs) { current = dialogs ? dialogs : &defaultDialogs; }
CRtasDialogs* GetRtasDialogs() { return current; }

}  // namespace qv
