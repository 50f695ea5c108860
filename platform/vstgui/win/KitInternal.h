// What the kit's own files share: the fonts and the pause of a mouse-tracking loop.
#pragma once
#include <windows.h>

#include <cstdint>

namespace vstgui {

// A cached font by id, size in pixels (0: the id's own size) and style bits; kept for the life of
// the process.
HFONT GetKitFont(int32_t fontId, int32_t size, int32_t style);
inline COLORREF ToColorRef(uint8_t r, uint8_t g, uint8_t b) { return RGB(r, g, b); }

}  // namespace vstgui
