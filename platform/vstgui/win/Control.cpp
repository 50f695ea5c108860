// The controls: the base, the knob, the sliders and the on/off button.
#include <cmath>
#include <cstring>

#include "platform/vstgui/VstGui.h"

namespace vstgui {

namespace {
constexpr float kPi = 3.14159265358979f;
// The knob turns through 270 degrees, from down-left (225 degrees) clockwise to down-right.
constexpr float kKnobStart = 1.25f * kPi;
constexpr float kKnobRange = 1.5f * kPi;
// Pixels of vertical travel from one end to the other in linear knob mode.
constexpr float kLinearTravel = 200.0f;

float Clamp(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;  // NaN to the low end
  return v > hi ? hi : v;
}
}  // namespace

// ---- CControl ----

CControl::CControl(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CView(size), listener_(listener), tag_(tag) {
  if (background) setBackground(background);
}

void CControl::bounceValue() { value_ = Clamp(value_, min_, max_); }

// Edits are reported through the frame to its editor; a control outside a frame reports none.
void CControl::beginEdit() {
  if (frame_) frame_->beginEdit(tag_);
}

void CControl::endEdit() {
  if (frame_) frame_->endEdit(tag_);
}

// A distance of 1 moves the value by wheelInc_. The value is brought back into range before the
// listener hears of it, and the notification lies between beginEdit and endEdit, so that each
// wheel event is one complete edit.
bool CControl::onWheel(CDrawContext* context, const CPoint&, float distance) {
  if (!mouseEnabled_) return false;
  beginEdit();
  value_ += distance * wheelInc_;
  bounceValue();
  setDirty();
  NotifyListener(context);
  endEdit();
  return true;
}

bool CControl::isTypeOf(const char* name) const {
  return (name && std::strcmp(name, "CControl") == 0) || CView::isTypeOf(name);
}

// -1 means that the caller does not know the buttons; they are then read from the context, which
// must not be null in that case.
int32_t CControl::ResolveButtons(CDrawContext* context, int32_t buttons) {
  return buttons == -1 ? context->getMouseButtons() : buttons;
}

// True only if a modifier is held and the listener answers with something other than 0. The mouse
// handlers then return without changing the value or starting an edit.
bool CControl::ModifierClickTaken(CDrawContext* context, int32_t buttons) {
  if (!(buttons & kModifierButtons) || !listener_) return false;
  return listener_->controlModifierClicked(context, this, buttons) != 0;
}

// Places the value in 0 .. 1: with a range of -10 .. 30, a value of 0 gives 0.25. An empty or
// reversed range gives 0 instead of a division by zero.
float CControl::Normalized() const {
  const float range = max_ - min_;
  if (!(range > 0.0f)) return 0.0f;
  return Clamp((value_ - min_) / range, 0.0f, 1.0f);
}

void CControl::NotifyListener(CDrawContext* context) {
  if (listener_) listener_->valueChanged(context, this);
}

void CControl::RunIdle() {
  if (frame_) frame_->doIdleStuff();
}

// Blocks until no mouse button is down, running the editor's idle work on each turn so that the
// display stays alive. The flag passed in is true during the wait and false on return; the view is
// marked dirty once, on the first turn. If the buttons are already up, the loop is skipped.
void CControl::WaitForRelease(CDrawContext* context, bool& pressed, bool showPressed) {
  constexpr int32_t kAnyButton = kLButton | kMButton | kRButton;
  CPoint where;
  int32_t buttons = 0;
  context->pollMouse(where, buttons);
  bool first = true;
  while (buttons & kAnyButton) {
    pressed = true;
    if (first && showPressed) setDirty();
    first = false;
    RunIdle();
    PauseBetweenPolls();
    context->pollMouse(where, buttons);
  }
  pressed = false;
}

// ---- CAnimKnob ----

CAnimKnob::CAnimKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                     const CPoint& offset)
    : CControl(size, listener, tag, background), offset_(offset) {}

// The frames lie one below the other, each as high as the control: a picture 640 high on a control
// 64 high has 10. A remainder is ignored.
int32_t CAnimKnob::getFrameCount() const {
  const int32_t h = size_.height();
  if (!background_ || h <= 0) return 1;  // no picture, or no height to divide by
  const int32_t n = background_->getHeight() / h;
  return n > 1 ? n : 1;
}

int32_t CAnimKnob::getFrameIndex() const {
  const int32_t n = getFrameCount();
  // Adding 0.5 rounds to the nearest frame: with 10 frames, 0.5 becomes 4.5 + 0.5, which is frame
  // 5. The first and last frames therefore cover half as much of the range as the others.
  const int32_t i = int32_t(Normalized() * float(n - 1) + 0.5f);
  return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

void CAnimKnob::draw(CDrawContext* context) {
  if (background_) {
    const CPoint source(offset_.h, offset_.v + getFrameIndex() * size_.height());
    if (transparent_) background_->drawTransparent(context, size_, source);
    else background_->draw(context, size_, source);
  }
  dirty_ = false;
}

// Turns a mouse position into a value by its angle around the knob's centre. Straight up is an
// angle of 0.5 pi, so t is 0.75 pi, which is half of the 1.5 pi range and gives the middle value.
float CAnimKnob::ValueFromAngle(const CPoint& where, float current) const {
  const float dx = float(where.h) - 0.5f * float(size_.left + size_.right);
  // Screen coordinates grow downwards, so the vertical difference is flipped for atan2.
  const float dy = 0.5f * float(size_.top + size_.bottom) - float(where.v);
  // The exact centre has no angle, so the value stays as it was.
  if (dx == 0.0f && dy == 0.0f) return current;
  // Clockwise distance from the start angle, 0 .. 2 pi.
  float t = kKnobStart - std::atan2(dy, dx);
  t = std::fmod(t, 2.0f * kPi);
  if (t < 0.0f) t += 2.0f * kPi;
  float n;
  // Past 1.5 pi the mouse is in the gap: up to 1.75 pi, straight down, it counts as the maximum,
  // beyond that as the minimum.
  if (t <= kKnobRange) n = t / kKnobRange;
  else n = t < kKnobRange + 0.5f * (2.0f * kPi - kKnobRange) ? 1.0f : 0.0f;  // the gap at the bottom
  return min_ + n * (max_ - min_);
}

void CAnimKnob::mouse(CDrawContext* context, CPoint& where, int32_t buttons) {
  if (!mouseEnabled_) return;
  buttons = ResolveButtons(context, buttons);
  if (!(buttons & kLButton)) return;
  if (ModifierClickTaken(context, buttons)) return;
  // Linear mode measures from the point and value at the press, not from the last step. Moving up
  // or right raises the value: with a range of 0 .. 1, 50 pixels up add 0.25.
  const CPoint start = where;
  const float startValue = value_;
  TrackLeftButton(context, where, [&](const CPoint& p) {
    if (GetKnobMode() == kLinearMode)
      return startValue + (float(start.v - p.v) + float(p.h - start.h)) * (max_ - min_) / kLinearTravel;
    return ValueFromAngle(p, value_);
  });
}

// ---- sliders ----

CSlider::CSlider(const CRect& size, CControlListener* listener, int32_t tag, int32_t minPos, int32_t maxPos,
                 CBitmap* handle, CBitmap* background, const CPoint& offset, int32_t style)
    : CControl(size, listener, tag, background), handle_(handle), offset_(offset), minPos_(minPos),
      maxPos_(maxPos), style_(style) {
  // The slider holds its own reference to the handle picture, given back in the destructor.
  if (handle_) handle_->remember();
}

CSlider::~CSlider() {
  if (handle_) handle_->forget();
}

// minPos_ and maxPos_ are the outermost positions of the handle's left or top edge. With 10 and
// 110, a normalized value of 0.25 travels 25 pixels: x is 35, or 85 with kRight. A vertical slider
// has its minimum at the bottom unless kTop is set.
CRect CSlider::getHandleRect() const {
  const int32_t w = handle_ ? handle_->getWidth() : 0;
  const int32_t h = handle_ ? handle_->getHeight() : 0;
  const int32_t range = maxPos_ - minPos_;
  const int32_t travel = range > 0 ? int32_t(Normalized() * float(range) + 0.5f) : 0;
  if (Horizontal()) {
    const int32_t x = (style_ & kRight) ? maxPos_ - travel : minPos_ + travel;
    return CRect(x, size_.top, x + w, size_.top + h);
  }
  const int32_t y = (style_ & kTop) ? minPos_ + travel : maxPos_ - travel;
  return CRect(size_.left, y, size_.left + w, y + h);
}

void CSlider::draw(CDrawContext* context) {
  if (background_) background_->draw(context, size_, offset_);
  if (handle_) handle_->drawTransparent(context, getHandleRect());
  dirty_ = false;
}

// The inverse of getHandleRect: with positions 10 .. 110, an edge at 35 gives 25 / 100 = 0.25 of
// the range. With kRight the same value comes from 85, as 1 - 0.75. Positions beyond the ends are
// held at the ends. The two methods must agree on direction, or the handle would run away from the
// mouse.
float CSlider::ValueAt(int32_t handleStart) const {
  const int32_t range = maxPos_ - minPos_;
  if (range <= 0) return value_;  // a handle as large as the slider cannot move
  int32_t pos = handleStart - minPos_;
  pos = pos < 0 ? 0 : (pos > range ? range : pos);
  float n = float(pos) / float(range);
  const bool reversed = Horizontal() ? (style_ & kRight) != 0 : (style_ & kTop) == 0;
  if (reversed) n = 1.0f - n;
  return min_ + n * (max_ - min_);
}

void CSlider::mouse(CDrawContext* context, CPoint& where, int32_t buttons) {
  if (!mouseEnabled_) return;
  buttons = ResolveButtons(context, buttons);
  if (!(buttons & kLButton)) return;
  if (ModifierClickTaken(context, buttons)) return;
  // Grabbed on the handle, the handle keeps its place under the mouse; elsewhere it jumps there.
  const CRect handle = getHandleRect();
  // The grip is the distance from the handle's edge to the mouse. A handle at 35 grabbed at 41 has
  // a grip of 6, so a mouse at 51 puts its edge at 45. Outside the handle, half its size centres
  // it on the mouse.
  int32_t grip;
  if (handle.pointInside(where)) grip = Horizontal() ? where.h - handle.left : where.v - handle.top;
  else grip = (Horizontal() ? handle.width() : handle.height()) / 2;
  TrackLeftButton(context, where, [&](const CPoint& p) { return ValueAt((Horizontal() ? p.h : p.v) - grip); });
}

// ---- COnOffButton ----

COnOffButton::COnOffButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                           int32_t)
    : CControl(size, listener, tag, background) {}

void COnOffButton::draw(CDrawContext* context) {
  if (background_) {
    // The picture holds the off state in its upper half and the on state in its lower half. Any
    // value other than min_ shows as on.
    const CPoint source(0, value_ != min_ ? background_->getHeight() / 2 : 0);
    if (transparent_) background_->drawTransparent(context, size_, source);
    else background_->draw(context, size_, source);
  }
  dirty_ = false;
}

void COnOffButton::mouse(CDrawContext* context, CPoint&, int32_t buttons) {
  if (!mouseEnabled_) return;
  buttons = ResolveButtons(context, buttons);
  if (!(buttons & kLButton)) return;
  if (ModifierClickTaken(context, buttons)) return;
  beginEdit();
  // A value between the ends counts as on, so a click takes it to min_.
  value_ = value_ != min_ ? min_ : max_;
  setDirty();
  NotifyListener(context);
  endEdit();
}

}  // namespace vstgui
