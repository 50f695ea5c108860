/*
 * Draws rectangles, lines, text and pictures into 32-bit pixel ports in memory, and supplies
 * mouse, tick and resource calls that tests can control. One shared State holds the current port,
 * the loaded resource file and the input script. Shapes, text and pictures take their settings
 * from the port that Cur returns and reach its pixels through Plot, which clips. Pictures point
 * into the loaded file's bytes, so the file must stay open while they are in use. Nothing is
 * locked, so calls must not overlap between threads.
 */
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "digiext/DigiExtInternal.h"
#include "pixelfont/PixelGlyphs.h"

namespace {

// Locates one resource by its position in State::file, so the entry means something only together
// with that file.
struct ResourceEntry {
  uint32_t type;
  int16_t id;
  uint32_t offset, size;
};

struct State {
  // Borrowed; null means no port is set. The two dispose calls reset it when its port goes away.
  DxPort* current = nullptr;
  std::vector<uint8_t> file;
  std::vector<ResourceEntry> resources;
  int16_t resError = kDxNoError;
  DxPoint mouse{0, 0};
  int32_t button = 0;
  std::vector<DxMouseSample> script;
  size_t scriptNext = 0;
  // Nothing sets this back to false: after the first DxSetTicks or scripted sample, the real clock
  // is out of use for the rest of the process.
  bool manualTicks = false;
  uint32_t ticks = 0;
  int32_t livePictures = 0;
  int32_t liveWorlds = 0;
  // Drawing with no port at all goes here rather than nowhere.
  DxPort scratch;
};

// Created on first use, so it is ready even when called while other static objects are being
// constructed.
State& S() {
  static State s;
  return s;
}

// Never returns null, so the drawing and setting calls need no check of their own. Without a
// current port they work on a one-pixel scratch port, which keeps its colours and pen between
// calls; DxGetCurrentPort still reports null.
DxPort* Cur() {
  State& s = S();
  if (!s.current) {
    if (s.scratch.pixels == nullptr) {
      s.scratch.bounds = DxRect{0, 0, 1, 1};
      s.scratch.width = 1;
      s.scratch.height = 1;
      s.scratch.own.assign(1, 0xFFFFFFu);
      s.scratch.pixels = s.scratch.own.data();
    }
    return &s.scratch;
  }
  return s.current;
}

// Keeps the high byte of each 16-bit channel, giving 0x00RRGGBB. Unpack puts the byte back with a
// zero low half, so 0xFFFF returns as 0xFF00 and packs to the same pixel again.
uint32_t Pack(const DxRGB& c) { return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | uint32_t(c.blue >> 8); }

DxRGB Unpack(uint32_t p) {
  return DxRGB{uint16_t(((p >> 16) & 0xFF) << 8), uint16_t(((p >> 8) & 0xFF) << 8), uint16_t((p & 0xFF) << 8)};
}

// Assembled byte by byte, so neither alignment nor the machine's byte order matters.
uint32_t ReadLE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
// Goes through uint16_t to get the sign right: bytes FE FF give -2.
int16_t ReadLE16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

// Sets one pixel given in the port's own coordinates; outside is ignored.
void Plot(DxPort* p, int h, int v, uint32_t colour) {
  // With bounds.left at 10, h = 12 is column 2. The check is made for each pixel, so callers may
  // pass shapes that lie partly or wholly outside.
  const int x = h - p->bounds.left, y = v - p->bounds.top;
  if (x < 0 || y < 0 || x >= p->width || y >= p->height) return;
  p->pixels[size_t(y) * size_t(p->width) + size_t(x)] = colour;
}

// Right and bottom are excluded, and an empty or reversed rectangle draws nothing.
void Fill(DxPort* p, const DxRect& r, uint32_t colour) {
  for (int v = r.top; v < r.bottom; ++v)
    for (int h = r.left; h < r.right; ++h) Plot(p, h, v, colour);
}

// Bit 0 of the face is bold, which gets one more column for its second stroke.
int CharWidth(int16_t face) { return face & 1 ? 7 : 6; }
// Size 12 gives 10, and sizes of 4 or less give 2. Size affects only metrics and line placement;
// DrawGlyph draws its glyphs at one size.
int Ascent(int16_t size) { return size > 4 ? size - 2 : 2; }

// Our pixel font (platform/pixelfont) in cells of fixed width: each glyph stands on the
// baseline, centred in its cell less the column that parts it from the next; bold draws it twice,
// one column apart.
void DrawGlyph(DxPort* p, int h, int baseline, uint8_t c) {
  // Spaces and control characters leave no pixels, but DrawChars still moves the pen past them.
  if (c <= ' ') return;
  const char* rows = qvfont::GlyphRows(char(c));
  const int w = qvfont::GlyphWidth(rows);
  const int left = h + (qvfont::kMaxGlyphWidth - w) / 2;
  // Puts row kGlyphHeight - 1 on the baseline; rows beyond it would hang below.
  const int top = baseline - qvfont::kGlyphHeight + 1;
  const int strokes = p->textFace & 1 ? 2 : 1;
  for (int row = 0; row < qvfont::kGlyphRows; ++row)
    for (int x = 0; x < w; ++x)
      if (qvfont::GlyphPixel(rows, x, row))
        for (int s = 0; s < strokes; ++s) Plot(p, left + x + s, top + row, p->fore);
}

// The pen is the left end of the baseline and is left after the last character, so a following
// call continues the line.
void DrawChars(const uint8_t* text, int count) {
  DxPort* p = Cur();
  for (int i = 0; i < count; ++i) {
    DrawGlyph(p, p->pen.h, p->pen.v, text[i]);
    p->pen.h = int16_t(p->pen.h + CharWidth(p->textFace));
  }
}

uint32_t RealTicks() {
  using namespace std::chrono;
  // Sixty ticks a second: 500 ms is 30 ticks. Multiplying before dividing keeps the fraction of a
  // second from being lost.
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * 60 / 1000);
}

}  // namespace

