// Our own small GUI kit for the plug-in editor: views in a tree under a frame window, bitmaps from
// the picture library, the controls the editor's table creates, and drawing through GDI and
// msimg32. Written from what the editor uses; nothing more.
//
// How the pieces fit:
// - A CFrame owns a child window of the host's window and a tree of views. Every view's size is
//   a rectangle in its parent's coordinates; a container's children are placed relative to the
//   container's top left corner, so a view's frame position is its rectangle plus the origins of
//   its parents. The frame itself sits at (0, 0) of its window.
// - Drawing goes through a CDrawContext whose offset is the frame position of the coordinate
//   system being drawn in; containers move it for their children and clip to themselves.
// - Views say they changed with setDirty; the frame's idle (or a control tracking the mouse
//   through doIdleStuff) redraws what is dirty. WM_PAINT always repaints the invalid area.
// - A click arrives as WM_*BUTTONDOWN on the frame window and walks down to the topmost view under
//   it; a control then tracks the mouse by polling the position and the buttons until they are
//   released, calling the frame's doIdleStuff (which reaches the editor and the host) meanwhile.
// - Bitmaps are reference counted: whoever keeps one calls remember, and forget when done; the
//   last forget deletes it.
//
// Seams for tests: the tick count, the mouse position and buttons the controls poll, and the
// pop-up menu tracker are process-wide function pointers.
//
// Threads: one UI thread. Nothing here takes a lock; the values controls show may be written by
// the editor from the same thread only.
#pragma once
#include <windows.h>

#include <cstdint>

namespace vstgui {

class CBitmap;
class CDrawContext;
class CFrame;
class CView;
class CViewContainer;
class CControl;

// ---- basics ----
struct CPoint {
  int32_t h = 0, v = 0;
  CPoint() = default;
  CPoint(int32_t x, int32_t y) : h(x), v(y) {}
  CPoint& offset(int32_t dx, int32_t dy) {
    h += dx;
    v += dy;
    return *this;
  }
  bool operator==(const CPoint& o) const { return h == o.h && v == o.v; }
  bool operator!=(const CPoint& o) const { return !(*this == o); }
};

// Right and bottom are exclusive: a rectangle (0, 0, 10, 10) holds 10 x 10 pixels.
struct CRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  CRect() = default;
  CRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  CRect& offset(int32_t dx, int32_t dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
  }
  CRect& moveTo(int32_t x, int32_t y) { return offset(x - left, y - top); }
  bool pointInside(const CPoint& p) const { return p.h >= left && p.h < right && p.v >= top && p.v < bottom; }
  bool isEmpty() const { return right <= left || bottom <= top; }
  // The common part of both; empty when they do not meet.
  CRect intersection(const CRect& o) const;
  bool operator==(const CRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

struct CColor {
  uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const CColor& o) const { return red == o.red && green == o.green && blue == o.blue; }
};
constexpr CColor kBlackCColor{0, 0, 0};
constexpr CColor kWhiteCColor{255, 255, 255};
// The colour key of pictures drawn transparent: pixels of this colour are left out.
constexpr CColor kTransparentKeyColor{255, 0, 255};

// Fonts by id; the editor uses kNormalFont at sizes 9 and 10.
enum CFontId : int32_t {
  kSystemFont = 0,
  kNormalFontVeryBig = 1,
  kNormalFontBig = 2,
  kNormalFont = 3,
  kNormalFontSmall = 4,
  kFontIdCount = 5,
};
enum CFontStyle : int32_t { kNormalFace = 0, kBoldFace = 1 };
enum CHoriTxtAlign : int32_t { kLeftText = 0, kCenterText = 1, kRightText = 2 };

// Mouse buttons and modifiers as the views receive them; -1 asks the view to read them from the
// drawing context.
enum CButton : int32_t {
  kLButton = 1,
  kMButton = 2,
  kRButton = 4,
  kShift = 8,
  kControl = 16,
  kAlt = 32,
  kApple = 64,  // the command key
  kModifierButtons = kShift | kControl | kAlt | kApple,
};

// Control styles (bits; the editor uses 0, 9, 66, 2048 and 2560).
enum CControlStyle : int32_t {
  kHorizontal = 1,
  kVertical = 2,
  kLeft = 8,
  kRight = 16,
  kTop = 32,
  kBottom = 64,
  kPopupStyle = 512,
  kNoTextStyle = 2048,
};

enum CKnobMode : int32_t { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

// ---- process-wide settings and seams ----
// The module whose resources hold the pictures (the picture library; null: no pictures).
void SetPictureModule(HMODULE module);
HMODULE GetPictureModule();
// The module that registers the frame window class (default: the module holding this code).
void SetCodeModule(HINSTANCE module);
HINSTANCE GetCodeModule();

void SetKnobMode(int32_t mode);
int32_t GetKnobMode();

// Milliseconds, wrapping as GetTickCount does. A test installs its own clock; null restores it.
using TickSource = uint32_t (*)();
void SetTickSource(TickSource source);
uint32_t GetTicks();

// The mouse as a control tracking it sees it: the position in the client coordinates of the
// window and the held buttons with modifiers (CButton bits). Null restores the system's.
using MousePoller = void (*)(HWND window, CPoint& client, int32_t& buttons);
void SetMousePoller(MousePoller poller);
void PollMouse(HWND window, CPoint& client, int32_t& buttons);
// Gives the processor back between two polls of a control tracking the mouse (nothing while a
// test's poller stands in for the mouse).
void PauseBetweenPolls();

// Shows a pop-up menu at screen coordinates and returns the chosen command id, 0 for none.
// Null restores TrackPopupMenu with TPM_RETURNCMD.
using MenuTracker = int (*)(HMENU menu, HWND owner, int x, int y);
void SetMenuTracker(MenuTracker tracker);
int TrackMenu(HMENU menu, HWND owner, int x, int y);

// ---- bitmaps ----
class CBitmap {
 public:
  // Loads resource `id` of the picture module as a Windows bitmap; a missing picture gives a
  // bitmap of size 0 that draws nothing. One reference, held by the creator.
  explicit CBitmap(int32_t resourceId);
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;

