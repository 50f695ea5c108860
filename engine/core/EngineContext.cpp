#include "core/EngineContext.h"

#include "core/EngineParams.h"

namespace qv {

ParameterValue CEngineContext::ReadWord(int32_t index) const {
  return WordAt(GetParameterWordOffset(index));
}

ParameterValue* CEngineContext::GetUnitBlock(int32_t block) {
  if (block < 0 || block >= kPatchBlockCount) return nullptr;
  return &image_.words[PatchBlockStart(block)];
}

namespace {

// The places of the words the pitch offset reads, looked up once: the layout never changes, and
// every oscillator asks for the offset in every block.
struct PitchWordPlaces {
  PitchWordPlaces()
      : spread(GetParameterWordOffset(kParamTuneSpread)), master(GetParameterWordOffset(kParamMasterTune)) {
    for (int n = 0; n < 128; ++n) microtune[n] = GetParameterWordOffset(kParamMicrotuneNote0 + n);
  }
  int32_t spread, master, microtune[128];
};

const PitchWordPlaces& PitchPlaces() {
  static const PitchWordPlaces places;
  return places;
}

}  // namespace

// The places are found here, so the audio thread never runs (or waits for) their first look-up.
CEngineContext::CEngineContext() : panSpreadPlace_(GetParameterWordOffset(kParamPanSpread)) { PitchPlaces(); }

int16_t CEngineContext::GetPitchOffset(int note, int unisonIndex, int randomValue) const {
  const PitchWordPlaces& places = PitchPlaces();
  int spread = WordAt(places.spread) >> 7;
  if (spread > 10) spread = 10;  // the list ends at "10 cents"
  const int d = unisonFlag_ ? spread / 4 + 1 : spread / 2 + 1;
  // A pitch note outside the table (note plus coarse tune) takes the nearest note's tuning.
  const int n = note < 0 ? 0 : (note > 127 ? 127 : note);
  const int tune = (WordAt(places.master) >> 7) + (WordAt(places.microtune[n]) >> 7) - 128;
  return int16_t(16 * tune + randomValue % d + unisonIndex * spread);
}

}  // namespace qv
