/*
 * Runs the editor window's repainting, right clicks and the two-line tooltip for the control under
 * the mouse. Each idle pass first tracks the mouse, which may show or hide the tooltip, then
 * repaints if something is dirty. Repainting goes through update, which limits the rate and picks
 * between a full redraw and a redraw of the changed views. The frame owns the tooltip view for its
 * whole life but has it in the view list only while tooltipVisible_ is set, so the two must change
 * together.
 */
#include "vst/win/QuillarventEffectFrame.h"

#include <cstring>

#include "vst/win/QuillarventEffectEditor.h"

namespace qv {

using namespace vstgui;

namespace {
// Cuts text at kTextLength characters and then writes the terminator, so out needs kTextLength + 1
// bytes. Null text gives an empty line.
void CopyLine(char* out, const char* text) {
  int32_t n = 0;
  while (text && text[n] && n < CTooltipText::kTextLength) {
    out[n] = text[n];
    ++n;
  }
  out[n] = 0;
}
}  // namespace

// ---- CTooltipText ----

CTooltipText::CTooltipText(const CRect& size, CBitmap* background, int32_t style)
    : CParamDisplay(size, background, style) {
  fontColor_ = CColor{0, 0, 0};
  backColor_ = CColor{254, 254, 254};
}

void CTooltipText::SetNameText(const char* text) { CopyLine(name_, text); }
void CTooltipText::SetValueText(const char* text) { CopyLine(value_text_, text); }

void CTooltipText::draw(CDrawContext* context) {
  const CRect& r = size_;
  // Two rows with a gap of 2: a height of 30 gives a = 12, so the name spans 0 to 12 and the value
  // 14 to 26.
  const int32_t a = (r.height() - 6) / 2;
  context->setFillColor(backColor_);
  context->fillRect(r);
  context->setFontColor(fontColor_);
  context->setFont(kNormalFont, 10, kBoldFace);
  context->drawString(name_, CRect(r.left + 4, r.top, r.right - 4, r.top + a), false, kLeftText);
  context->setFont(kNormalFont, 9, kNormalFace);
  context->drawString(value_text_, CRect(r.left + 4, r.top + a + 2, r.right - 4, r.top + 2 * a + 2), false,
                      kLeftText);
  dirty_ = false;
}

// ---- CQuillarventEffectFrame ----

CQuillarventEffectFrame::CQuillarventEffectFrame(const CRect& size, void* parentWindow,
                                                 CQuillarventEffectEditor* editor)
    : CFrame(size, parentWindow, editor), tooltip_(new CTooltipText(CRect(1, 1, 2, 2))) {}

CQuillarventEffectEditor* CQuillarventEffectFrame::Editor() const {
  return static_cast<CQuillarventEffectEditor*>(getEditor());
}

CQuillarventEffectFrame::~CQuillarventEffectFrame() {
  // Taken out of the view list without being released, so that the delete below is the only one.
  if (tooltipVisible_) removeView(tooltip_, false);
  delete tooltip_;
}

void CQuillarventEffectFrame::drawWhole(CDrawContext* context) {
  CFrame::drawWhole(context);
  drawnOnce_ = true;
}

void CQuillarventEffectFrame::update(CDrawContext* context) {
  if (!isOpen() || !updatesEnabled()) return;
  const uint32_t now = GetTicks();
  // The unsigned difference stays right when the tick count wraps. A skipped draw leaves the views
  // dirty, so a later idle tries again.
  if (lastDraw_ != 0 && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  ++updateCount_;
  if (isSelfDirty()) {
    drawWhole(context);
  } else if (tooltipVisible_ && dirtyAtIdle_) {
    // The area the tooltip leaves must be repainted from below.
    drawWhole(context);
    dirtyAtIdle_ = false;
  } else {
    UpdateViews(context);
  }
}

void CQuillarventEffectFrame::idle() {
  if (!isOpen() || !drawnOnce_) return;
  TrackTooltip();
  // Read after TrackTooltip, so a tooltip just shown or hidden is painted in this same pass if the
  // interval allows.
  dirtyAtIdle_ = isDirty();
  if (!dirtyAtIdle_) return;
  CDrawContext context(this, getSystemWindow());
  update(&context);
}

void CQuillarventEffectFrame::mouse(CDrawContext* context, CPoint& where, int32_t buttons) {
  if (buttons == -1) buttons = context->getMouseButtons();
  if (buttons == kRButton) {
    if (CQuillarventEffectEditor* editor = Editor()) editor->OnContextMenu(where);
    return;
  }
  CFrame::mouse(context, where, buttons);
}

CView* CQuillarventEffectFrame::GetControlUnderMouse() {
  CDrawContext context(this, getSystemWindow());
  CPoint p;
  context.getMouseLocation(p);
  CView* v = getViewAt(p);
  while (v && v->isTypeOf("CViewContainer")) {
    CView* inner = static_cast<CViewContainer*>(v)->getViewAt(p);
    // Shifted only after the lookup, which takes p in the coordinates of v's parent; the next
    // level needs it relative to v.
    p.offset(-v->getViewSize().left, -v->getViewSize().top);
    v = inner;
  }
  return v;
}

void CQuillarventEffectFrame::TrackTooltip() {
  CDrawContext context(this, getSystemWindow());
  CPoint p;
  context.getMouseLocation(p);
  const uint32_t now = GetTicks();
  if (p == lastPosition_) {
    if (!hovered_) return;
    const float v = hovered_->getValue();
    // A new hover starts with -1, so the tooltip appears on the first pass that finds the mouse at
    // rest. Later value changes refresh it and restart its lifetime.
    if (v != lastValue_) {
      ShowTooltip(&context);
      lastValue_ = v;
      lastChange_ = now;
    } else if (now - lastChange_ > kTooltipLifetime && tooltipVisible_) {
      // Forgetting the control keeps the expired tooltip away until the mouse moves again.
      hovered_ = nullptr;
      lastValue_ = -1.0f;
      HideTooltip();
    }
    return;
  }
  lastPosition_ = p;
  CView* view = GetControlUnderMouse();
  CControl* control = view && view->isTypeOf("CControl") ? static_cast<CControl*>(view) : nullptr;
  if (control && (control->getTag() < 1 || control->getTag() > 1047)) control = nullptr;
  if (control && control == hovered_) return;
  if (!control || hovered_) {
    // Off every control, or onto another one: the tooltip goes; the next move over the new
    // control starts it again.
    hovered_ = nullptr;
    lastValue_ = -1.0f;
    HideTooltip();
    return;
  }
  hovered_ = control;
  lastChange_ = now;
  lastValue_ = -1.0f;
}

void CQuillarventEffectFrame::ShowTooltip(CDrawContext* context) {
  CQuillarventEffectEditor* editor = Editor();
  if (!hovered_ || !editor) return;
  const CRect r = hovered_->getFrameRect();
  const int32_t tag = hovered_->getTag();
  if (tag == 0) return;
  char name[256] = {}, value[256] = {};
  editor->GetParameterTexts(tag, name, value);
  tooltip_->SetNameText(name);
  tooltip_->SetValueText(value);
  tooltip_->setDirty();
  context->setFont(kNormalFont, 10, kBoldFace);
  int32_t w = context->getStringWidth(tooltip_->GetNameText());
  context->setFont(kNormalFont, 9, kNormalFace);
  const int32_t wv = context->getStringWidth(tooltip_->GetValueText());
  if (wv > w) w = wv;
  CRect t(r.right + 1, r.bottom + 16, 0, 0);
  t.right = t.left + w + 8;
  // With a text width of 60 the box is 68 wide. For a control ending at 500 in a frame 550 wide it
  // would span 501 to 569, past 540, so it moves left by 88 to 413.
  t.bottom = t.top + 30;
  // Near the right or bottom edge the tooltip moves to the left or above.
  if (t.right > getViewSize().width() - 10) t.offset(-(t.right - t.left + 20), 0);
  if (t.bottom > getViewSize().height() - 50) t.offset(0, -80);
  tooltipRect_ = t;
  tooltip_->setViewSize(t);
  if (!tooltipVisible_) {
    addView(tooltip_);
    setDirty();
  }
  tooltipVisible_ = true;
}

void CQuillarventEffectFrame::HideTooltip() {
  if (!tooltipVisible_) return;  // nothing shown: nothing to repaint
  tooltipVisible_ = false;
  removeView(tooltip_, false);
  setDirty();
}

}  // namespace qv