  void remember() { ++references_; }
  // Drops one reference; the last one deletes the bitmap.
  void forget();
  int32_t getReferenceCount() const { return references_; }

  int32_t getWidth() const { return width_; }
  int32_t getHeight() const { return height_; }
  int32_t getResourceId() const { return resourceId_; }
  bool isLoaded() const { return handle_ != nullptr; }
  HBITMAP getHandle() const { return handle_; }

  // Copies the part of the picture that starts at `offset` into `rect` (context coordinates).
  void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint());
  // The same, leaving out pixels of kTransparentKeyColor.
  void drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint());

  // Bitmaps alive in the process (tests).
  static int32_t getLiveCount();

 private:
  ~CBitmap();
  void Blit(CDrawContext* context, const CRect& rect, const CPoint& offset, bool transparent);

  int32_t references_ = 1;
  int32_t resourceId_;
  HBITMAP handle_ = nullptr;
  int32_t width_ = 0, height_ = 0;
};

// ---- drawing ----
class CDrawContext {
 public:
  // On a device context (not released by the context): a window's paint or memory DC.
  CDrawContext(CFrame* frame, HDC dc);
  // On the window's own DC, taken with GetDC and released by the destructor.
  CDrawContext(CFrame* frame, HWND window);
  ~CDrawContext();
  CDrawContext(const CDrawContext&) = delete;
  CDrawContext& operator=(const CDrawContext&) = delete;

  HDC getSystemContext() const { return dc_; }
  CFrame* getFrame() const { return frame_; }

  // Frame position of the coordinate system drawn in: every rectangle given below is moved by it.
  CPoint offset;
  // Drawing stays inside this rectangle (frame coordinates) until clearClip.
  void setClipRect(const CRect& frameRect);
  void clearClip();
  bool hasClip() const { return hasClip_; }
  const CRect& getClipRect() const { return clip_; }

  void setFillColor(const CColor& c) { fillColor_ = c; }
  void setFrameColor(const CColor& c) { frameColor_ = c; }
  void fillRect(const CRect& rect);
  // A one-pixel outline just inside the rectangle.
  void drawRect(const CRect& rect);

