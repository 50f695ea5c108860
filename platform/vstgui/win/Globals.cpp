// The kit's process-wide settings and its seams: modules, knob mode, clock, mouse, menu tracker
// and the font cache.
#include <cmath>

#include "platform/vstgui/VstGui.h"
#include "platform/vstgui/win/KitInternal.h"

namespace vstgui {

namespace {

HMODULE pictureModule = nullptr;
HINSTANCE codeModule = nullptr;
int32_t knobMode = kCircularMode;
// While one of these three is null, the system's own clock, mouse or menu is used; setting null
// again goes back to it.
TickSource tickSource = nullptr;
MousePoller mousePoller = nullptr;
MenuTracker menuTracker = nullptr;

// Reads the mouse as it is now, not as of the last message. Without a window the position stays in
// screen coordinates.
void SystemMouse(HWND window, CPoint& client, int32_t& buttons) {
  POINT p{0, 0};
  GetCursorPos(&p);
  if (window) ScreenToClient(window, &p);
  client = CPoint(int32_t(p.x), int32_t(p.y));
  // GetAsyncKeyState reports the physical buttons, so a left-handed setting has to be applied by
  // hand: the physical right button then counts as kLButton.
  const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
  auto down = [](int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; };
  buttons = 0;
  if (down(swapped ? VK_RBUTTON : VK_LBUTTON)) buttons |= kLButton;
  if (down(VK_MBUTTON)) buttons |= kMButton;
  if (down(swapped ? VK_LBUTTON : VK_RBUTTON)) buttons |= kRButton;
  if (down(VK_SHIFT)) buttons |= kShift;
  if (down(VK_CONTROL)) buttons |= kControl;
  if (down(VK_MENU)) buttons |= kAlt;
}

// TPM_RETURNCMD makes the call return the chosen item's id, or 0 if the menu was closed without a
// choice.
int SystemMenu(HMENU menu, HWND owner, int x, int y) {
  return int(TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_LEFTBUTTON, x, y, 0,
                            owner, nullptr));
}

// Fonts by (id, size, style), created on first use.
struct FontCache {
  struct Entry {
    int32_t id, size, style;
    HFONT font;
  };
  static constexpr int kCapacity = 32;
  Entry entries[kCapacity] = {};
  int count = 0;
  ~FontCache() {
    for (int i = 0; i < count; ++i) DeleteObject(entries[i].font);
  }
};

// Built on the first call. The cache owns its fonts and deletes them when it is destroyed, so
// callers must not delete what GetKitFont returns.
FontCache& Fonts() {
  static FontCache cache;
  return cache;
}

}  // namespace

void SetPictureModule(HMODULE module) { pictureModule = module; }
HMODULE GetPictureModule() { return pictureModule; }

void SetCodeModule(HINSTANCE module) { codeModule = module; }
HINSTANCE GetCodeModule() {
  if (!codeModule) {
    HMODULE self = nullptr;
    // Looks up the module that contains this function, which in a plug-in is the library and not
    // the host program. The reference count is left unchanged, so the lookup does not keep the
    // library loaded.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&GetCodeModule), &self);
    codeModule = self;
  }
  return codeModule;
}

void SetKnobMode(int32_t mode) { knobMode = mode; }
int32_t GetKnobMode() { return knobMode; }

void SetTickSource(TickSource source) { tickSource = source; }
// The system count wraps to 0 after about 49.7 days; times should be compared by unsigned
// subtraction.
uint32_t GetTicks() { return tickSource ? tickSource() : uint32_t(GetTickCount()); }

void SetMousePoller(MousePoller poller) { mousePoller = poller; }
void PollMouse(HWND window, CPoint& client, int32_t& buttons) {
  (mousePoller ? mousePoller : SystemMouse)(window, client, buttons);
}

void SetMenuTracker(MenuTracker tracker) { menuTracker = tracker; }
int TrackMenu(HMENU menu, HWND owner, int x, int y) {
  return (menuTracker ? menuTracker : SystemMenu)(menu, owner, x, y);
}

// Spares the processor while a button is held. A replaced poller is not slowed down.
void PauseBetweenPolls() {
  if (!mousePoller) Sleep(1);
}

HFONT GetKitFont(int32_t fontId, int32_t size, int32_t style) {
  // The ids' own sizes, used when a size of 0 is asked.
  static const int32_t kIdSizes[kFontIdCount] = {12, 18, 14, 11, 9};
  // Unknown ids become the normal font, and a size of 0 or less the id's own, before the lookup.
  // Asking for id 1 with size 0 or with size 18 therefore finds the same entry.
  if (fontId < 0 || fontId >= kFontIdCount) fontId = kNormalFont;
  if (size <= 0) size = kIdSizes[fontId];
  FontCache& cache = Fonts();
  for (int i = 0; i < cache.count; ++i) {
    const FontCache::Entry& e = cache.entries[i];
    if (e.id == fontId && e.size == size && e.style == style) return e.font;
  }
  // Unsmoothed glyphs: the same pixels on every display.
  HFONT font = CreateFontA(-size, 0, 0, 0, (style & kBoldFace) ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                           ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                           DEFAULT_PITCH | FF_SWISS, "Tahoma");
  // A failed creation is not cached, so the next call tries again.
  if (!font) return nullptr;
  if (cache.count == FontCache::kCapacity) {
    DeleteObject(font);  // more sizes than any editor asks for: reuse one rather than leak
    return cache.entries[cache.count - 1].font;
  }
  cache.entries[cache.count++] = FontCache::Entry{fontId, size, style, font};
  return font;
}

// The overlap of (0, 0, 10, 10) and (5, 5, 20, 20) is (5, 5, 10, 10). Rectangles that lie apart
// would give a right edge left of the left one, or a bottom above the top; the result is then a
// default CRect.
CRect CRect::intersection(const CRect& o) const {
  CRect r(left > o.left ? left : o.left, top > o.top ? top : o.top, right < o.right ? right : o.right,
          bottom < o.bottom ? bottom : o.bottom);
  if (r.isEmpty()) return CRect();
  return r;
}

}  // namespace vstgui
