// The RTAS window's own view classes, on the library's view kit (pll/ViewKit.h).
//
// CQuillarventDialogView is the window's top view: the hover value box beside the control
// under the mouse and the mouse wheel's stepping. CQuillarventTabView ("TabView") switches the
// pages of a multi-panel view. CSliderNv ("SliderNv") is the picture fader. The control views
// ("ControlLabel", "ControlPicture", "TextCustomPopup", "PictDropdown", "Label", "UpDownButton")
// show and step one control each; CLabel is a static text the process sets.
//
// Pictures come from the module's resource file through picture caches that each class shares
// among its instances. Each class traces its option parse in the log (entry at level 2, exit at
// level 1). Host main thread only; the wheel callback runs in the mouse hook, which that thread
// serves.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pll/ViewKit.h"

class CPluginControl;
class CEffectProcess;

namespace qv {

class CQuillarventProcess;

constexpr int32_t kValueBoxBufferWidth = 512;
constexpr int32_t kValueBoxBufferHeight = 96;
// Ticks the box stays after the hovered control's last change.
constexpr uint32_t kValueBoxTicks = 200;

class CQuillarventDialogView : public CDialogView {
 public:
  explicit CQuillarventDialogView(CEffectProcess* process);
  ~CQuillarventDialogView() override;

  void NotifyBeforeRedraw() override;
  void AttachToPort(DxPort* port) override;
  void DetachFromPort() override;

  // Every idle of the process.
  void TrackHoverValueBox();
  // delta: the wheel message's 16-bit delta (0x8000 and above step down).
  void StepControlByWheel(uint32_t delta);
  // The hook's entry: the published view, or nothing for null.
  static void OnMouseWheel(uint32_t delta, CQuillarventDialogView* view);

  // The part of a box that the 512 x 96 buffer holds: at the buffer's top left, and in the window.
  static void ValueBoxBufferRects(const Rect16& box, DxRect* inBuffer, DxRect* inWindow);
  void CreateValueBoxBuffer();
  void SaveValueBoxBackground();
  void HideValueBox();
  void DrawValueBox();

  CControlEditor* GetHoveredView() const { return hovered_; }
  bool IsValueBoxShown() const { return shown_; }
  const Rect16& GetValueBoxRect() const { return box_; }

 private:
  CEffectProcess* process_;
  CControlEditor* hovered_ = nullptr;
  CPluginControl* hoveredControl_ = nullptr;
  DxPoint lastMouse_{-1, -1};
  uint32_t lastChangeTicks_ = 0;
  DxRGB boxBackground_{0xFE00, 0xFE00, 0xFE00};
  DxRGB textColour_{0, 0, 0};
  DxPort* buffer_ = nullptr;
  Rect16 box_{0, 0, 0, 0};
  bool shown_ = false;
  int32_t lastValue_ = 0;
};

// The view published for the mouse hook while a window is attached (null otherwise).
CQuillarventDialogView* GetPublishedDialogView();

constexpr int32_t kMaxTabs = 16;

class CQuillarventTabView : public CCustomView {
 public:
  ~CQuillarventTabView() override;
  void Complete() override;
  void Draw() override;
  void MouseDown(const EventRecord& event, bool drag) override;
  void InitFromItemParse(CLayoutParser& parser) override;

  int32_t GetCurrentTab() const { return current_; }
  int32_t GetPreviousTab() const { return previous_; }
  int32_t GetTabCount() const { return count_; }
  // Tab i's normal picture rectangle in window coordinates.
  Rect16 GetTabRect(int32_t i) const;
  // The multi-panel view it switches, once the window's views exist (null without one).
  CMultiPanelView* GetPanel() const { return panel_; }

 private:
  struct TabPicture {
    DxPicture* picture = nullptr;
    int16_t width = 0, height = 0;
    Rect16 relative{0, 0, 0, 0};
    Rect16 window{0, 0, 0, 0};
  };
  int32_t count_ = 0;
  int32_t current_ = 0;
  int32_t previous_ = 0;
  uint32_t panelId_ = 0;
  CMultiPanelView* panel_ = nullptr;
  TabPicture tabs_[kMaxTabs][3];
};

class CSliderNv : public CControlEditor {
 public:
  CSliderNv();
  ~CSliderNv() override;
  void AttachToPort(DxPort* port) override;
  void MouseDown(const EventRecord& event, bool drag) override;
  void SizeChanged() override { UpdateCheck(); }
  void Draw() override;
  void InitFromItemParse(CLayoutParser& parser) override;
  void IdleCheck() override { UpdateCheck(); }
  void UpdateCheck() override;

  // The knob's rectangle for a view rectangle at the control's current value.
  Rect16 KnobRectFor(const Rect16& view) const;
  // The view's length along the slider's axis less the knob's (never below 0).
  int32_t Travel() const;
  // The control's value that puts the knob at the end of its travel: the top of the control
  // range, or for a parameter's continuous control the value of the engine's top word (16256,
  // which the controls' mapping puts short of the range's top), so that a slider at the engine's
  // top sits flush at the end of its track, as the editor's do.
  int32_t TopValue() const;
  // The knob's offset for a value over 0..travel, and the value of an offset: the view kit's
  // mapping over the values up to TopValue (the kit's own when that is the range's top).
  int32_t PositionOf(int32_t value, int32_t travel) const;
  int32_t ValueAt(int32_t position, int32_t travel) const;
  bool IsVertical() const { return vertical_; }
  bool IsReversed() const { return reverse_; }
  int16_t GetKnobId() const { return knobId_; }
  int16_t GetKnobClickWidth() const { return knobClickWidth_; }
  const Rect16& GetKnobRect() const { return knob_; }
  // The knob world drawn in the current state: the knob picture's, or, for a knob the layout
  // names, while highlighted that of the next id and while disabled that of the one after (the
  // normal knob where the resource file lacks them).
  DxPort* StateKnob() const;
  // Sliders alive in the module, and the off-screen worlds they share.
  static int32_t GetSliderCount();
  static int32_t GetSharedWorldCount();

