// The window's top view (hover value box, wheel) and the tab strip.
#include <algorithm>
#include <cstring>

#include "params/LogFile.h"
#include "params/MouseHook.h"
#include "pll/PlugInControls.h"
#include "rtas/QuillarventProcess.h"
#include "rtas/QuillarventViews.h"

namespace qv {

namespace {

// The wheel hook carries no view of its own, so it reaches the window through this pointer. It is
// set and cleared together with MouseWheelCallback.
CQuillarventDialogView* publishedView = nullptr;

// Only the low 16 bits are passed on: -120 becomes 0xFF88, which StepControlByWheel recognises as
// negative because it is not below 0x8000.
void WheelFromHook(int32_t delta, void*) { CQuillarventDialogView::OnMouseWheel(uint32_t(delta) & 0xFFFFu, publishedView); }

// Writes a Pascal string: the length byte first, then at most 255 characters and no terminator.
void ToPString(const char* text, uint8_t (&out)[256]) {
  const size_t n = std::min<size_t>(std::strlen(text), 255);
  out[0] = uint8_t(n);
  std::memcpy(out + 1, text, n);
}

// Saves and restores the current port's text settings and colours around a drawing.
class ScopedPortText {
 public:
  explicit ScopedPortText(DxPort* port)
      : previous_(DxGetGWorld()),
        font_(DxGetPortTextFont(port)),
        face_(DxGetPortTextFace(port)),
        size_(DxGetPortTextSize(port)),
        mode_(DxGetPortTextMode(port)) {
    // The port is made current before the colours are read, because those calls name no port and
    // work on the current one.
    DxSetGWorld(port);
    DxGetForeColor(&fore_);
    DxGetBackColor(&back_);
  }
  // Settings go back while the port is still current; only then does the previous port return.
  ~ScopedPortText() {
    DxTextFont(font_);
    DxTextFace(face_);
    DxTextSize(size_);
    DxTextMode(mode_);
    DxRGBForeColor(&fore_);
    DxRGBBackColor(&back_);
    DxSetGWorld(previous_);
  }