  void setFontColor(const CColor& c) { fontColor_ = c; }
  const CColor& getFontColor() const { return fontColor_; }
  void setFont(int32_t fontId, int32_t size = 0, int32_t style = 0);
  int32_t getStringWidth(const char* text);
  // One line in the rectangle, vertically centred, cut at its edges.
  void drawString(const char* text, const CRect& rect, bool opaque = false, int32_t align = kCenterText);
  // One line in our pixel font (platform/pixelfont) in the font colour, the top left of its
  // glyphs at `where`: the same pixels on every system, as the pictures' texts.
  void drawPixelText(const char* text, const CPoint& where);

  // The mouse in the coordinates drawn in (frame position minus the offset), and the held
  // buttons with modifiers, as polled now. A control tracking the mouse polls both at once.
  void getMouseLocation(CPoint& where);
  int32_t getMouseButtons();
  void pollMouse(CPoint& where, int32_t& buttons);

 private:
  void ApplyClip();
  CFrame* frame_;
  HWND window_ = nullptr;  // set when the context owns a GetDC
  HDC dc_;
  int savedState_ = 0;
  CRect clip_;
  bool hasClip_ = false;
  CColor fillColor_ = kWhiteCColor;
  CColor frameColor_ = kBlackCColor;
  CColor fontColor_ = kWhiteCColor;
  int32_t fontId_ = kNormalFont, fontSize_ = 10, fontStyle_ = 0;
};

// ---- views ----
class CView {
 public:
  explicit CView(const CRect& size);
  virtual ~CView();
  CView(const CView&) = delete;
  CView& operator=(const CView&) = delete;

  // Draws in the coordinates of the parent (the context's offset is the parent's origin).
  virtual void draw(CDrawContext*) {}
  // where: in the parent's coordinates. buttons: CButton bits, -1 = read them from the context.
  virtual void mouse(CDrawContext*, CPoint& where, int32_t buttons = -1) {
    (void)where;
    (void)buttons;
  }
  // Draws when dirty and clears the flag.
  virtual void update(CDrawContext* context);
  // distance: wheel notches, positive away from the user. True when used.
  virtual bool onWheel(CDrawContext*, const CPoint& where, float distance) {
    (void)where;
    (void)distance;
    return false;
  }
  virtual bool isTypeOf(const char* name) const;

  virtual bool isDirty() const { return dirty_; }
  virtual void setDirty(bool state = true) { dirty_ = state; }
  void setMouseEnabled(bool state) { mouseEnabled_ = state; }
  bool getMouseEnabled() const { return mouseEnabled_; }
  void setTransparency(bool state) { transparent_ = state; }
  bool getTransparency() const { return transparent_; }

  const CRect& getViewSize() const { return size_; }
  void getViewSize(CRect& out) const { out = size_; }
  virtual void setViewSize(const CRect& rect);

  // The picture a view draws from; remembered while set.
  void setBackground(CBitmap* bitmap);
  CBitmap* getBackground() const { return background_; }

  CView* getParentView() const { return parent_; }
  CFrame* getFrame() const { return frame_; }
  // The frame position of a point given in this view's parent's coordinates.
  CPoint parentToFrame(const CPoint& where) const;
  // This view's rectangle in frame coordinates.
  CRect getFrameRect() const;

  // Called by containers when the view is added or taken out.
  virtual void attached(CView* parent, CFrame* frame);
  virtual void removed();

 protected:
  CRect size_;
  CView* parent_ = nullptr;
  CFrame* frame_ = nullptr;
  CBitmap* background_ = nullptr;
  bool dirty_ = false;
  bool mouseEnabled_ = true;
  bool transparent_ = false;
};

class CViewContainer : public CView {
 public:
  CViewContainer(const CRect& size, CFrame* frame, CBitmap* background = nullptr);
  ~CViewContainer() override;  // deletes its children

  // Takes ownership; the view is drawn above those added before.
  void addView(CView* view);
  // Takes the view out; deletes it when withForget. A view that is not a child: nothing.
  bool removeView(CView* view, bool withForget = true);
  void removeAll(bool withForget = true);
  bool isChild(const CView* view) const;
  int32_t getNbViews() const { return count_; }
  CView* getView(int32_t index) const { return index >= 0 && index < count_ ? views_[index] : nullptr; }
  // The topmost child under a point given in this container's parent coordinates (one level).
  CView* getViewAt(const CPoint& where) const;

  void setBackgroundColor(const CColor& c) { backgroundColor_ = c; }

