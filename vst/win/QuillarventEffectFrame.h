// The editor's window: the kit's frame redrawn at most every 40 ms, a two-line tooltip that
// follows the mouse over the controls (the parameter's name and value text), and right clicks
// handed to the editor's context menu. UI thread only; the clock is the kit's tick count.
#pragma once
#include <cstdint>

#include "platform/vstgui/VstGui.h"

namespace qv {

class CQuillarventEffectEditor;

// The tooltip: a name line in bold over a value line, black on near white.
class CTooltipText : public vstgui::CParamDisplay {
 public:
  static constexpr int32_t kTextLength = 126;
  CTooltipText(const vstgui::CRect& size, vstgui::CBitmap* background = nullptr, int32_t style = 0);
  void SetNameText(const char* text);
  void SetValueText(const char* text);
  const char* GetNameText() const { return name_; }
  const char* GetValueText() const { return value_text_; }
  void draw(vstgui::CDrawContext* context) override;

 private:
  char name_[128] = {};
  char value_text_[128] = {};
};

class CQuillarventEffectFrame : public vstgui::CFrame {
 public:
  static constexpr uint32_t kRedrawInterval = 40;     // ms between full updates, at least
  static constexpr uint32_t kTooltipLifetime = 2000;  // ms after the value last changed

  CQuillarventEffectFrame(const vstgui::CRect& size, void* parentWindow, CQuillarventEffectEditor* editor);
  ~CQuillarventEffectFrame() override;

  // Throttled: nothing within 40 ms of the last update.
  void update(vstgui::CDrawContext* context) override;
  // Tooltip tracking, then an update when anything is dirty (once the frame has been drawn).
  void idle() override;
  // The right button alone opens the context menu; everything else goes to the kit.
  void mouse(vstgui::CDrawContext* context, vstgui::CPoint& where, int32_t buttons = -1) override;
  void drawWhole(vstgui::CDrawContext* context) override;

  // The innermost view under the mouse that is no container, or null.
  vstgui::CView* GetControlUnderMouse();
  void ShowTooltip(vstgui::CDrawContext* context);
  void HideTooltip();
  void TrackTooltip();

  // ---- read by tests ----
  CTooltipText* GetTooltip() const { return tooltip_; }
  bool IsTooltipVisible() const { return tooltipVisible_; }
  vstgui::CControl* GetHoveredControl() const { return hovered_; }
  // Updates that passed the 40 ms gate.
  int32_t GetUpdateCount() const { return updateCount_; }

 private:
  // The editor, null once it let the frame go.
  CQuillarventEffectEditor* Editor() const;

  uint32_t lastDraw_ = 0;
  vstgui::CPoint lastPosition_;
  uint32_t lastChange_ = 0;
  float lastValue_ = -1.0f;
  vstgui::CControl* hovered_ = nullptr;
  vstgui::CRect tooltipRect_;
  bool tooltipVisible_ = false;
  bool dirtyAtIdle_ = false;
  bool drawnOnce_ = false;
  int32_t updateCount_ = 0;
  CTooltipText* tooltip_;
};

}  // namespace qv
