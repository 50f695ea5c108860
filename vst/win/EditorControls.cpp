/*
 * Draws four kinds of control and turns mouse clicks into parameter values. The click handlers
 * share one path: leave when the mouse is disabled, resolve the buttons, accept only the left one,
 * offer modifier clicks to the listener, then set the value and notify the listener between
 * beginEdit and endEdit. The option menu takes its clicks from the kit and only adds the text on
 * its face.
 */
#include "vst/win/EditorControls.h"

#include <cstring>

#include "params/MenuFaceTexts.h"

namespace qv {

using namespace vstgui;

namespace {

// Stepping past an end stays there: 3 + 1 with a maximum of 3 gives 3.
float KeepInRange(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Whether a modifier click was taken by the listener (the editor answers 0: the control goes on).
bool ListenerTookModifierClick(CControl* control, CDrawContext* context, int32_t buttons) {
  CControlListener* listener = control->getListener();
  if (!(buttons & kModifierButtons) || !listener) return false;
  return listener->controlModifierClicked(context, control, buttons) != 0;
}
}  // namespace

// ---- CGroupButton ----

CGroupButton::CGroupButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* bitmap,
                           float groupValue)
    : CControl(size, listener, tag, bitmap), groupValue_(groupValue) {}

void CGroupButton::draw(CDrawContext* context) {
  if (background_) {
    // Half the picture's height is where the selected state starts: a picture 40 pixels high is
    // drawn from row 20 when selected, else from row 0.
    const CPoint source(0, value_ == groupValue_ ? background_->getHeight() / 2 : 0);
    if (transparent_) background_->drawTransparent(context, size_, source);
    else background_->draw(context, size_, source);
  }
  dirty_ = false;
}

void CGroupButton::setValue(float value) {
  value_ = value;
  setDirty();
}

void CGroupButton::mouse(CDrawContext* context, CPoint&, int32_t buttons) {
  if (!mouseEnabled_) return;
  // Must come before the bit tests: the default argument -1 has every bit set and would pass as a
  // left click with all modifiers held.
  buttons = ResolveButtons(context, buttons);
  if (!(buttons & kLButton)) return;
  if (ListenerTookModifierClick(this, context, buttons)) return;
  // A click selects and never toggles, so clicking the selected button notifies the listener again
  // with the same value.
  value_ = groupValue_;
  setDirty();
  (void)notifyOrder_;
  RunIdle();  // the new state shows at once
  beginEdit();
  NotifyListener(context);
  endEdit();
}

// ---- CTransparentButton ----

CTransparentButton::CTransparentButton(const CRect& size, CControlListener* listener, int32_t tag)
    : CControl(size, listener, tag, nullptr) {}

// The name to ask for is "CTransparentControl", not the class name; other names go up to the base
// class.
bool CTransparentButton::isTypeOf(const char* name) const {
  return (name && std::strcmp(name, "CTransparentControl") == 0) || CControl::isTypeOf(name);
}

void CTransparentButton::mouse(CDrawContext* context, CPoint&, int32_t buttons) {
  if (!mouseEnabled_) return;
  buttons = ResolveButtons(context, buttons);
  if (!(buttons & kLButton)) return;
  if (ListenerTookModifierClick(this, context, buttons)) return;
  beginEdit();
  WaitForRelease(context, pressed_, false);
  // At max_ the value stops rising but the listener is still told, so repeated clicks keep running
  // the tag's command.
  value_ = KeepInRange(value_ + 1.0f, min_, max_);
  NotifyListener(context);
  endEdit();
}

// ---- CUpDownButton ----

CUpDownButton::CUpDownButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* bitmap,
                             float step)
    : CControl(size, listener, tag, bitmap), step_(step) {}

bool CUpDownButton::isTypeOf(const char* name) const {
  return (name && std::strcmp(name, "CUpDownButton") == 0) || CControl::isTypeOf(name);
}

void CUpDownButton::draw(CDrawContext* context) {
  if (background_) background_->draw(context, size_, CPoint(0, pressed_ ? background_->getHeight() / 2 : 0));
  dirty_ = false;
}

void CUpDownButton::mouse(CDrawContext* context, CPoint&, int32_t buttons) {
  if (!mouseEnabled_) return;
  buttons = ResolveButtons(context, buttons);
  if (!(buttons & kLButton)) return;
  if (ListenerTookModifierClick(this, context, buttons)) return;
  beginEdit();
  WaitForRelease(context, pressed_, true);  // the pressed picture shows while held
  setDirty();
  // One click is one step, applied on release; holding does not repeat.
  value_ = KeepInRange(value_ + step_, min_, max_);
  NotifyListener(context);
  endEdit();
}

// ---- CValueOptionMenu ----

CValueOptionMenu::CValueOptionMenu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* bitmap,
                                   int32_t style, bool stepped)
    : COptionMenu(size, listener, tag, bitmap, nullptr, style), stepped_(stepped) {}

void CValueOptionMenu::draw(CDrawContext* context) {
  COptionMenu::draw(context);
  // Adding 0.5 before the cast rounds to the nearest item: 1.9999 gives item 2, where plain
  // truncation would give 1.
  const std::string text = MenuFaceText(tag_, int32_t(value_ + 0.5f), size_.width(), stepped_);
  context->setFontColor(CColor{kMenuTextColour.r, kMenuTextColour.g, kMenuTextColour.b});
  context->drawPixelText(text.c_str(), CPoint(size_.left + kMenuTextLeft, size_.top + kMenuTextTop));
  dirty_ = false;
}

}  // namespace qv