  void draw(CDrawContext* context) override;
  // Draws the whole container when it is dirty itself, else lets each child update.
  void update(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
  bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
  bool isTypeOf(const char* name) const override;
  // Dirty when the container or any view in it is.
  bool isDirty() const override;
  bool isSelfDirty() const { return dirty_; }
  void attached(CView* parent, CFrame* frame) override;

 protected:
  // The context moved into this container's coordinates and clipped to it, for the duration.
  struct Inside {
    Inside(CDrawContext* c, const CViewContainer* container);
    ~Inside();
    CDrawContext* context;
    CPoint savedOffset;
    CRect savedClip;
    bool savedHadClip;
  };
  void drawBackground(CDrawContext* context);

  CView** views_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  CColor backgroundColor_ = kBlackCColor;
};

// What a frame needs of the editor that owns it (implemented by the VST editor base).
class CFrameEditor {
 public:
  virtual ~CFrameEditor() = default;
  // Lets the host and the window catch up while a control tracks the mouse.
  virtual void doIdleStuff() = 0;
  virtual void beginEdit(int32_t tag) = 0;
  virtual void endEdit(int32_t tag) = 0;
};

class CFrame : public CViewContainer {
 public:
  // Creates a child window of parentWindow with the size's width and height.
  CFrame(const CRect& size, void* parentWindow, CFrameEditor* editor);
  ~CFrame() override;  // deletes every view, then the window

  // How the owner lets a frame go. A click may still be under way inside the frame (a control
  // tracking the mouse, a dialog running from a button): then the frame is taken out of service
  // at once (no editor, no window, no more events) and deleted when that message is done, so the
  // views and the frame the handler returns into stay valid. Otherwise it is deleted now.
  static void release(CFrame* frame);

  HWND getSystemWindow() const { return window_; }
  bool isOpen() const { return open_; }
  CFrameEditor* getEditor() const { return editor_; }
  void enableUpdates(bool state) { updatesEnabled_ = state; }
  bool updatesEnabled() const { return updatesEnabled_; }
  // A view drawn above everything (no mouse handling of its own here); not owned.
  void setModalView(CView* view) { modalView_ = view; }
  CView* getModalView() const { return modalView_; }

  // Redraws what is dirty when anything is (the editor's idle).
  virtual void idle();
  void update(CDrawContext* context) override;
  // Draws every view into the context (through a picture aside) and clears the dirty flags.
  virtual void drawWhole(CDrawContext* context);
  // Draws the whole frame into a device context (a memory DC for pictures of the window).
  void drawToDC(HDC dc);
  void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
  // The view under the mouse gets the wheel.
  bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
  // -1: no view used the key.
  virtual int32_t onKeyDown(int32_t character, int32_t virtualKey, int32_t modifier);
  virtual int32_t onKeyUp(int32_t character, int32_t virtualKey, int32_t modifier);
  bool isTypeOf(const char* name) const override;

  void doIdleStuff();
  void beginEdit(int32_t tag);
  void endEdit(int32_t tag);

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  // Lets every dirty view redraw itself, then the modal view.
  void UpdateViews(CDrawContext* context);

 private:
  void Paint();
  int32_t ButtonsOf(UINT message, WPARAM wParam) const;

  // The window and the editor go; the views stay until the frame is deleted.
  void TakeOutOfService();

  HWND window_ = nullptr;
  CFrameEditor* editor_;
  CView* modalView_ = nullptr;
  bool open_ = false;
  bool updatesEnabled_ = true;
  int32_t eventDepth_ = 0;  // window messages being handled, nested
  bool released_ = false;
};

// ---- controls ----
class CControlListener {
 public:
  virtual ~CControlListener() = default;
  virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
  // A click with a modifier; non-zero means the listener handled it.
  virtual int32_t controlModifierClicked(CDrawContext* context, CControl* control, int32_t buttons) {
    (void)context;
    (void)control;
    (void)buttons;
    return 0;
  }
};

class CControl : public CView {
 public:
  CControl(const CRect& size, CControlListener* listener = nullptr, int32_t tag = 0,
           CBitmap* background = nullptr);