// ---- ports ----

extern "C" void* DxGetPortNativeWindow(DxPort* port) { return port ? port->nativeWindow : nullptr; }
extern "C" DxPort* DxGetCurrentPort(void) { return S().current; }
// A port serves as its own pixel map and bit map, so the pointer returned here is not a separate
// object to free.
extern "C" DxPixMap* DxGetPortPixMap(DxPort* port) { return port; }
extern "C" const DxBitMap* DxGetPortBitMapForCopyBits(DxPort* port) { return port; }
extern "C" int16_t DxGetPortTextFont(DxPort* port) { return port ? port->textFont : 0; }
extern "C" int16_t DxGetPortTextFace(DxPort* port) { return port ? port->textFace : 0; }
extern "C" int16_t DxGetPortTextSize(DxPort* port) { return port ? port->textSize : 0; }
extern "C" int16_t DxGetPortTextMode(DxPort* port) { return port ? port->textMode : 0; }

// ---- worlds ----

extern "C" int16_t DxNewGWorld(DxPort** out, int16_t, const DxRect* bounds) {
  // Every refusal reports kDxMemoryFull, including missing arguments and an empty or reversed
  // rectangle.
  if (!out || !bounds) return kDxMemoryFull;
  *out = nullptr;
  const int w = bounds->right - bounds->left, h = bounds->bottom - bounds->top;
  if (w <= 0 || h <= 0) return kDxMemoryFull;
  auto* world = new (std::nothrow) DxPort;
  if (!world) return kDxMemoryFull;
  // The bounds are kept as given, so drawing uses the caller's coordinates even when they do not
  // start at 0. The world starts white and does not become current by itself.
  world->bounds = *bounds;
  world->width = w;
  world->height = h;
  world->own.assign(size_t(w) * size_t(h), 0xFFFFFFu);
  world->pixels = world->own.data();
  ++S().liveWorlds;
  *out = world;
  return kDxNoError;
}

extern "C" void DxDisposeGWorld(DxPort* world) {
  if (!world) return;
  // Later drawing then goes to the scratch port instead of freed memory.
  if (S().current == world) S().current = nullptr;
  --S().liveWorlds;
  delete world;
}