  static constexpr int32_t kFineFactor = 6;

 private:
  void Measure();
  void CaptureBackground();

  int16_t knobId_ = 0;
  bool captured_ = false;
  bool vertical_ = false;
  Rect16 knob_{0, 0, 0, 0};
  DxPort* background_ = nullptr;
  DxPort* knobWorld_ = nullptr;
  DxPort* litWorld_ = nullptr;
  DxPort* dimWorld_ = nullptr;
  bool reverse_ = false;
  int16_t knobHeight_ = 0, knobWidth_ = 0;
  int16_t knobClickWidth_ = 0;
};

class CControlLabel : public CControlEditor {
 public:
  ~CControlLabel() override;
  void GetTextColour(DxRGB* colour) const override;
  void GetBackgroundColour(DxRGB* colour) const override;
  void Draw() override;
  void InitFromItemParse(CLayoutParser& parser) override;
  void IdleCheck() override;
  Rect16 GetTextRect() const override;

  // Draws at most *count characters of text in one line of r; *count becomes what was drawn.
  static void FitTextLine(const char* text, int32_t* count, const DxRect& r, int16_t alignment);
  // The value text over the view's rectangle inset by 3 and moved 2 right and down.
  void DrawValueText(const char* text);
  // Lines of text in r (the font's line height each); a rectangle lower than one line holds one
  // line, kept inside `within` when given.
  static void DrawTextLines(const char* text, DxRect r, int16_t alignment, const DxRect* within = nullptr);
  int16_t GetAlignment() const { return alignment_; }
  // The background of the current state: the label's picture, while highlighted the picture of
  // the next id and while disabled that of the one after (the label's own where the resource
  // file lacks them); null without a picture.
  DxPicture* StateBackground() const;

  static constexpr DxRGB kHighlightedText{0xFFFF, 0xD600, 0x8200};
  static constexpr DxRGB kDisabledText{0x8000, 0x8000, 0x8000};

 private:
  void ReleaseBackgrounds();

  char text_[33] = {};
  int16_t alignment_ = 0;
  int32_t drawn_ = 0;
  DxPicture* backgrounds_[3] = {};
};

class CControlPicture : public CControlEditor {
 public:
  static constexpr int32_t kCacheSize = 64;
  ~CControlPicture() override;
  void Draw() override;
  void MouseDown(const EventRecord& event, bool drag) override;
  void InitFromItemParse(CLayoutParser& parser) override;
  void IdleCheck() override;
  int16_t GetBaseId() const { return base_; }

 private:
  int16_t base_ = 0;
  int32_t drawn_ = 0;
  DxPicture* pictures_[kCacheSize] = {};
};

// The options both drop-downs read into the kit's text popup settings.
void ParsePopupOptions(CTextPopupControlEditor* view, CLayoutParser& parser, int16_t* basePictureId);

// The box of a menu that up/down buttons step: a bevelled frame and, inside it, the text the
// menu's face shows for the control's step (params/MenuFaceTexts.h) in the host's fixed cells,
// centred; the value popup lists the full names.
class CDropdownEditor : public CTextPopupControlEditor {
 public:
  void GetTextColour(DxRGB* colour) const override { *colour = kBlack; }
  Rect16 GetTextRect() const override { return GetRect(); }
  void Draw() override;
  void DrawFrame() override;
  void InitFromItemParse(CLayoutParser& parser) override;

  static constexpr DxRGB kWhite{0xFFFF, 0xFFFF, 0xFFFF};
  static constexpr DxRGB kLightGrey{0xC000, 0xC000, 0xC000};
  static constexpr DxRGB kMidGrey{0x8000, 0x8000, 0x8000};
  static constexpr DxRGB kBlack{0, 0, 0};
  static constexpr DxRGB kFaceGrey{0xD000, 0xD000, 0xD000};
};

class CPictDropdownEditor : public CTextPopupControlEditor {
 public:
  static constexpr int32_t kCacheSize = 32;
  ~CPictDropdownEditor() override;
  void Draw() override;
  void InitFromItemParse(CLayoutParser& parser) override;
  void IdleCheck() override;

 private:
  int16_t base_ = 0;
  int32_t drawnStep_ = -1;
  DxPicture* pictures_[kCacheSize] = {};
};

class CLabel : public CCustomView {
 public:
  // At most 255 characters are kept.
  void SetText(const char* text);
  const std::string& GetText() const { return text_; }
  void Draw() override;

 private:
  DxRGB textColour_{0xFF00, 0xFF00, 0xFF00};
  DxRGB background_{0x1900, 0x3F00, 0x4900};
  std::string text_;
};

class CUpDownButton : public CControlEditor {
 public:
  ~CUpDownButton() override;
  void Draw() override;
  void MouseDown(const EventRecord& event, bool drag) override;
  void InitFromItemParse(CLayoutParser& parser) override;
  void IdleCheck() override;
  // 2 disabled, 1 pressed, 0 otherwise.
  int32_t PictureState() const;
  int16_t GetIncrement() const { return increment_; }
  // step + increment brought into 0..steps - 1 (any increment).
  static int32_t WrapStep(int32_t step, int32_t increment, int32_t steps);

 private:
  int16_t base_ = -1;
  int16_t increment_ = 0;
  DxPicture* pictures_[3] = {};
  int32_t drawn_ = 0;
};

// The creator of one of the classes above by its layout name; null for another name.
ViewCreator QuillarventViewCreator(const char* layoutName);

}  // namespace qv
