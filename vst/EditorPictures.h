// The pictures of the editor, by resource id of the picture library: what each shows and its
// size. The control table lays controls out with these sizes, the build's picture program draws
// them at these sizes, and the editor loads them by id. Platform-free.
#pragma once
#include <cstdint>

namespace qv {

enum PictureId : int32_t {
  kPictureWindow = 133,        // the whole window, 760 x 584
  kPictureTabViewBack = 153,   // behind the tab view, 735 x 529
  kPictureEasyButton = 132,    // "Easy Parameters": 428 x 34, two states of 17
  kPictureKnob = 155,          // knob strip, frames of 38 x 38 stacked
  kPictureKnobCentred = 156,   // the same, for values around a centre
  kPictureHandleWide = 157,    // vertical slider handle, 21 wide
  kPictureHandleNarrow = 158,  // vertical slider handle, 12 wide
  kPictureHandleFlat = 159,    // horizontal slider handle, 12 high (tracks of 79 x 12)
  kPictureUnison = 160,
  kPictureBypass = 161,        // "On (Active)" above, "Off (Bypassed)" below
  kPictureSync = 162,          // "Sync to Beat": not synced above, synced below
  kPictureLegato = 165,
  kPictureAudioInput = 166,
  kPictureSplit = 167,
  kPictureParallel = 168,
  kPictureSeries = 169,
  kPictureSyncNote = 170,
  kPictureSyncOsc1 = 171,
  kPictureSyncFixed = 172,
  kPictureAdd = 173,
  kPictureSubtract = 174,
  kPictureMultiply = 175,
  kPictureLinExp = 176,
  kPictureExp = 177,
  kPictureLin = 178,
  kPicturePm = 179,
  kPictureFm = 180,
  kPictureModeNote = 181,
  kPictureModeFixed = 182,
  kPictureModeBeat = 183,
  kPictureModeLfo = 184,
  kPictureTimes1 = 189,
  kPictureTimes1Half = 190,
  kPictureThird = 191,
  kPictureOff = 192,
  kPictureOn = 193,
  kPictureMenuTiny = 194,   // option menu faces by width: 24, 36, 48 and 64, all 14 high
  kPictureMenuSmall = 195,
  kPictureMenuMedium = 196,
  kPictureMenuWide = 197,
  kPictureStepUp = 202,     // +1, released above, pressed below
  kPictureStepDown = 203,   // -1
  kPicturePolyphonic = 216,
  kPictureMonophonic = 222,
  kPicturePresetInfo = 234,
  kPictureMidiLinks = 235,
  kPictureTuning = 236,
  kPictureLamp = 237,       // arpeggiator step lamp: off above, on below
};

constexpr int32_t kPageCount = 9;
// Page backgrounds (609 x 529) and tab pictures (126 x 36, two states of 18), in tab order.
constexpr int32_t kPagePictures[kPageCount] = {134, 146, 148, 150, 142, 144, 136, 138, 140};
constexpr int32_t kTabPictures[kPageCount] = {135, 147, 149, 131, 143, 145, 137, 139, 141};

constexpr int32_t kKnobSize = 38;
constexpr int32_t kKnobFrames = 32;

enum class PictureKind : uint8_t {
  kWindow,      // the window background
  kTabView,     // the tab view background
  kPage,        // a page background: sections, captions, slider tracks
  kTab,         // a tab: its name, two states
  kKnob,        // a knob strip (variant 1: centred)
  kHandle,      // a slider handle
  kSwitch,      // an on/off or group button: its text, two states (variant 1: lit above)
  kCommand,     // a command button: released above, pressed below
  kStepper,     // an up/down button (variant: +1 or -1)
  kMenuFace,    // an option menu's face
  kLamp,        // the step lamp
};

struct PictureRecipe {
  int32_t id;
  PictureKind kind;
  int32_t width, height;
  const char* text;  // what it says (a tab's, a button's name), or null
  int32_t variant;
};

// Every picture of the library, in id order.
const PictureRecipe* GetPictureRecipes(int32_t& count);
// Null for an id the library does not hold.
const PictureRecipe* FindPictureRecipe(int32_t id);

}  // namespace qv