extern "C" DxPort* DxGetGWorld(void) { return S().current; }
extern "C" void DxSetGWorld(DxPort* world) { S().current = world; }
extern "C" DxPixMap* DxGetGWorldPixMap(DxPort* world) { return world; }
// The pixels stay where they are, so locking has nothing to do but report whether there is a map.
extern "C" int32_t DxLockPixels(DxPixMap* pixels) { return pixels ? 1 : 0; }
extern "C" void DxUnlockPixels(DxPixMap*) {}

extern "C" void DxPrepareNewWorld(DxPort* world) {
  if (!world) return;
  std::fill(world->pixels, world->pixels + size_t(world->width) * size_t(world->height), 0xFFFFFFu);
}

extern "C" void DxBeginOffscreenPicture(DxPort* world) {
  if (world) S().current = world;
}
// The world stays current. A caller that wants the previous port back saves it with DxGetGWorld
// beforehand and sets it again.
extern "C" void DxEndOffscreenPicture(DxPort*) {}

// ---- copying ----

extern "C" void DxCopyBits(const DxBitMap* source, const DxBitMap* destination, const DxRect* sr, const DxRect* dr,
                           int16_t) {
  if (!source || !destination || !sr || !dr) return;
  // Copies without scaling, from both top left corners, as much as fits in both rectangles: 100 x
  // 20 into 80 x 30 copies 80 x 20.
  const int w = std::min(sr->right - sr->left, dr->right - dr->left);
  const int h = std::min(sr->bottom - sr->top, dr->bottom - dr->top);
  // Valid because the bit maps handed out here are ports; a destination from anywhere else would
  // break this cast.
  auto* dst = const_cast<DxPort*>(destination);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int sx = sr->left + x - source->bounds.left, sy = sr->top + y - source->bounds.top;
      // Where the source has no pixel, the destination keeps its own.
      if (sx < 0 || sy < 0 || sx >= source->width || sy >= source->height) continue;
      Plot(dst, dr->left + x, dr->top + y, source->pixels[size_t(sy) * size_t(source->width) + size_t(sx)]);
    }
}

// ---- pictures and resources ----

extern "C" DxPicture* DxGetPicture(int16_t id) {
  State& s = S();
  int32_t size = 0;
  // The resource holds width and height as 16-bit words, then width times height pixels of 4
  // bytes.
  const uint8_t* b = DxGetResourceBytes(0x50494354u, id, &size);  // 'PICT'
  if (!b || size < 4) {
    s.resError = kDxResourceNotFound;
    return nullptr;
  }
  const int16_t w = ReadLE16(b), h = ReadLE16(b + 2);
  // A 10 x 5 picture needs 4 + 200 = 204 bytes, and extra bytes are accepted. The product is taken
  // in 64 bits because two 16-bit sides times 4 can pass the 32-bit range.
  if (w <= 0 || h <= 0 || int64_t(size) < 4 + int64_t(w) * h * 4) {
    s.resError = kDxResourceNotFound;
    return nullptr;
  }
  // Rectangles are ordered top, left, bottom, right, hence h before w. The pixels are not copied:
  // closing the resource file or opening another leaves the picture pointing at memory that is
  // gone.
  auto* p = new (std::nothrow) DxPicture{DxRect{0, 0, h, w}, id, 0, reinterpret_cast<const uint32_t*>(b + 4)};
  if (!p) {
    s.resError = kDxMemoryFull;
    return nullptr;
  }
  s.resError = kDxNoError;
  ++s.livePictures;
  return p;
}

// Only sets the mark; DxKillPicture frees a held picture like any other.
extern "C" void DxHoldPicture(DxPicture* picture) {
  if (picture) picture->held = 1;
}

// DxGetPicture makes a new object on each call, even for the same id, so each result has to be
// killed once.
extern "C" void DxKillPicture(DxPicture* picture) {
  if (!picture) return;
  --S().livePictures;
  delete picture;
}

