// DigiExt.dll as the RTAS module uses it: ports, off-screen worlds, pictures, pens, colours,
// text, rectangles, the mouse and the tick count. The module imports every routine by ordinal
// only (DigiExt.def); the names here are ours.
//
// Drawing: each port (a plug-in window) and each off-screen world owns 32-bit pixels (0x00RRGGBB),
// a DIB section under Windows, plain memory natively; the routines write them directly so that a
// test reads the same bytes under wine and natively. A port's pixels are blitted to its window
// when the kit presents them. Text uses our pixel font (platform/pixelfont) in fixed cells: 6
// pixels a character (7 in bold), ascent size - 2, descent 2, leading 1; the glyphs are 7 rows
// high and stand on the baseline, the descenders of g, j, p, q and y two rows below it.
//
// Test controls (named exports, not part of the host's interface) open the resource file, make
// ports, read their pixels, and script the mouse and the tick count: each "still down" poll uses
// up one scripted sample (ticks, point, button); without a script the ticks count 60 per second.
//
// Main thread only.
#pragma once
#include <stdint.h>

#if defined(_WIN32) && defined(QV_DIGIEXT_BUILD)
#define QV_DX_API __declspec(dllexport)
#elif defined(_WIN32)
#define QV_DX_API __declspec(dllimport)
#else
#define QV_DX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DxRect {
  int16_t top, left, bottom, right;
} DxRect;
typedef struct DxPoint {
  int16_t v, h;
} DxPoint;
typedef struct DxRGB {
  uint16_t red, green, blue;  // 0xFE00 draws as 254
} DxRGB;
typedef struct DxFontInfo {
  int16_t ascent, descent, widMax, leading;
} DxFontInfo;
typedef struct DxPenState {
  DxPoint location;
  int16_t size;
  int16_t mode;
} DxPenState;

typedef struct DxPort DxPort;        // a window's port or an off-screen world
typedef struct DxPort DxBitMap;      // what CopyBits copies between
typedef struct DxPort DxPixMap;      // the pixels of a port or world
// A 'PICT' loaded from the resource file: its frame (top-left at 0, 0) is read directly, as the
// host's picture record is.
typedef struct DxPicture {
  DxRect frame;
  int16_t id;
  int16_t held;
  const uint32_t* pixels;  // inside the resource file's bytes, rows top-down
} DxPicture;

enum {
  kDxNoError = 0,
  kDxResourceNotFound = -192,
  kDxMemoryFull = -108,
  kDxStandardWhite = 30,
  kDxStandardBlack = 33,
  kDxTextLeft = -2,    // alignments of DxTextBox
  kDxTextRight = -1,
  kDxTextDefault = 0,
  kDxTextCenter = 1,
};

// ---- ports ----
QV_DX_API void* DxGetPortNativeWindow(DxPort* port);                          // 7
QV_DX_API DxPort* DxGetCurrentPort(void);                                     // 314
QV_DX_API DxPixMap* DxGetPortPixMap(DxPort* port);                            // 7000
QV_DX_API const DxBitMap* DxGetPortBitMapForCopyBits(DxPort* port);           // 7001
QV_DX_API int16_t DxGetPortTextFont(DxPort* port);                            // 7008
QV_DX_API int16_t DxGetPortTextFace(DxPort* port);                            // 7009
QV_DX_API int16_t DxGetPortTextSize(DxPort* port);                            // 7011
QV_DX_API int16_t DxGetPortTextMode(DxPort* port);                            // 7022

// ---- off-screen worlds ----
QV_DX_API int16_t DxNewGWorld(DxPort** out, int16_t depth, const DxRect* bounds);  // 587
QV_DX_API void DxDisposeGWorld(DxPort* world);                                     // 576
QV_DX_API DxPort* DxGetGWorld(void);                                               // 582
QV_DX_API void DxSetGWorld(DxPort* world);                                         // 983
QV_DX_API DxPixMap* DxGetGWorldPixMap(DxPort* world);                              // 979
QV_DX_API int32_t DxLockPixels(DxPixMap* pixels);                                  // 982
QV_DX_API void DxUnlockPixels(DxPixMap* pixels);                                   // 985
QV_DX_API void DxPrepareNewWorld(DxPort* world);                                   // 1010
QV_DX_API void DxBeginOffscreenPicture(DxPort* world);                             // 5001
QV_DX_API void DxEndOffscreenPicture(DxPort* world);                               // 5002

// ---- copying: rectangles in each side's own coordinates, clipped to both ----
QV_DX_API void DxCopyBits(const DxBitMap* source, const DxBitMap* destination, const DxRect* sourceRect,
                          const DxRect* destinationRect, int16_t mode);  // 232

// ---- pictures and resources ----
QV_DX_API DxPicture* DxGetPicture(int16_t id);                         // 313 (null: see DxResError)
QV_DX_API void DxHoldPicture(DxPicture* picture);                      // 242
QV_DX_API void DxKillPicture(DxPicture* picture);                      // 455
QV_DX_API void DxReleaseResource(DxPicture* picture);                  // 250
QV_DX_API int16_t DxResError(void);                                    // 719
QV_DX_API void DxDrawPicture(DxPicture* picture, const DxRect* frame); // 259

