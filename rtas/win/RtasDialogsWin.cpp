/*
 * Opens the shared preset info, tuning, easy parameters and MIDI links dialogs for the default
 * CRtasDialogs, passing each call's arguments unchanged to its launcher; a derived object can
 * override any of them.
 */
#include "params/win/DialogLaunchers.h"
#include "rtas/RtasDialogs.h"
#include "synth/SynthEngine.h"

namespace qv {

void CRtasDialogs::PresetInfo(CSynthEngine* engine) { RunPresetInfoDialog(engine); }
void CRtasDialogs::Tuning(CSynthEngine* engine, ChunkDataParser* tuningParser) {
  RunTuningDialog(engine, tuningParser);
}
void CRtasDialogs::EasyParameters(CSynthEngine* engine) { RunEasyParametersDialog(engine); }
void CRtasDialogs::MidiLinks(CSynthEngine* engine, ChunkDataParser* midiLinksParser, int32_t controlIndex) {
  RunMidiLinksDialog(engine, midiLinksParser, controlIndex);
}

}  // namespace qv