// Frees the object itself, so a picture goes to this or to DxKillPicture, not to both.
extern "C" void DxReleaseResource(DxPicture* picture) { DxKillPicture(picture); }
// Tells how the last DxGetPicture went; opening a file or fetching bytes does not change it.
extern "C" int16_t DxResError(void) { return S().resError; }

// Drawn at its own size from the frame's top left (the kit's pictures match their views).
extern "C" void DxDrawPicture(DxPicture* picture, const DxRect* frame) {
  if (!picture || !frame) return;
  DxPort* p = Cur();
  const int pw = picture->frame.right, ph = picture->frame.bottom;
  const int w = std::min<int>(pw, frame->right - frame->left);
  const int h = std::min<int>(ph, frame->bottom - frame->top);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t v;
      // Copied out, because the pixels lie in a byte buffer and need not be aligned for a 32-bit
      // read.
      std::memcpy(&v, picture->pixels + size_t(y) * size_t(pw) + size_t(x), 4);
      // The file's top byte is dropped, as port pixels are 0x00RRGGBB.
      Plot(p, frame->left + x, frame->top + y, v & 0xFFFFFFu);
    }
}

// ---- colour and pen ----

extern "C" void DxRGBForeColor(const DxRGB* c) {
  if (c) Cur()->fore = Pack(*c);
}
extern "C" void DxRGBBackColor(const DxRGB* c) {
  if (c) Cur()->back = Pack(*c);
}
extern "C" void DxGetForeColor(DxRGB* c) {
  if (c) *c = Unpack(Cur()->fore);
}
extern "C" void DxGetBackColor(DxRGB* c) {
  if (c) *c = Unpack(Cur()->back);
}
// Any value but white gives black here, while DxBackColor turns any value but black into white.
extern "C" void DxForeColor(int32_t standard) { Cur()->fore = standard == kDxStandardWhite ? 0xFFFFFFu : 0; }
extern "C" void DxBackColor(int32_t standard) { Cur()->back = standard == kDxStandardBlack ? 0 : 0xFFFFFFu; }

// Leaves the pen's position and the colours as they were.
extern "C" void DxPenNormal(void) {
  Cur()->penSize = 1;
  Cur()->penMode = 8;
}

// Covers position, size and mode only; callers have to save the colours separately.
extern "C" void DxGetPenState(DxPenState* state) {
  if (state) *state = DxPenState{Cur()->pen, Cur()->penSize, Cur()->penMode};
}

extern "C" void DxSetPenState(const DxPenState* state) {
  if (!state) return;
  Cur()->pen = state->location;
  Cur()->penSize = state->size;
  Cur()->penMode = state->mode;
}

// ---- shapes ----

extern "C" void DxPaintRect(const DxRect* r) {
  if (r) Fill(Cur(), *r, Cur()->fore);
}
extern "C" void DxEraseRect(const DxRect* r) {
  if (r) Fill(Cur(), *r, Cur()->back);
}

extern "C" void DxFrameRect(const DxRect* r) {
  // Without this check an empty rectangle would still get edges, since those at right - 1 and
  // bottom - 1 are drawn on their own.
  if (!r || r->right <= r->left || r->bottom <= r->top) return;
  DxPort* p = Cur();
  // Right and bottom are exclusive, so a frame from 0 to 10 has its far edge in column 9.
  for (int h = r->left; h < r->right; ++h) {
    Plot(p, h, r->top, p->fore);
    Plot(p, h, r->bottom - 1, p->fore);
  }
  for (int v = r->top; v < r->bottom; ++v) {
    Plot(p, r->left, v, p->fore);
    Plot(p, r->right - 1, v, p->fore);
  }
}

// Points store the vertical coordinate first, the reverse of the argument order.
extern "C" void DxMoveTo(int16_t h, int16_t v) { Cur()->pen = DxPoint{v, h}; }