 private:
  DxPort* previous_;
  int16_t font_, face_, size_, mode_;
  DxRGB fore_, back_;
};

}  // namespace

// Gives two rectangles of equal size, limited to the buffer and never negative, so the copies do
// not scale. Saving and hiding both call it with box_ and so agree on the place.
void CQuillarventDialogView::ValueBoxBufferRects(const Rect16& box, DxRect* inBuffer, DxRect* inWindow) {
  const int16_t w = int16_t(std::min<int32_t>(box.right - box.left, kValueBoxBufferWidth));
  const int16_t h = int16_t(std::min<int32_t>(box.bottom - box.top, kValueBoxBufferHeight));
  *inBuffer = DxRect{0, 0, std::max<int16_t>(h, 0), std::max<int16_t>(w, 0)};
  *inWindow = DxRect{box.top, box.left, int16_t(box.top + inBuffer->bottom), int16_t(box.left + inBuffer->right)};
}

CQuillarventDialogView* GetPublishedDialogView() { return publishedView; }

CQuillarventDialogView::CQuillarventDialogView(CEffectProcess* process)
    : CDialogView(process), process_(process) {}

CQuillarventDialogView::~CQuillarventDialogView() {
  // Pointer and callback go together, so that the hook cannot reach a deleted view. Another view's
  // entry is left alone.
  if (publishedView == this) {
    publishedView = nullptr;
    MouseWheelCallback = nullptr;
  }
  DxDisposeGWorld(buffer_);
}

// Takes the box away before the window changes beneath it. Otherwise the saved background would be
// out of date and would later be copied over the new drawing.
void CQuillarventDialogView::NotifyBeforeRedraw() {
  if (shown_ && hovered_) HideValueBox();
}

void CQuillarventDialogView::AttachToPort(DxPort* port) {
  if (!port) return DetachFromPort();
  // The view attached last receives the wheel.
  publishedView = this;
  MouseWheelCallback = &WheelFromHook;
  hovered_ = nullptr;
  hoveredControl_ = nullptr;
  shown_ = false;
  CDialogView::AttachToPort(port);
  // The buffer is made once and kept through later detaching and attaching; the destructor
  // disposes of it.
  if (!buffer_) CreateValueBoxBuffer();
}

// Another window's view may have been published since: only this view's own entry is cleared.
void CQuillarventDialogView::DetachFromPort() {
  if (publishedView == this) {
    publishedView = nullptr;
    MouseWheelCallback = nullptr;
  }
  hovered_ = nullptr;
  hoveredControl_ = nullptr;
  shown_ = false;
  CDialogView::DetachFromPort();
}

void CQuillarventDialogView::CreateValueBoxBuffer() {
  const DxRect bounds{0, 0, int16_t(kValueBoxBufferHeight), int16_t(kValueBoxBufferWidth)};
  DxPort* world = nullptr;
  // On failure buffer_ stays null: the box is still painted, but saving and restoring its
  // background are skipped.
  if (DxNewGWorld(&world, 32, &bounds) == kDxNoError) buffer_ = world;
}

void CQuillarventDialogView::SaveValueBoxBackground() {
  if (!buffer_ || !GetPort()) return;
  DxRect inBuffer, inWindow;
  ValueBoxBufferRects(box_, &inBuffer, &inWindow);
  DxCopyBits(DxGetPortBitMapForCopyBits(GetPort()), DxGetPortBitMapForCopyBits(buffer_), &inWindow, &inBuffer, 0);
}

void CQuillarventDialogView::HideValueBox() {
  // Cleared before the early return, so the state is right even when there is nothing to copy
  // back.
  shown_ = false;
  if (!buffer_ || !GetPort()) return;
  ScopedPortText keep(GetPort());
  // As in QuickDraw, a copy can be tinted by the port's colours; black on white leaves the pixels
  // unchanged.
  DxForeColor(kDxStandardBlack);
  DxBackColor(kDxStandardWhite);
  DxRect inBuffer, inWindow;
  ValueBoxBufferRects(box_, &inBuffer, &inWindow);
  DxCopyBits(DxGetPortBitMapForCopyBits(buffer_), DxGetPortBitMapForCopyBits(GetPort()), &inBuffer, &inWindow, 0);
  DxPresentPort(GetPort());
}

void CQuillarventDialogView::DrawValueBox() {
  if (!hovered_ || !GetPort()) return;
  const int32_t index = hovered_->GetControlIndex();
  // Control indices start at 1, so anything lower means the editor has no control.
  if (index < 1) return;
  CPluginControl* control = process_->GetControl(index);
  if (!control) return;
  char name[64], value[64];
  control->GetNameOfLength(name, sizeof name, 62);
  control->GetValueString(control->GetValue(), value, 63);
  uint8_t nameP[256], valueP[256];
  ToPString(name, nameP);
  ToPString(value, valueP);

  ScopedPortText keep(GetPort());
  DxTextFont(3);
  DxTextSize(9);
  DxTextMode(1);
  DxFontInfo bold, plain;
  // Name and value are each measured in the face they are drawn in, bold and plain, and the wider
  // one sets the width of the box.
  DxTextFace(1);
  DxGetFontInfo(&bold);
  const int16_t nameWidth = DxStringWidth(nameP);
  DxTextFace(0);
  DxGetFontInfo(&plain);
  const int16_t valueWidth = DxStringWidth(valueP);
  const int32_t width = std::max(nameWidth, valueWidth);
  const int32_t boldHeight = bold.ascent + bold.descent, plainHeight = plain.ascent + plain.descent;

  const Rect16& view = hovered_->GetRect();
  Rect16 box;
  box.left = int16_t(view.left + 1);
  box.top = int16_t(view.top + 16);
  // The 8 is a margin of 4 on each side. A text 40 wide and two lines of 11 give a box of 48 x 28.
  box.right = int16_t(box.left + width + 8);
  box.bottom = int16_t(box.top + boldHeight + plainHeight + 6);
  const Rect16& window = GetRect();
  // In a window 760 wide, a 48-wide box at 721 would end at 769, past 750; it moves left by 68 to
  // 653 to 701.
  if (box.right > window.right - 10) {
    const int16_t shift = int16_t(box.right - box.left + 20);
    box.left = int16_t(box.left - shift);
    box.right = int16_t(box.right - shift);
  }
  // In a window 584 high, a 28-high box at 536 would end at 564, past 534; it moves up by 78 to
  // 458 to 486.
  if (box.bottom > window.bottom - 50) {
    const int16_t shift = int16_t(box.bottom - box.top + 50);
    box.top = int16_t(box.top - shift);
    box.bottom = int16_t(box.bottom - shift);
  }
  box_ = box;
  // The background is saved only when the box first appears and before it is painted. Saving again
  // on a later value change would store the box itself. box_ must be set by then, as the save
  // reads it.
  if (!shown_) {
    shown_ = true;
    SaveValueBoxBackground();
  }
  DxRGBForeColor(&boxBackground_);
  const DxRect r = ToDxRect(box_);
  DxPaintRect(&r);
  DxRGBForeColor(&textColour_);
  DxTextFace(1);
  DxMoveTo(int16_t(box_.left + 4), int16_t(box_.top + boldHeight));
  DxDrawString(nameP);
  DxTextFace(0);
  DxMoveTo(int16_t(box_.left + 4), int16_t(box_.top + boldHeight + plainHeight + 2));
  DxDrawString(valueP);
  DxPresentPort(GetPort());
}

// Meant to be called repeatedly. While the mouse rests it shows, refreshes or times out the box;
// when the mouse has moved it works out which editor is now hovered.
void CQuillarventDialogView::TrackHoverValueBox() {
  if (!GetPort()) return;
  DxPoint mouse;
  DxGetMouse(&mouse);
  const uint32_t now = DxTickCount();
  if (mouse.v == lastMouse_.v && mouse.h == lastMouse_.h) {
    if (!hovered_ || !hoveredControl_) return;
    if (hovered_->GetKind() != 0 && hovered_->IsHighlighted()) return;
    const int32_t value = hoveredControl_->GetValue();
    // This also makes the box appear at first, because a new hover starts with lastValue_ one off
    // the real value.
    if (value != lastValue_) {
      DrawValueBox();
      lastValue_ = value;
      lastChangeTicks_ = now;
      return;
    }
    // A pressed editor of kind 0 keeps renewing the time, so its box does not run out during the
    // press.
    if (hovered_->GetKind() == 0 && hovered_->IsHighlighted()) {
      lastValue_ = value;
      lastChangeTicks_ = now;
      return;
    }
    // The unsigned difference stays right when the tick count wraps round.
    if (now - lastChangeTicks_ > kValueBoxTicks && shown_ && !hovered_->IsHighlighted()) {
      HideValueBox();
      // Forgetting the editor keeps the box away while the mouse rests; the next movement over it
      // starts a new hover.
      hovered_ = nullptr;
      hoveredControl_ = nullptr;
      lastValue_ = 0;
    }
    return;
  }
  lastMouse_ = mouse;
  // While the hovered editor is pressed it stays the hovered one, even if the mouse is dragged off
  // it.
  if (hovered_ && hovered_->IsHighlighted()) return;
  CPlugInView* under = ViewAt(Point16{mouse.v, mouse.h});
  CControlEditor* editor = under ? under->AsControlEditor() : nullptr;
  // A view that is no editor itself may belong to one, and then that owner counts as hovered.
  if (under && !editor) editor = OwnerEditorOf(under);
  if (!editor) {
    if (shown_) HideValueBox();
    hovered_ = nullptr;
    hoveredControl_ = nullptr;
    return;
  }
  if (editor == hovered_) return;
  // The old box goes first, while box_ and the buffer still describe it.
  if (hovered_ && shown_) HideValueBox();
  CPluginControl* control = process_->GetControl(editor->GetControlIndex());
  if (control && (editor->GetKind() == 0 || (editor->GetKind() == 1 && !editor->IsHighlighted()))) {
    hovered_ = editor;
    hoveredControl_ = control;
    lastChangeTicks_ = now;
    // One below the value, so that the box shows at the next idle if the mouse rests; computed
    // without overflow at the lowest value.
    lastValue_ = int32_t(uint32_t(control->GetValue()) - 1u);
  } else {
    hovered_ = nullptr;
    hoveredControl_ = nullptr;
  }
}

void CQuillarventDialogView::StepControlByWheel(uint32_t delta) {
  if (!hovered_) return;
  const int32_t steps = hovered_->GetControlSteps();
  if (steps < 1) return;
  const int32_t direction = (delta & 0xFFFFu) < 0x8000u ? 1 : -1;
  // Controls with more than 128 steps move by 128 at a time.
  const int32_t size = steps <= 128 ? 1 : 128;
  int32_t step = hovered_->GetControlStep() + direction * size;
  // Passing an end lands on the opposite end without carrying the rest over: with 1000 steps, 950
  // goes to 0 and 50 goes down to 999.
  if (step >= steps) step = 0;
  else if (step < 0) step = steps - 1;
  hovered_->SetControlStep(step);
}

void CQuillarventDialogView::OnMouseWheel(uint32_t delta, CQuillarventDialogView* view) {
  if (view) view->StepControlByWheel(delta);
}

// ---- tab view ----

namespace {
CPictureCache* tabPictures = nullptr;
}

CQuillarventTabView::~CQuillarventTabView() {
  for (auto& tab : tabs_)
    for (TabPicture& p : tab) CPictureCache::Release(tabPictures, p.picture);
}

// Needs the id that InitFromItemParse read, and the panel must already be in the view tree. If it
// is not found or is of another type, panel_ is null and MouseDown copes with that.
void CQuillarventTabView::Complete() {
  CDialogView* top = GetTopView();
  panel_ = top ? dynamic_cast<CMultiPanelView*>(top->FindById(panelId_)) : nullptr;
}

Rect16 CQuillarventTabView::GetTabRect(int32_t i) const {
  return i >= 0 && i < count_ ? tabs_[i][0].window : Rect16{0, 0, 0, 0};
}

// Reads the panel's id, of which the first four characters count, then for each tab a label and
// three picture ids. The tabs are stacked downwards from the top of the strip.
void CQuillarventTabView::InitFromItemParse(CLayoutParser& parser) {
  TraceEnter("CQuillarventTabView::InitFromItemParse", kLogDebug);
  panelId_ = ViewIdFromText(parser.ReadText().substr(0, 4));
  int16_t y = 0;
  while (!parser.AtEnd()) {
    parser.ReadText();  // the tab's label
    int16_t ids[3];
    for (int16_t& id : ids) id = int16_t(parser.ReadNumber());
    // The strip holds 16 tabs; further ones are read and left out.
    if (count_ >= kMaxTabs) continue;
    TabPicture* t = tabs_[count_];
    for (int k = 0; k < 3; ++k) {
      if (ids[k] == 0) continue;
      t[k].picture = CPictureCache::Acquire(tabPictures, ids[k]);
      // Right and bottom serve as width and height, which holds for picture frames that start at
      // 0, 0.
      t[k].width = t[k].picture->frame.right;
      t[k].height = t[k].picture->frame.bottom;
    }
    const Rect16& strip = GetRect();
    for (int k = 0; k < 3; ++k) {
      t[k].relative = Rect16{y, 0, int16_t(y + t[0].height), int16_t(t[0].width)};
      // The selected and third pictures share the tab's position with their own sizes.
      t[k].window = Rect16{int16_t(strip.top + y), strip.left, int16_t(strip.top + y + t[k].height),
                           int16_t(strip.left + t[k].width)};
    }
    // The first picture's height sets the spacing: with tabs 18 high the third one starts at 36.
    y = int16_t(y + t[0].height);
    ++count_;
  }
  TraceExit(false, kLogMessage);
}

void CQuillarventTabView::Draw() {
  DrawBackground();
  for (int32_t i = 0; i < count_; ++i) {
    const DxRect r = ToDxRect(tabs_[i][0].window);
    DxDrawPicture(tabs_[i][0].picture, &r);
  }
  // Drawn after all the plain faces, so that a larger selected picture is not covered by the tabs
  // that follow.
  if (current_ >= 0 && current_ < count_) {
    const DxRect r = ToDxRect(tabs_[current_][1].window);
    DxDrawPicture(tabs_[current_][1].picture, &r);
  }
}

void CQuillarventTabView::MouseDown(const EventRecord& event, bool) {
  if (event.what != kMouseDownEvent) return;
  auto inside = [&](const Rect16& r) {
    // Both edges count as inside, so neighbouring tabs share a line of pixels. A click there stays
    // with the current tab if it is one of the two, otherwise it goes to the upper one.
    return event.where.v >= r.top && event.where.v <= r.bottom && event.where.h >= r.left && event.where.h <= r.right;
  };
  if (current_ < count_ && inside(tabs_[current_][0].window)) return;
  for (int32_t i = 0; i < count_; ++i) {
    if (!inside(tabs_[i][0].window)) continue;
    // The selection is updated before Redraw, which draws from current_, and the page is switched
    // after that. The tab's index is also the page number.
    previous_ = current_;
    current_ = i;
    Redraw();
    // Without the panel the strip still follows; no page switches.
    if (panel_) panel_->ShowPage(int16_t(i));
    return;
  }
}

}  // namespace qv