  virtual void setValue(float v) { value_ = v; }
  virtual float getValue() const { return value_; }
  void setMin(float v) { min_ = v; }
  float getMin() const { return min_; }
  void setMax(float v) { max_ = v; }
  float getMax() const { return max_; }
  // Keeps the value within min..max.
  void bounceValue();
  void setWheelInc(float v) { wheelInc_ = v; }
  float getWheelInc() const { return wheelInc_; }
  int32_t getTag() const { return tag_; }
  void setTag(int32_t tag) { tag_ = tag; }
  CControlListener* getListener() const { return listener_; }
  void setListener(CControlListener* listener) { listener_ = listener; }

  // The start and end of a user's edit, told to the editor (and from there to the host).
  void beginEdit();
  void endEdit();
  // value += distance x wheel step, kept in range; the listener hears of it, inside an edit.
  bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
  bool isTypeOf(const char* name) const override;

 protected:
  // Buttons of a mouse call (-1: from the context).
  static int32_t ResolveButtons(CDrawContext* context, int32_t buttons);
  // A modifier click offered to the listener first: true when it took it.
  bool ModifierClickTaken(CDrawContext* context, int32_t buttons);
  // 0..1 within min..max (0 when the range is empty).
  float Normalized() const;
  void NotifyListener(CDrawContext* context);
  void RunIdle();
  // Polls until every button is up, idling meanwhile; `pressed` is true while one is held, and
  // with `showPressed` the control redraws as the press starts.
  void WaitForRelease(CDrawContext* context, bool& pressed, bool showPressed);
  // Follows the mouse from `start` while the left button is held, inside one edit: the value
  // valueAt(point) gives, kept in range, becomes the control's when it differs, and the
  // listener hears of it; the frame idles between polls.
  template <class ValueAt>
  void TrackLeftButton(CDrawContext* context, const CPoint& start, ValueAt valueAt) {
    beginEdit();
    CPoint p = start;
    int32_t buttons = kLButton;
    for (;;) {
      float v = valueAt(p);
      v = !(v >= min_) ? min_ : (v > max_ ? max_ : v);
      if (v != value_) {
        value_ = v;
        setDirty();
        NotifyListener(context);
      }
      RunIdle();
      context->pollMouse(p, buttons);
      if (!(buttons & kLButton)) break;
      PauseBetweenPolls();
    }
    endEdit();
  }

  CControlListener* listener_;
  int32_t tag_;
  float value_ = 0.0f;
  float min_ = 0.0f;
  float max_ = 1.0f;
  float wheelInc_ = 0.1f;
};

// A knob shown by one of the pictures stacked vertically in its bitmap, one per control height.
class CAnimKnob : public CControl {
 public:
  CAnimKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
            const CPoint& offset = CPoint());
  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
  // Pictures in the strip (at least 1) and the one a value shows.
  int32_t getFrameCount() const;
  int32_t getFrameIndex() const;

 private:
  // The value a mouse point gives in circular mode, or `current` at the very centre.
  float ValueFromAngle(const CPoint& where, float current) const;
  CPoint offset_;
};

class CSlider : public CControl {
 public:
  // minPos, maxPos: where the handle's left (or top) edge may go, in the parent's coordinates.
  // background: the picture behind the slider, copied from `offset`.
  CSlider(const CRect& size, CControlListener* listener, int32_t tag, int32_t minPos, int32_t maxPos,
          CBitmap* handle, CBitmap* background, const CPoint& offset, int32_t style);
  ~CSlider() override;
  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
  // The handle's rectangle for the current value, in the parent's coordinates.
  CRect getHandleRect() const;
  int32_t getStyle() const { return style_; }

 private:
  bool Horizontal() const { return (style_ & kHorizontal) != 0; }
  float ValueAt(int32_t handleStart) const;
  CBitmap* handle_;
  CPoint offset_;
  int32_t minPos_, maxPos_;
  int32_t style_;
};

class CHorizontalSlider : public CSlider {
 public:
  CHorizontalSlider(const CRect& size, CControlListener* listener, int32_t tag, int32_t minPos, int32_t maxPos,
                    CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(),
                    int32_t style = kHorizontal | kLeft)
      : CSlider(size, listener, tag, minPos, maxPos, handle, background, offset, style) {}
};

class CVerticalSlider : public CSlider {
 public:
  CVerticalSlider(const CRect& size, CControlListener* listener, int32_t tag, int32_t minPos, int32_t maxPos,
                  CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(),
                  int32_t style = kVertical | kBottom)
      : CSlider(size, listener, tag, minPos, maxPos, handle, background, offset, style) {}
};