// Horizontal, vertical and diagonal strokes, one pixel wide.
extern "C" void DxLineTo(int16_t h, int16_t v) {
  DxPort* p = Cur();
  int x = p->pen.h, y = p->pen.v;
  const int dx = h > x ? 1 : h < x ? -1 : 0, dy = v > y ? 1 : v < y ? -1 : 0;
  Plot(p, x, y, p->fore);
  // Both axes step until each arrives, so unequal distances go diagonally first and then straight:
  // from 0,0 to 5,2 the line passes 1,1 and 2,2, then 3,2 and 4,2. Both end points are drawn.
  while (x != h || y != v) {
    if (x != h) x += dx;
    if (y != v) y += dy;
    Plot(p, x, y, p->fore);
  }
  p->pen = DxPoint{v, h};
}

// ---- rectangles ----

extern "C" void DxSetRect(DxRect* r, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  if (r) *r = DxRect{top, left, bottom, right};
}
extern "C" void DxOffsetRect(DxRect* r, int16_t dh, int16_t dv) {
  if (!r) return;
  r->left = int16_t(r->left + dh);
  r->right = int16_t(r->right + dh);
  r->top = int16_t(r->top + dv);
  r->bottom = int16_t(r->bottom + dv);
}
// Each side moves, so the width shrinks by twice dh; negative values enlarge. It may turn inside
// out: 0 to 4 inset by 3 becomes 3 to 1, which Fill treats as empty.
extern "C" void DxInsetRect(DxRect* r, int16_t dh, int16_t dv) {
  if (!r) return;
  r->left = int16_t(r->left + dh);
  r->right = int16_t(r->right - dh);
  r->top = int16_t(r->top + dv);
  r->bottom = int16_t(r->bottom - dv);
}
// A null on either side counts as unequal, even when both are null.
extern "C" int32_t DxEqualRect(const DxRect* a, const DxRect* b) {
  return a && b && a->top == b->top && a->left == b->left && a->bottom == b->bottom && a->right == b->right;
}
extern "C" int32_t DxPtInRect(DxPoint pt, const DxRect* r) {
  return r && pt.h >= r->left && pt.h < r->right && pt.v >= r->top && pt.v < r->bottom;
}

// ---- text ----

extern "C" void DxTextFont(int16_t font) { Cur()->textFont = font; }
extern "C" void DxTextFace(int16_t face) { Cur()->textFace = face; }
extern "C" void DxTextSize(int16_t size) { Cur()->textSize = size; }
extern "C" void DxTextMode(int16_t mode) { Cur()->textMode = mode; }

extern "C" void DxGetFontInfo(DxFontInfo* info) {
  if (!info) return;
  const DxPort* p = Cur();
  *info = DxFontInfo{int16_t(Ascent(p->textSize)), 2, int16_t(CharWidth(p->textFace)), 1};
}

// All characters have the same width, so the text and its offset do not matter: five plain
// characters measure 30, five bold ones 35.
extern "C" int16_t DxTextWidth(const void*, int16_t, int16_t count) {
  return count > 0 ? int16_t(count * CharWidth(Cur()->textFace)) : 0;
}

// Strings carry their length in the first byte, with the characters after it.
extern "C" int16_t DxStringWidth(const uint8_t* text) { return text ? DxTextWidth(text + 1, 0, text[0]) : 0; }

extern "C" void DxDrawString(const uint8_t* text) {
  if (text) DrawChars(text + 1, text[0]);
}

extern "C" void DxDrawText(const void* text, int16_t first, int16_t count) {
  if (text && count > 0) DrawChars(static_cast<const uint8_t*>(text) + first, count);
}

