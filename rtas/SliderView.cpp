// The picture fader: a knob world composed over the captured background off-screen and copied
// to the window once per draw.
#include <climits>
#include <cmath>
#include <map>

#include "params/LogFile.h"
#include "pll/PlugInControls.h"
#include "rtas/QuillarventControls.h"
#include "rtas/QuillarventViews.h"

namespace qv {

namespace {

enum : int32_t {
  kUseBackground = 100,
  kOldGrooves,
  kDarkGrooves,
  kNoGroove,
  kKnobId,
  kSliderId,
  kMovingSlider,
  kKnobClickWidth,
  kBipolar,
};

// Shared by every slider of the module: the composing world and the knob worlds by picture id.
struct SharedWorlds {
  // Counts the living CSliderNv objects: the constructor raises it, the destructor lowers it, and
  // the worlds below are freed when it reaches zero.
  int32_t sliders = 0;
  DxPort* shared = nullptr;
  int16_t width = 0, height = 0;
  std::map<int16_t, DxPort*> knobs;
};
SharedWorlds shared;
CPictureCache* knobPictures = nullptr;

// Width and height grow separately and never shrink while sliders live: a 20 by 100 view followed
// by a 100 by 20 one leaves a 100 by 100 world. The pointer is nulled before the new allocation,
// so after a failure no slider draws into a disposed world and the next call tries again.
void EnsureSharedBackground(int16_t width, int16_t height) {
  if (shared.shared && width <= shared.width && height <= shared.height) return;
  shared.width = std::max(shared.width, width);
  shared.height = std::max(shared.height, height);
  DxDisposeGWorld(shared.shared);
  shared.shared = nullptr;
  const DxRect bounds{0, 0, shared.height, shared.width};
  const int16_t error = DxNewGWorld(&shared.shared, 32, &bounds);
  if (error != kDxNoError) throw CViewKitError{error};
}

// The knob world of a picture: the picture drawn into a world of its frame's size.
DxPort* KnobWorld(int16_t id, int16_t* width, int16_t* height) {
  // The picture is acquired even when its world is already cached, because the size handed back
  // comes from its frame. Each path after this releases it again.
  DxPicture* picture = CPictureCache::Acquire(knobPictures, id);
  *width = picture->frame.right;
  *height = picture->frame.bottom;
  auto it = shared.knobs.find(id);
  if (it != shared.knobs.end()) {
    CPictureCache::Release(knobPictures, picture);
    return it->second;
  }
  DxPort* world = nullptr;
  const DxRect bounds = picture->frame;
  const int16_t error = DxNewGWorld(&world, 32, &bounds);
  if (error != kDxNoError) {
    CPictureCache::Release(knobPictures, picture);
    throw CViewKitError{error};
  }
  // The current port is saved here and put back after the picture is drawn, so the caller's
  // drawing target stays as it was.
  DxPort* previous = DxGetGWorld();
  DxBeginOffscreenPicture(world);
  DxDrawPicture(picture, &bounds);
  DxEndOffscreenPicture(world);
  DxSetGWorld(previous);
  CPictureCache::Release(knobPictures, picture);
  shared.knobs[id] = world;
  return world;
}

// The knob of a state (the knob picture's id + 1 highlighted, + 2 disabled), drawn as the
// normal knob when the resource file lacks it.
DxPort* StateKnobWorld(int16_t id, DxPort* normal) {
  // The size found here is dropped: Draw copies every state with the normal knob's width and
  // height.
  int16_t width = 0, height = 0;
  try {
    return KnobWorld(id, &width, &height);
  } catch (const CViewKitError&) {
    return normal;
  }
}

}  // namespace

CSliderNv::CSliderNv() { ++shared.sliders; }

// The background belongs to this slider alone and goes with it. The knob worlds and the composing
// world are kept until the last slider is destroyed, since others still hold pointers to them.
CSliderNv::~CSliderNv() {
  DxDisposeGWorld(background_);
  if (--shared.sliders > 0) return;
  for (auto& k : shared.knobs) DxDisposeGWorld(k.second);
  shared.knobs.clear();
  DxDisposeGWorld(shared.shared);
  shared = SharedWorlds{};
}

int32_t CSliderNv::GetSliderCount() { return shared.sliders; }
int32_t CSliderNv::GetSharedWorldCount() { return int32_t(shared.knobs.size()) + (shared.shared ? 1 : 0); }

void CSliderNv::InitFromItemParse(CLayoutParser& parser) {
  TraceEnter("CSliderNv::InitFromItemParse", kLogDebug);
  static const struct {
    const char* word;
    int32_t code;
  } kKeywords[] = {{"UseBackground", kUseBackground}, {"OldGrooves", kOldGrooves},   {"DarkGrooves", kDarkGrooves},
                   {"kNoGroove", kNoGroove},          {"kKnobID", kKnobId},           {"kSliderID", kSliderId},
                   {"MovingSlider", kMovingSlider},   {"KnobClickWidth", kKnobClickWidth}, {"Bipolar", kBipolar}};
  // The words must be registered before the loop, which switches on the codes that ReadKeyword
  // returns for them.
  for (const auto& k : kKeywords) parser.RegisterKeyword(k.word, k.code);
  while (!parser.AtEnd()) {
    switch (parser.ReadKeyword()) {
      case kKitKeywordReverse: reverse_ = true; break;
      case kKnobId:
        if (parser.NextIsNumber()) knobId_ = int16_t(parser.ReadNumber());
        break;
      case kKnobClickWidth:
        if (parser.NextIsNumber()) knobClickWidth_ = int16_t(parser.ReadNumber());
        break;
      case kUseBackground:
      case kSliderId:
      case kBipolar:
        // The number is read and dropped, so that the next read starts at a keyword again.
        if (parser.NextIsNumber()) parser.ReadNumber();
        break;
      case kOldGrooves:
      case kDarkGrooves:
      case kNoGroove:
      case kMovingSlider: break;
      default: throw CViewKitError{kViewKitOptionError};
    }
  }
  TraceExit(false, kLogMessage);
}

// Chooses the direction and the knob worlds. The view is vertical only when it is taller than
// wide, so a square one runs horizontally and takes default knob 5000.
void CSliderNv::Measure() {
  const Rect16& r = GetRect();
  vertical_ = r.bottom - r.top > r.right - r.left;
  // The default knobs lie next to each other: only a knob of the layout's choosing has states.
  const bool states = knobId_ != 0;
  if (knobId_ == 0) knobId_ = vertical_ ? 5001 : 5000;
  knobWorld_ = KnobWorld(knobId_, &knobWidth_, &knobHeight_);
  litWorld_ = states ? StateKnobWorld(int16_t(knobId_ + 1), knobWorld_) : knobWorld_;
  dimWorld_ = states ? StateKnobWorld(int16_t(knobId_ + 2), knobWorld_) : knobWorld_;
}

// Disabled wins over highlighted.
DxPort* CSliderNv::StateKnob() const {
  if (!IsEnabled()) return dimWorld_;
  return IsHighlighted() ? litWorld_ : knobWorld_;
}

void CSliderNv::AttachToPort(DxPort* port) {
  CControlEditor::AttachToPort(port);
  if (!port) return;
  // Measure must come before KnobRectFor, which needs the direction and the knob size that it
  // sets.
  Measure();
  const Rect16& r = GetRect();
  EnsureSharedBackground(int16_t(r.right - r.left), int16_t(r.bottom - r.top));
  knob_ = KnobRectFor(r);
}

// The pixels the knob can move: a view 100 high with a knob 20 high gives 80. A knob larger than
// its view gives 0, not a negative range.
int32_t CSliderNv::Travel() const {
  const Rect16& r = GetRect();
  const int32_t t = vertical_ ? (r.bottom - r.top) - knobHeight_ : (r.right - r.left) - knobWidth_;
  return t > 0 ? t : 0;
}

// The control value at the far end of the travel. INT32_MAX tells PositionOf and ValueAt to use
// the kit's own conversion.
int32_t CSliderNv::TopValue() const {
  if (dynamic_cast<const CQuillarventContinuousControl*>(GetControl())) return ControlValueFromParameterValue(kMaxParameterWord);
  return INT32_MAX;
}

int32_t CSliderNv::PositionOf(int32_t value, int32_t travel) const {
  const int32_t top = TopValue();
  if (top == INT32_MAX || travel <= 0) return PositionOfValue(value, travel);
  // Maps -2147483648..top onto 0..travel, rounded to the nearest pixel: with travel 80 the lowest
  // value gives 0 and top gives 80. Doubles keep the shifted value from overflowing 32 bits, and a
  // value above top is clamped to the travel.
  const int32_t p = int32_t(std::floor(double(travel) * (double(value) + 2147483648.0) / (double(top) + 2147483648.0) + 0.5));
  return p < 0 ? 0 : (p > travel ? travel : p);
}

// The inverse of PositionOf. Positions outside the travel are clamped first, so a drag past either
// end stops at the lowest value or at top.
int32_t CSliderNv::ValueAt(int32_t position, int32_t travel) const {
  const int32_t top = TopValue();
  if (top == INT32_MAX || travel <= 0) return ValueOfPosition(position, travel);
  const double p = position < 0 ? 0.0 : position > travel ? double(travel) : double(position);
  return int32_t(p / double(travel) * (double(top) + 2147483648.0) - 2147483648.0);
}

// The offset counts from the bottom of a vertical view or the left of a horizontal one. In a
// vertical view from 0 to 100 with a knob 20 high, offset 0 puts the knob at 80..100 and offset 80
// at 0..20; reverse swaps the two ends.
Rect16 CSliderNv::KnobRectFor(const Rect16& view) const {
  CPluginControl* c = GetControl();
  const int32_t travel = Travel();
  int32_t offset = c ? PositionOf(c->GetValue(), travel) : 0;
  if (reverse_) offset = travel - offset;
  if (vertical_) {
    const int16_t bottom = int16_t(view.bottom - offset);
    return Rect16{int16_t(bottom - knobHeight_), view.left, bottom, int16_t(view.left + knobWidth_)};
  }
  const int16_t left = int16_t(view.left + offset);
  return Rect16{view.top, left, int16_t(view.top + knobHeight_), int16_t(left + knobWidth_)};
}

// Compares pixel rectangles, not values, so a change too small to move the knob causes no redraw.
// Draw and MouseDown use the rectangle stored here.
void CSliderNv::UpdateCheck() {
  if (!GetPort()) return;
  const Rect16 k = KnobRectFor(GetRect());
  if (k != knob_) {
    knob_ = k;
    Invalidate();
  }
}

// Copies what the window shows under the slider. It has to run before the knob is first drawn, or
// the knob would become part of the background. If the world can't be made, captured_ stays false
// and the next Draw tries again.
void CSliderNv::CaptureBackground() {
  const Rect16& r = GetRect();
  const DxRect bounds{0, 0, int16_t(r.bottom - r.top), int16_t(r.right - r.left)};
  if (!background_ && DxNewGWorld(&background_, 32, &bounds) != kDxNoError) return;
  const DxRect from = ToDxRect(r);
  DxCopyBits(DxGetPortBitMapForCopyBits(GetPort()), DxGetPortBitMapForCopyBits(background_), &from, &bounds, 0);
  captured_ = true;
}

void CSliderNv::Draw() {
  if (!GetPort() || !knobWorld_ || !shared.shared) return DrawBackground();
  if (!captured_) CaptureBackground();
  if (!background_) return;
  const Rect16& r = GetRect();
  const DxRect local{0, 0, int16_t(r.bottom - r.top), int16_t(r.right - r.left)};
  // Only the upper left part of the shared world, as large as this view, is used; the world may be
  // bigger. Copying the whole background first wipes whatever another slider composed there.
  DxCopyBits(background_, shared.shared, &local, &local, 0);
  const DxRect knobFrame{0, 0, knobHeight_, knobWidth_};
  const DxRect knobAt{int16_t(knob_.top - r.top), int16_t(knob_.left - r.left), int16_t(knob_.bottom - r.top),
                      int16_t(knob_.right - r.left)};
  DxCopyBits(StateKnob(), shared.shared, &knobFrame, &knobAt, 0);
  DxForeColor(kDxStandardBlack);
  DxBackColor(kDxStandardWhite);
  const DxRect to = ToDxRect(r);
  DxCopyBits(shared.shared, DxGetPortBitMapForCopyBits(GetPort()), &local, &to, 0);
}

void CSliderNv::MouseDown(const EventRecord& event, bool drag) {
  // Only the sides are widened: a knob at 10..30 with a click width of 5 takes clicks from 5 up to
  // 35.
  const Rect16 area{knob_.top, int16_t(knob_.left - knobClickWidth_), knob_.bottom, int16_t(knob_.right + knobClickWidth_)};
  const DxRect a = ToDxRect(area);
  if (!DxPtInRect(DxPoint{event.where.v, event.where.h}, &a)) return CControlEditor::MouseDown(event, drag);
  CPluginControl* c = GetControl();
  if (!c) return;
  int32_t travel = Travel();
  // A longer travel scales the start position and the mouse distance alike. If the factor were 10,
  // a travel of 80 would become 800, and 8 pixels would move the value by 1% of the range instead
  // of 10%. The modifiers are those of the press, so a key pressed during the drag changes
  // nothing.
  if (event.modifiers & kFineDragModifier) travel *= kFineFactor;
  const int32_t start = PositionOf(c->GetValue(), travel);
  int32_t last = c->GetValue();
  while (DxStillDown()) {
    if (!(event.modifiers & kSecondaryClickModifier) && !IsTouched()) Touch();
    DxPoint now;
    DxGetMouse(&now);
    // Measured from the press, not from the last pass, so rounding does not add up. Upward or
    // rightward is positive.
    int32_t d = vertical_ ? event.where.v - now.v : now.h - event.where.h;
    if (reverse_) d = -d;
    // A knob that fills its view has nowhere to go.
    const int32_t value = travel > 0 ? ValueAt(start + d, travel) : last;
    if (value == last) {
      ControlIdle();
    } else {
      SetControlValue(value);
      last = value;
    }
  }
  if (IsTouched()) {
    ReleaseTouch();
    SetControlValue(last);
  }
}

}  // namespace qv