// ---- colour and pen ----
QV_DX_API void DxRGBForeColor(const DxRGB* colour);    // 456
QV_DX_API void DxRGBBackColor(const DxRGB* colour);    // 721
QV_DX_API void DxGetForeColor(DxRGB* colour);          // 868
QV_DX_API void DxGetBackColor(DxRGB* colour);          // 865
QV_DX_API void DxForeColor(int32_t standardColour);    // 643
QV_DX_API void DxBackColor(int32_t standardColour);    // 621
QV_DX_API void DxPenNormal(void);                      // 431
QV_DX_API void DxGetPenState(DxPenState* state);       // 667
QV_DX_API void DxSetPenState(const DxPenState* state); // 733

// ---- shapes (rectangles exclude their right and bottom edges) ----
QV_DX_API void DxPaintRect(const DxRect* r);   // 404 foreground colour
QV_DX_API void DxEraseRect(const DxRect* r);   // 265 background colour
QV_DX_API void DxFrameRect(const DxRect* r);   // 6708
QV_DX_API void DxMoveTo(int16_t h, int16_t v); // 6740
QV_DX_API void DxLineTo(int16_t h, int16_t v); // 6716

// ---- rectangles ----
QV_DX_API void DxSetRect(DxRect* r, int16_t left, int16_t top, int16_t right, int16_t bottom);  // 6725
QV_DX_API void DxOffsetRect(DxRect* r, int16_t dh, int16_t dv);                                 // 6719
QV_DX_API void DxInsetRect(DxRect* r, int16_t dh, int16_t dv);                                  // 6713
QV_DX_API int32_t DxEqualRect(const DxRect* a, const DxRect* b);                                // 6705
QV_DX_API int32_t DxPtInRect(DxPoint point, const DxRect* r);                                   // 6722

// ---- text ----
QV_DX_API void DxTextFont(int16_t font);               // 518
QV_DX_API void DxTextFace(int16_t face);               // 755 (0 plain, 1 bold)
QV_DX_API void DxTextSize(int16_t size);               // 520
QV_DX_API void DxTextMode(int16_t mode);               // 519
QV_DX_API void DxGetFontInfo(DxFontInfo* info);        // 542
QV_DX_API int16_t DxStringWidth(const uint8_t* text);  // 501 (length-prefixed)
QV_DX_API int16_t DxTextWidth(const void* text, int16_t first, int16_t count);  // 756
QV_DX_API void DxDrawString(const uint8_t* text);      // 260 at the pen, baseline at its v
QV_DX_API void DxDrawText(const void* text, int16_t first, int16_t count);     // 6733
QV_DX_API void DxTextBox(const void* text, int32_t length, const DxRect* box, int16_t alignment);  // 802
QV_DX_API void DxGetFNum(const uint8_t* name, int16_t* number);                // 655
QV_DX_API int16_t DxCompareString(const uint8_t* a, const uint8_t* b);         // 1160 (0 when equal)
QV_DX_API char* DxP2CStr(uint8_t* text);                                        // 7187 in place

// ---- input and time ----
QV_DX_API void DxGetMouse(DxPoint* point);  // 309 in the current port's coordinates
QV_DX_API int32_t DxStillDown(void);        // 497
QV_DX_API uint32_t DxTickCount(void);       // 521

// ---- test controls (named exports) ----
typedef struct DxMouseSample {
  uint32_t ticks;
  DxPoint point;
  int32_t button;
} DxMouseSample;
// Reads a resource file (our format, see resources/rtas); 0 or an error. Replaces the last one.
QV_DX_API int32_t DxOpenResourceFile(const char* path);
QV_DX_API void DxCloseResourceFile(void);
// The bytes of a resource ('LAYT' layouts, 'PICT' pictures) or null; *size gets their count.
QV_DX_API const uint8_t* DxGetResourceBytes(uint32_t type, int16_t id, int32_t* size);
// A window's port of that size, drawn white; becomes the current port.
QV_DX_API DxPort* DxNewPort(void* nativeWindow, int16_t width, int16_t height);
QV_DX_API void DxDisposePort(DxPort* port);
// The pixels (rows top-down, width * height) of a port or world.
QV_DX_API const uint32_t* DxGetPixels(DxPort* port, int32_t* width, int32_t* height);
// Shows a port's pixels in its window (Windows; nothing natively).
QV_DX_API void DxPresentPort(DxPort* port);
// Mouse: the point and button that DxGetMouse and DxStillDown report until a script runs.
QV_DX_API void DxSetMouse(DxPoint point, int32_t button);
// count samples, copied (at most 4096); each DxStillDown poll moves to the next one.
QV_DX_API void DxSetMouseScript(const DxMouseSample* samples, int32_t count);
// From now on the tick count stands at ticks until the next call or sample (manual ticks).
QV_DX_API void DxSetTicks(uint32_t ticks);
// Pictures loaded and not yet killed (for the caches' tests).
QV_DX_API int32_t DxLivePictureCount(void);
QV_DX_API int32_t DxLiveWorldCount(void);

#ifdef __cplusplus
}
#endif