// Lines break at CR or LF and where the next character would pass the box; each line is placed
// by the alignment and drawn while it lies inside the box.
extern "C" void DxTextBox(const void* text, int32_t length, const DxRect* box, int16_t alignment) {
  if (!text || !box || length <= 0) return;
  DxPort* p = Cur();
  const auto* t = static_cast<const uint8_t*>(text);
  const int cw = CharWidth(p->textFace);
  // At least one character per line; in a box narrower than a cell the loop would otherwise never
  // advance. A box 100 wide takes 16 plain characters.
  const int perLine = std::max(1, (box->right - box->left) / cw);
  // Uses the same 2 and 1 that DxGetFontInfo reports, so they should change together. Size 12
  // gives 10 + 2 + 1 = 13.
  const int lineHeight = Ascent(p->textSize) + 2 + 1;
  int v = box->top + Ascent(p->textSize);
  int32_t i = 0;
  // v is the baseline, so a line is still drawn when its baseline lies exactly on the bottom edge.
  while (i < length && v <= box->bottom) {
    int32_t n = 0;
    while (i + n < length && n < perLine && t[i + n] != 13 && t[i + n] != 10) ++n;
    // Five plain characters in a box 100 wide leave 70, so centred text starts 35 from the left.
    const int free = (box->right - box->left) - n * cw;
    int h = box->left;
    if (alignment == kDxTextRight) h += free;
    else if (alignment == kDxTextCenter) h += free / 2;
    p->pen = DxPoint{int16_t(v), int16_t(h)};
    DrawChars(t + i, n);
    i += n;
    // Takes one break character only, so CR LF counts as two breaks and leaves an empty line. A
    // break right after a full line is used up here and adds no empty one.
    if (i < length && (t[i] == 13 || t[i] == 10)) ++i;
    v += lineHeight;
  }
}

// Font numbers of the names the layouts use; anything else is the application font (1).
extern "C" void DxGetFNum(const uint8_t* name, int16_t* number) {
  if (!number) return;
  *number = 1;
  if (!name) return;
  static const struct {
    const char* name;
    int16_t number;
  } kFonts[] = {{"Geneva", 3}, {"Monaco", 4}, {"Helvetica", 21}, {"Times", 20}, {"Chicago", 0}};
  // The name is not NUL-ended, so the length is compared first and then that many bytes; case
  // matters.
  for (const auto& f : kFonts)
    if (std::strlen(f.name) == name[0] && std::memcmp(f.name, name + 1, name[0]) == 0) *number = f.number;
}

// Reports only equal (0) or different (1), not an order; a null string differs from everything.
extern "C" int16_t DxCompareString(const uint8_t* a, const uint8_t* b) {
  if (!a || !b) return 1;
  return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0 ? 0 : 1;
}

extern "C" char* DxP2CStr(uint8_t* text) {
  if (!text) return nullptr;
  const uint8_t n = text[0];
  // Shifts the text down over its length byte, which frees the last byte for the NUL, so the
  // result fits in the same storage. The ranges overlap, hence memmove.
  std::memmove(text, text + 1, n);
  text[n] = 0;
  return reinterpret_cast<char*>(text);
}

// ---- input and time ----

extern "C" void DxGetMouse(DxPoint* point) {
  if (point) *point = S().mouse;
}

// Each call consumes one scripted sample and moves mouse, button and ticks to it together, so a
// tracking loop reads matching values from DxGetMouse and DxTickCount. When the script runs out
// the button counts as released, which ends such a loop.
extern "C" int32_t DxStillDown(void) {
  State& s = S();
  if (s.scriptNext >= s.script.size()) {
    s.button = 0;
    return 0;
  }
  const DxMouseSample& m = s.script[s.scriptNext++];
  s.mouse = m.point;
  s.button = m.button;
  s.manualTicks = true;
  s.ticks = m.ticks;
  return m.button != 0;
}

extern "C" uint32_t DxTickCount(void) { return S().manualTicks ? S().ticks : RealTicks(); }

// ---- test controls ----

