// MIDI links: a controller 0..127 drives up to 16 parameters, each between a minimum and a
// maximum step. The tables live inside each engine's PatchImage (one per controller); the
// parameter store edits them (UI thread only) and hands whole copies to the engine, which applies
// them every internal block (audio thread; see ParameterStore.h).
#pragma once
#include <cstdint>

#include "params/ParamTypes.h"

namespace qv {

// ---- MIDI links ----
constexpr int kMaxLinksPerController = 16;
constexpr int kMaxStagedLinks = 255;  // what a preset file may hold

struct MidiLinkData {
  float scale;    // (maximum - minimum) / 127
  float minimum;  // a step 0..127
};

// One per controller 0..127, in controller order inside the image. `count` is published with
// release after the link it adds is written (read it with GetLinkCount for acquire).
struct ControllerLinkTable {
  int16_t parameter[kMaxLinksPerController];
  uint8_t origin[kMaxLinksPerController];  // 1 default link, 0 dialog or preset
  MidiLinkData data[kMaxLinksPerController];
  int32_t count;
};
static_assert(sizeof(ControllerLinkTable) == 180, "link table layout");

inline int32_t GetLinkCount(const ControllerLinkTable& t) {
  int32_t n = __atomic_load_n(&t.count, __ATOMIC_ACQUIRE);
  return n < 0 ? 0 : (n > kMaxLinksPerController ? kMaxLinksPerController : n);
}

// The linked word for a controller value v in word units (0..16256; the engine's smoothed value
// may carry a fraction): clamp(nearest(scale * v + minimum * 128), 0, 16256) in single
// precision, ties to even; NaN gives 0.
inline ParameterValue ComputeLinkedWord(const MidiLinkData& d, float v) {
  float x = d.scale * v + d.minimum * 128.0f;
  return ClampParameterWordF(double(x));
}
inline ParameterValue ComputeLinkedWord(const MidiLinkData& d, int32_t v) {
  return ComputeLinkedWord(d, float(v));
}

// The staged form of a link (preset chunks, MIDI-link presets).
struct MidiLink {
  int16_t controller;
  int16_t parameter;
  float scale;
  float minimum;
};

// The default links of a new store, in the order they are added (origin 1).
struct DefaultMidiLink {
  int16_t controller;
  const char* code;  // the linked parameter's code in reading order
  float scale;
  float minimum;
};
constexpr int kDefaultMidiLinkCount = 64;
const DefaultMidiLink* GetDefaultMidiLinks();  // kDefaultMidiLinkCount entries

}  // namespace qv
