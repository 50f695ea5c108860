// The editor's own controls beside the kit's: one button of a radio group, an invisible click
// area, a button that steps a value by one, and an option menu that shows its value. UI thread
// only.
#pragma once
#include "platform/vstgui/VstGui.h"

namespace qv {

// One button of a group: selected while the value equals its group value. Its picture holds the
// unselected state above the selected one.
class CGroupButton : public vstgui::CControl {
 public:
  CGroupButton(const vstgui::CRect& size, vstgui::CControlListener* listener, int32_t tag,
               vstgui::CBitmap* bitmap, float groupValue);
  void draw(vstgui::CDrawContext* context) override;
  void mouse(vstgui::CDrawContext* context, vstgui::CPoint& where, int32_t buttons = -1) override;
  // Every button of a group redraws when the parameter changes.
  void setValue(float value) override;
  float getGroupValue() const { return groupValue_; }

 private:
  float groupValue_;
  int32_t notifyOrder_ = 0;  // always 0: the listener hears after the kit's idle processing
};

// A click area without a picture: each completed click raises the value by one (kept in range)
// and tells the listener, which runs the command of the tag.
class CTransparentButton : public vstgui::CControl {
 public:
  CTransparentButton(const vstgui::CRect& size, vstgui::CControlListener* listener, int32_t tag);
  void mouse(vstgui::CDrawContext* context, vstgui::CPoint& where, int32_t buttons = -1) override;
  bool isTypeOf(const char* name) const override;
  bool isPressed() const { return pressed_; }

 private:
  bool pressed_ = false;
};

// Steps the value by +1 or -1 on release, kept within min and max (no wrap); shows its pressed
// picture (the lower half) while held.
class CUpDownButton : public vstgui::CControl {
 public:
  CUpDownButton(const vstgui::CRect& size, vstgui::CControlListener* listener, int32_t tag,
                vstgui::CBitmap* bitmap, float step);
  void draw(vstgui::CDrawContext* context) override;
  void mouse(vstgui::CDrawContext* context, vstgui::CPoint& where, int32_t buttons = -1) override;
  bool isTypeOf(const char* name) const override;
  float getStep() const { return step_; }
  bool isPressed() const { return pressed_; }

 private:
  float step_;
  bool pressed_ = false;
};

// The kit's option menu in the table's style (a pop-up without text), which also draws the text
// its face shows for the current item (params/MenuFaceTexts.h) in our pixel font, so the value
// reads without opening the menu. `stepped`: up/down buttons step it.
class CValueOptionMenu : public vstgui::COptionMenu {
 public:
  CValueOptionMenu(const vstgui::CRect& size, vstgui::CControlListener* listener, int32_t tag,
                   vstgui::CBitmap* bitmap, int32_t style, bool stepped);
  void draw(vstgui::CDrawContext* context) override;
  bool isStepped() const { return stepped_; }

 private:
  bool stepped_;
};

}  // namespace qv