extern "C" int32_t DxOpenResourceFile(const char* path) {
  State& s = S();
  // The previous file is dropped before the new one is tried, so a failed open does not leave the
  // old resources available.
  s.file.clear();
  s.resources.clear();
  FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return kDxResourceNotFound;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) s.file.insert(s.file.end(), buffer, buffer + n);
  std::fclose(f);
  // "QVRS", count, then per entry: type, id, 2 spare bytes, size, bytes (little-endian words).
  const std::vector<uint8_t>& b = s.file;
  if (b.size() < 8 || std::memcmp(b.data(), "QVRS", 4) != 0) return kDxResourceNotFound;
  const uint32_t count = ReadLE32(b.data() + 4);
  size_t at = 8;
  for (uint32_t i = 0; i < count; ++i) {
    if (b.size() - at < 12) return kDxResourceNotFound;
    ResourceEntry e{ReadLE32(b.data() + at), ReadLE16(b.data() + at + 4), uint32_t(at + 12), ReadLE32(b.data() + at + 8)};
    // Compares with the bytes left after the offset; adding offset and size could wrap around in
    // 32 bits.
    if (e.size > b.size() - e.offset) return kDxResourceNotFound;
    s.resources.push_back(e);
    at = e.offset + e.size;
    at = (at + 3) & ~size_t(3);  // entries start on 4-byte boundaries
  }
  return kDxNoError;
}

extern "C" void DxCloseResourceFile(void) {
  S().resources.clear();
  S().file.clear();
}

// The first entry with this type and id wins. The pointer leads into the loaded file and is valid
// until the next open or close.
extern "C" const uint8_t* DxGetResourceBytes(uint32_t type, int16_t id, int32_t* size) {
  for (const ResourceEntry& e : S().resources)
    if (e.type == type && e.id == id) {
      if (size) *size = int32_t(e.size);
      return S().file.data() + e.offset;
    }
  if (size) *size = 0;
  return nullptr;
}

extern "C" DxPort* DxNewPort(void* nativeWindow, int16_t width, int16_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  auto* port = new (std::nothrow) DxPort;
  if (!port) return nullptr;
  port->nativeWindow = nativeWindow;
  port->bounds = DxRect{0, 0, height, width};
  port->width = width;
  port->height = height;
  // The pixel memory comes from the platform side here, not from the port's own vector as with a
  // world; without it there is no port.
  if (!qvdx::AttachPortPixels(port)) {
    delete port;
    return nullptr;
  }
  std::fill(port->pixels, port->pixels + size_t(width) * size_t(height), 0xFFFFFFu);
  // Unlike a new world, a new port becomes current at once.
  S().current = port;
  return port;
}

extern "C" void DxDisposePort(DxPort* port) {
  if (!port) return;
  if (S().current == port) S().current = nullptr;
  // Undoes the AttachPortPixels of DxNewPort and needs the port, so it comes before the delete.
  qvdx::DetachPortPixels(port);
  delete port;
}

// Rows follow each other without padding, width pixels each. Without a port both sizes are 0 and
// the result is null.
extern "C" const uint32_t* DxGetPixels(DxPort* port, int32_t* width, int32_t* height) {
  if (width) *width = port ? port->width : 0;
  if (height) *height = port ? port->height : 0;
  return port ? port->pixels : nullptr;
}

extern "C" void DxPresentPort(DxPort* port) {
  // A port made without a native window is drawn in memory only, so there is nothing to present.
  if (port && port->nativeWindow) qvdx::PresentPortPixels(port);
}

// Sets what DxGetMouse returns until a scripted sample replaces it. DxStillDown answers from the
// script alone, so a button given here does not make it return true.
extern "C" void DxSetMouse(DxPoint point, int32_t button) {
  S().mouse = point;
  S().button = button;
}

// Replaces the script and starts it from the beginning; null or a count of 0 just clears it. The
// samples are copied, so the caller's array may go afterwards, and those past 4096 are dropped.
extern "C" void DxSetMouseScript(const DxMouseSample* samples, int32_t count) {
  State& s = S();
  s.script.clear();
  s.scriptNext = 0;
  if (!samples || count <= 0) return;
  if (count > 4096) count = 4096;
  s.script.assign(samples, samples + count);
}

// The tick count then stands still until the next call or scripted sample changes it.
extern "C" void DxSetTicks(uint32_t ticks) {
  S().manualTicks = true;
  S().ticks = ticks;
}

// Pictures handed out and not yet killed; a test that released everything expects 0. The world
// count works the same way and leaves out ports from DxNewPort.
extern "C" int32_t DxLivePictureCount(void) { return S().livePictures; }
extern "C" int32_t DxLiveWorldCount(void) { return S().liveWorlds; }
