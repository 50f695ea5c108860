/*
 * Draws on a Windows device context in the coordinates of the current view: offset is added to
 * what is drawn and taken off the polled mouse position, so both speak the same coordinates.
 * Colours and font are only stored when set, and are applied by the calls that use them. The DC's
 * state is saved on construction and restored on destruction. Without a DC, the drawing calls do
 * nothing.
 */
#include <cstring>

#include "platform/pixelfont/PixelGlyphs.h"
#include "platform/vstgui/VstGui.h"
#include "platform/vstgui/win/KitInternal.h"

namespace vstgui {

// The DC belongs to the caller, as with one from BeginPaint; only its state is put back.
CDrawContext::CDrawContext(CFrame* frame, HDC dc) : frame_(frame), dc_(dc) {
  if (dc_) savedState_ = SaveDC(dc_);
}

// This DC is fetched from the window and must be released to it, which the destructor does after
// restoring its state.
CDrawContext::CDrawContext(CFrame* frame, HWND window) : frame_(frame), window_(window), dc_(GetDC(window)) {
  if (dc_) savedState_ = SaveDC(dc_);
}

CDrawContext::~CDrawContext() {
  if (dc_ && savedState_) RestoreDC(dc_, savedState_);
  if (window_ && dc_) ReleaseDC(window_, dc_);
}

// The rectangle is in frame coordinates: offset is not added, unlike in the drawing calls.
void CDrawContext::setClipRect(const CRect& frameRect) {
  clip_ = frameRect.isEmpty() ? CRect() : frameRect;
  hasClip_ = true;
  ApplyClip();
}

void CDrawContext::clearClip() {
  clip_ = CRect();
  hasClip_ = false;
  ApplyClip();
}

void CDrawContext::ApplyClip() {
  if (!dc_) return;
  if (!hasClip_) {
    SelectClipRgn(dc_, nullptr);
    return;
  }
  // An empty rectangle makes an empty region: nothing is drawn.
  HRGN region = CreateRectRgn(int(clip_.left), int(clip_.top), int(clip_.right), int(clip_.bottom));
  // SelectClipRgn works on a copy, so the region can be deleted at once.
  SelectClipRgn(dc_, region);
  DeleteObject(region);
}

namespace {
RECT Device(const CRect& rect, const CPoint& offset) {
  return RECT{LONG(rect.left + offset.h), LONG(rect.top + offset.v), LONG(rect.right + offset.h),
              LONG(rect.bottom + offset.v)};
}
}  // namespace

void CDrawContext::fillRect(const CRect& rect) {
  if (!dc_ || rect.isEmpty()) return;
  const RECT r = Device(rect, offset);
  HBRUSH brush = CreateSolidBrush(ToColorRef(fillColor_.red, fillColor_.green, fillColor_.blue));
  FillRect(dc_, &r, brush);
  DeleteObject(brush);
}

void CDrawContext::drawRect(const CRect& rect) {
  if (!dc_ || rect.isEmpty()) return;
  const RECT r = Device(rect, offset);
  HBRUSH brush = CreateSolidBrush(ToColorRef(frameColor_.red, frameColor_.green, frameColor_.blue));
  FrameRect(dc_, &r, brush);
  DeleteObject(brush);
}

void CDrawContext::setFont(int32_t fontId, int32_t size, int32_t style) {
  fontId_ = fontId;
  fontSize_ = size;
  fontStyle_ = style;
}

int32_t CDrawContext::getStringWidth(const char* text) {
  if (!dc_ || !text) return 0;
  HGDIOBJ old = SelectObject(dc_, GetKitFont(fontId_, fontSize_, fontStyle_));
  SIZE extent{0, 0};
  GetTextExtentPoint32A(dc_, text, int(std::strlen(text)), &extent);
  SelectObject(dc_, old);
  return int32_t(extent.cx);
}

// An opaque string first fills its rectangle with the fill colour; the text itself never paints a
// background. An ampersand is drawn as it stands, and any alignment other than left or right
// centres.
void CDrawContext::drawString(const char* text, const CRect& rect, bool opaque, int32_t align) {
  if (!dc_ || !text || rect.isEmpty()) return;
  if (opaque) fillRect(rect);
  RECT r = Device(rect, offset);
  HGDIOBJ old = SelectObject(dc_, GetKitFont(fontId_, fontSize_, fontStyle_));
  SetTextColor(dc_, ToColorRef(fontColor_.red, fontColor_.green, fontColor_.blue));
  SetBkMode(dc_, TRANSPARENT);
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  format |= align == kLeftText ? DT_LEFT : (align == kRightText ? DT_RIGHT : DT_CENTER);
  DrawTextA(dc_, text, -1, &r, format);
  SelectObject(dc_, old);
}

void CDrawContext::drawPixelText(const char* text, const CPoint& where) {
  if (!dc_ || !text) return;
  const COLORREF colour = ToColorRef(fontColor_.red, fontColor_.green, fontColor_.blue);
  int32_t x = where.h + offset.h;
  const int32_t y = where.v + offset.v;
  for (const char* p = text; *p; ++p) {
    const char* rows = qvfont::GlyphRows(*p);
    const int w = qvfont::GlyphWidth(rows);
    for (int row = 0; row < qvfont::kGlyphRows; ++row)
      for (int col = 0; col < w; ++col)
        if (qvfont::GlyphPixel(rows, col, row)) SetPixelV(dc_, int(x + col), int(y + row), colour);
    // One empty column separates the glyphs: after a glyph 5 wide at x = 10, the next starts at
    // 16.
    x += w + 1;
  }
}

// Without a frame there is no window to convert for, so the poller gets null.
void CDrawContext::pollMouse(CPoint& where, int32_t& buttons) {
  PollMouse(frame_ ? frame_->getSystemWindow() : nullptr, where, buttons);
  where.offset(-offset.h, -offset.v);
}

void CDrawContext::getMouseLocation(CPoint& where) {
  int32_t buttons = 0;
  pollMouse(where, buttons);
}

int32_t CDrawContext::getMouseButtons() {
  CPoint where;
  int32_t buttons = 0;
  pollMouse(where, buttons);
  return buttons;
}

}  // namespace vstgui
