#include "rtas/RtasDialogs.h"

namespace qv {

// No windows natively: the dialogs open nothing; tests install their own.
void CRtasDialogs::PresetInfo(CSynthEngine*) {}
void CRtasDialogs::Tuning(CSynthEngine*, ChunkDataParser*) {}
void CRtasDialogs::EasyParameters(CSynthEngine*) {}
void CRtasDialogs::MidiLinks(CSynthEngine*, ChunkDataParser*, int32_t) {}

}  // namespace qv