// Two states stacked: off (the value at its minimum) above, on below. A click toggles.
class COnOffButton : public CControl {
 public:
  COnOffButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
               int32_t style = 0);
  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
};

// A pop-up list of entries; the value is the chosen entry's index.
class COptionMenu : public CControl {
 public:
  static constexpr int32_t kMaxEntries = 256;
  static constexpr int32_t kEntryLength = 62;

  COptionMenu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background = nullptr,
              CBitmap* backgroundWhenClicked = nullptr, int32_t style = 0);
  ~COptionMenu() override;
  // Cut to 62 characters; the maximum follows the entry count. False when full.
  bool addEntry(const char* text);
  int32_t getNbEntries() const { return entryCount_; }
  const char* getEntry(int32_t index) const;
  int32_t getStyle() const { return style_; }
  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

 private:
  char (*entries_)[kEntryLength + 1] = nullptr;
  int32_t entryCount_ = 0;
  int32_t style_;
};

// A value shown as text or, with kNoTextStyle, only as its background picture.
class CParamDisplay : public CControl {
 public:
  CParamDisplay(const CRect& size, CBitmap* background = nullptr, int32_t style = 0);
  void setFont(int32_t fontId, int32_t size = 0, int32_t style = 0) {
    fontId_ = fontId;
    fontSize_ = size;
    fontStyle_ = style;
  }
  void setFontColor(const CColor& c) { fontColor_ = c; }
  const CColor& getFontColor() const { return fontColor_; }
  void setBackColor(const CColor& c) { backColor_ = c; }
  const CColor& getBackColor() const { return backColor_; }
  void setHoriAlign(int32_t align) { align_ = align; }
  // Where in the background picture drawing starts.
  void setBackOffset(const CPoint& offset) { backOffset_ = offset; }
  const CPoint& getBackOffset() const { return backOffset_; }
  int32_t getStyle() const { return style_; }
  void draw(CDrawContext* context) override;

 protected:
  void DrawBack(CDrawContext* context);
  void DrawText(CDrawContext* context, const char* text);
  int32_t style_;
  int32_t fontId_ = kNormalFont, fontSize_ = 10, fontStyle_ = 0;
  int32_t align_ = kCenterText;
  CColor fontColor_ = kWhiteCColor;
  CColor backColor_ = kBlackCColor;
  CPoint backOffset_;
};

class CTextLabel : public CParamDisplay {
 public:
  static constexpr int32_t kTextLength = 255;
  CTextLabel(const CRect& size, const char* text = nullptr, CBitmap* background = nullptr, int32_t style = 0);
  void setText(const char* text);
  const char* getText() const { return text_; }
  void draw(CDrawContext* context) override;

 private:
  char text_[kTextLength + 1] = {};
};

// Pages shown one at a time, chosen by their tabs. Only the current page is a child (hit and
// drawn); the others wait aside and are deleted with the tab view. The tab buttons are plain
// views, not controls: they carry no parameter.
class CTabView : public CViewContainer {
 public:
  static constexpr int32_t kMaxTabs = 16;
  enum Position : int32_t { kPositionLeft = 0, kPositionTop = 1 };

  // tabSize: the strip the tabs lie in (tab view coordinates).
  CTabView(const CRect& size, CFrame* frame, const CRect& tabSize, CBitmap* background,
           int32_t position = kPositionLeft, int32_t style = 0);
  ~CTabView() override;
  // Takes ownership of the page; the tab shows the upper half of its picture, the lower half
  // while selected. The first page added becomes the current one.
  bool addTab(CView* page, const char* name = nullptr, CBitmap* tabBitmap = nullptr);
  bool selectTab(int32_t index);
  int32_t getCurrentSelectedTab() const { return current_; }
  int32_t getNbTabs() const { return tabCount_; }
  CView* getTabPage(int32_t index) const;
  // The tab's rectangle in tab view coordinates.
  CRect getTabRect(int32_t index) const;
  bool isTypeOf(const char* name) const override;

 private:
  class CTabButton;
  CRect tabSize_;
  int32_t position_;
  CView* pages_[kMaxTabs] = {};
  CTabButton* buttons_[kMaxTabs] = {};
  int32_t tabCount_ = 0;
  int32_t current_ = -1;
};

}  // namespace vstgui
