/*
 * Loads a picture from the module's resources and copies parts of it to a drawing context, either
 * as it is or with the key colour left out. Both ways of drawing end in Blit, which trims the copy
 * to what the picture holds. A failed load leaves handle_ empty, and drawing then does nothing.
 * Holders share one object by counting references.
 */
#include "platform/vstgui/VstGui.h"

namespace vstgui {

namespace {
int32_t liveBitmaps = 0;
}  // namespace

CBitmap::CBitmap(int32_t resourceId) : resourceId_(resourceId) {
  ++liveBitmaps;
  HMODULE module = GetPictureModule();
  if (!module) return;  // no picture library: nothing to show
  // A DIB section keeps the picture's own colours on any display.
  handle_ = static_cast<HBITMAP>(
      LoadImageA(module, MAKEINTRESOURCEA(resourceId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!handle_) return;
  BITMAP info{};
  if (GetObjectA(handle_, sizeof info, &info) == sizeof info) {
    width_ = int32_t(info.bmWidth);
    height_ = int32_t(info.bmHeight < 0 ? -info.bmHeight : info.bmHeight);
  }
}

CBitmap::~CBitmap() {
  if (handle_) DeleteObject(handle_);
  --liveBitmaps;
}

// Deletes the object when the count runs out, so the caller must not touch the pointer afterwards.
void CBitmap::forget() {
  if (--references_ <= 0) delete this;
}

int32_t CBitmap::getLiveCount() { return liveBitmaps; }

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset) {
  Blit(context, rect, offset, false);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset) {
  Blit(context, rect, offset, true);
}

void CBitmap::Blit(CDrawContext* context, const CRect& rect, const CPoint& offset, bool transparent) {
  if (!handle_ || !context || offset.h < 0 || offset.v < 0) return;
  // What the picture holds from the offset on, no more than the rectangle.
  int32_t w = rect.width(), h = rect.height();
  // With a picture 100 wide, an offset of 80 and a rectangle 50 wide, only 20 columns are copied.
  if (w > width_ - offset.h) w = width_ - offset.h;
  if (h > height_ - offset.v) h = height_ - offset.v;
  if (w <= 0 || h <= 0) return;
  HDC target = context->getSystemContext();
  HDC source = CreateCompatibleDC(target);
  if (!source) return;
  HGDIOBJ old = SelectObject(source, handle_);
  const int x = int(rect.left + context->offset.h), y = int(rect.top + context->offset.v);
  if (transparent) {
    TransparentBlt(target, x, y, int(w), int(h), source, int(offset.h), int(offset.v), int(w), int(h),
                   RGB(kTransparentKeyColor.red, kTransparentKeyColor.green, kTransparentKeyColor.blue));
  } else {
    BitBlt(target, x, y, int(w), int(h), source, int(offset.h), int(offset.v), SRCCOPY);
  }
  // A bitmap cannot be deleted while it is selected into a DC, so handle_ is swapped out before
  // the DC goes.
  SelectObject(source, old);
  DeleteDC(source);
}

}  // namespace vstgui
