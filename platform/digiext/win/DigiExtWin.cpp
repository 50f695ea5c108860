// Under Windows a port's pixels are a top-down 32-bit DIB section; presenting blits it to the
// port's window.
#include <windows.h>

#include "digiext/DigiExtInternal.h"

namespace qvdx {
namespace {

// The pixel memory goes to port->pixels for direct writes, while this record, kept in
// port->platform, holds the GDI handles that attaching creates, presenting blits from and
// detaching frees.
struct PortDib {
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ previous;
};

}  // namespace

bool AttachPortPixels(DxPort* port) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = port->width;
  // A negative height puts row 0 at the top; 32-bit rows need no padding, so pixel (x, y) is
  // pixels[y * width + x].
  info.bmiHeader.biHeight = -port->height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) {
    DeleteObject(bitmap);
    return false;
  }
  auto* dib = new PortDib{dc, bitmap, SelectObject(dc, bitmap)};
  port->platform = dib;
  port->pixels = static_cast<uint32_t*>(bits);
  return true;
}

void DetachPortPixels(DxPort* port) {
  auto* dib = static_cast<PortDib*>(port->platform);
  if (!dib) return;
  // GDI won't delete a bitmap that is still selected into a DC, so the previous one goes back
  // first.
  SelectObject(dib->dc, dib->previous);
  DeleteDC(dib->dc);
  DeleteObject(dib->bitmap);
  delete dib;
  port->platform = nullptr;
  port->pixels = nullptr;
}

void PresentPortPixels(DxPort* port) {
  auto* dib = static_cast<PortDib*>(port->platform);
  HWND window = static_cast<HWND>(port->nativeWindow);
  // A null or already destroyed window fails IsWindow, so presenting then does nothing.
  if (!dib || !IsWindow(window)) return;
  HDC dc = GetDC(window);
  if (!dc) return;
  GdiFlush();
  BitBlt(dc, 0, 0, port->width, port->height, dib->dc, 0, 0, SRCCOPY);
  ReleaseDC(window, dc);
}

}  // namespace qvdx
