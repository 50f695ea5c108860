// The view kit of our plug-in library: the views of a plug-in's window, built from the layout
// text in the module's resource file.
//
// Window life: the host opens a window -> the library makes a port (DigiExt) -> the process's
// CreatePlugInView gives the top view (a CDialogView) -> each layout line makes a view through the
// class registered under its layout name, which then parses its own options (InitFromItemParse)
// -> SetViewPort(port) attaches every view, runs their completion step and draws the window.
// Each idle runs the views' idle checks and redraws the views marked invalid. Closing calls
// SetViewPort(null), which detaches them; the library then deletes the views and the port.
//
// Layout text (ours): a line "window <width> <height>", then one line per view:
//   <Class> <id> <top> <left> <bottom> <right> <control> <panel id or -> <page> <options...>
// Tokens are numbers, quoted texts and bare words (keywords); '#' starts a comment line. A view
// that sits on a page of a multi-panel view shows only while that page does.
//
// Errors: option and missing-item errors are thrown as CViewKitError; the window leaves out the
// view whose options failed. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "digiext/DigiExtApi.h"
#include "pll/PlugInTypes.h"

class CEffectProcess;
class CPluginControl;
class CDialogView;
class CControlEditor;
class CMultiPanelView;

enum : int32_t { kViewKitOptionError = -20010, kViewKitMissingItemError = -20011 };
struct CViewKitError {
  int32_t code;
};

// The kit's own keyword codes.
enum : int32_t { kKitKeywordReverse = 6 };

inline Rect16 ToRect16(const DxRect& r) { return Rect16{r.top, r.left, r.bottom, r.right}; }
inline DxRect ToDxRect(const Rect16& r) { return DxRect{r.top, r.left, r.bottom, r.right}; }
inline bool operator==(const Rect16& a, const Rect16& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
inline bool operator!=(const Rect16& a, const Rect16& b) { return !(a == b); }

struct LayoutToken {
  enum Kind { kNumber, kText, kWord } kind;
  std::string text;  // kText and kWord
  int32_t number;    // kNumber
};

// The options of one layout line, with the keywords the parsing class registered.
class CLayoutParser {
 public:
  explicit CLayoutParser(std::vector<LayoutToken> tokens);
  // Splits a line; a quote left open runs to the line's end.
  static std::vector<LayoutToken> Tokenize(const std::string& line);

  void RegisterKeyword(const char* word, int32_t code);
  bool AtEnd() const { return next_ >= tokens_.size(); }
  bool NextIsNumber() const { return !AtEnd() && tokens_[next_].kind == LayoutToken::kNumber; }
  // The next token as a registered keyword's code (host string comparison), else -1; not consumed.
  int32_t PeekKeyword() const;
  // Each throws the option error when the next token is not of its kind (or there is none).
  int32_t ReadNumber();
  std::string ReadText();  // a quoted text or a bare word
  int32_t ReadKeyword();   // a registered keyword's code
  void Skip();

 private:
  std::vector<LayoutToken> tokens_;
  size_t next_ = 0;
  struct Keyword {
    Str255 word;
    int32_t code;
  };
  std::vector<Keyword> keywords_;
};

// Pictures by id, shared and counted. A class keeps one cache for all its instances: Acquire
// through a slot creates the cache, the last Release deletes it.
class CPictureCache {
 public:
  // The picture of that id (loaded once, counted); throws the missing-item error.
  static DxPicture* Acquire(CPictureCache*& slot, int16_t id);
  // Nothing for null; the cache goes with its last picture.
  static void Release(CPictureCache*& slot, DxPicture* picture);
  int32_t Size() const { return int32_t(entries_.size()); }

 private:
  struct Entry {
    DxPicture* picture;
    int32_t count;
  };
  std::vector<Entry> entries_;
};

class CPlugInView {
 public:
  CPlugInView();
  virtual ~CPlugInView();
  CPlugInView(const CPlugInView&) = delete;
  CPlugInView& operator=(const CPlugInView&) = delete;

  const Rect16& GetRect() const { return rect_; }
  void SetRect(const Rect16& r) { rect_ = r; }
  uint32_t GetId() const { return id_; }
  void SetId(uint32_t id) { id_ = id; }
  // The kit's kind: 0 for a control editor that may be hovered while pressed, 1 otherwise.
  int16_t GetKind() const { return kind_; }
  void SetKind(int16_t kind) { kind_ = kind; }
  bool IsHighlighted() const { return highlighted_; }
  // Redraws the view when the state changes.
  void SetHighlight(bool on);
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool on);
  // Shown: not on a multi-panel page, or on the page its panel shows.
  bool IsVisible() const;
  void SetPanel(uint32_t panelId, int16_t page) {
    panelId_ = panelId;
    page_ = page;
    panel_ = nullptr;
  }
  uint32_t GetPanelId() const { return panelId_; }
  int16_t GetPage() const { return page_; }

  CDialogView* GetTopView() const { return top_; }
  void SetTopView(CDialogView* top) { top_ = top; }
  CEffectProcess* GetProcess() const;
  DxPort* GetPort() const { return port_; }
  virtual CControlEditor* AsControlEditor() { return nullptr; }

  // Marks the view for the next redraw.
  void Invalidate() { dirty_ = true; }
  bool IsInvalid() const { return dirty_; }
  // Draws now (when attached and shown) and clears the mark.
  void Redraw();

  // ---- overridable ----
  virtual void Draw();
  // where in window coordinates; drag: the kit tracks the mouse while the button is down.
  virtual void MouseDown(const EventRecord& event, bool drag);
  virtual void MoveResize(const Rect16& r);
  virtual void SizeChanged() {}
  virtual void IdleCheck() {}
  virtual void UpdateCheck() {}
  virtual void AttachToPort(DxPort* port) { port_ = port; }
  virtual void DetachFromPort() { port_ = nullptr; }
  // Once every view of the window exists.
  virtual void Complete() {}
  // The options after the kit's fields; the kit's own views read theirs, others accept none.
  virtual void InitFromItemParse(CLayoutParser& parser);
  // The kit's background under the view.
  void DrawBackground();

 private:
  Rect16 rect_{0, 0, 0, 0};
  uint32_t id_ = 0;
  int16_t kind_ = 1;
  bool highlighted_ = false;
  bool enabled_ = true;
  bool dirty_ = true;
  uint32_t panelId_ = 0;
  int16_t page_ = 0;
  mutable CMultiPanelView* panel_ = nullptr;
  CDialogView* top_ = nullptr;
  DxPort* port_ = nullptr;
};

class CCustomView : public CPlugInView {};

// A view bound to one control of the process (1-based index; 0 = none).
class CControlEditor : public CCustomView {
 public:
  CControlEditor() { SetKind(0); }
  CControlEditor* AsControlEditor() override { return this; }
  int32_t GetControlIndex() const { return controlIndex_; }
  void SetControlIndex(int32_t index) { controlIndex_ = index; }
  CPluginControl* GetControl() const;
  // The control's step over its number of steps (0 without a control).
  int32_t GetControlStep() const;
  int32_t GetControlSteps() const;
  // Through the process's value setter (views, algorithm and host follow).
  void SetControlValue(int32_t value);
  void SetControlStep(int32_t step);
  // The control's idle call while the mouse tracks: redraws what changed.
  void ControlIdle();
  // Touch marks for the host.
  void Touch();
  void ReleaseTouch();
  bool IsTouched() const { return touched_; }
  // The colour of the control's automation state; false when it shows none (our host has no
  // automation states).
  virtual bool GetAutomationColour(DxRGB*) const { return false; }
  virtual void GetTextColour(DxRGB* colour) const;
  virtual void GetBackgroundColour(DxRGB* colour) const;
  virtual Rect16 GetTextRect() const { return GetRect(); }

  // The kit's position of a control value over 0..travel, and the value of a position.
  static int32_t PositionOfValue(int32_t value, int32_t travel);
  static int32_t ValueOfPosition(int32_t position, int32_t travel);

 private:
  int32_t controlIndex_ = 0;
  bool touched_ = false;
};

// The kit's text popup: the value text in a frame; a click opens the value popup.
class CTextPopupControlEditor : public CControlEditor {
 public:
  void Draw() override;
  void MouseDown(const EventRecord& event, bool drag) override;
  virtual void DrawFrame();

  int16_t font = 3, size = 10, face = 0, alignment = 0;
  int16_t leftInset = 0, rightInset = 0, verticalOffset = 0, clickedOffsetH = 0, clickedOffsetV = 0;
  bool shadow = false;
};

// The value popup: offered the control's step count and current step, answers the chosen step
// or -1. The default chooses nothing; a host shell installs a menu.
using ValuePopupSeam = int32_t (*)(CTextPopupControlEditor* view, int32_t steps, int32_t current);
void SetValuePopupSeam(ValuePopupSeam seam);

class CItemListView : public CCustomView {
 public:
  // Takes ownership; the view joins this list's top view.
  void AddView(CPlugInView* view);
  size_t GetViewCount() const { return views_.size(); }
  CPlugInView* GetView(size_t i) const { return views_[i].get(); }
  // The last-added shown view whose rectangle holds the point (window coordinates).
  CPlugInView* ViewAt(Point16 where) const;
  // The control editor a view belongs to: the view itself, or none.
  CControlEditor* OwnerEditorOf(CPlugInView* view) const;
  CPlugInView* FindById(uint32_t id) const;

  void AttachToPort(DxPort* port) override;
  void DetachFromPort() override;

 private:
  std::vector<std::unique_ptr<CPlugInView>> views_;
};

class CDialogView : public CItemListView {
 public:
  explicit CDialogView(CEffectProcess* process = nullptr) : process_(process) { SetTopView(this); }
  CEffectProcess* GetDialogProcess() const { return process_; }
  // Called before invalid views redraw.
  virtual void NotifyBeforeRedraw() {}
  void Draw() override;
  // Idle checks of every view, then the invalid shown views redraw; the port is presented.
  void IdleViews();
  void RedrawInvalid();

 private:
  CEffectProcess* process_;
};

// "MultiPanelView": pages of views; the views of the shown page are visible.
class CMultiPanelView : public CCustomView {
 public:
  int16_t GetShownPage() const { return shown_; }
  // Marks the panel and every view of it for redraw.
  void ShowPage(int16_t page);
  void Draw() override { DrawBackground(); }
  void InitFromItemParse(CLayoutParser& parser) override;

 private:
  int16_t shown_ = 0;
};

// ---- registration and window building ----
using ViewCreator = CPlugInView* (*)();
// A program's class under its layout name (a later registration replaces an earlier one).
void RegisterViewClass(const char* layoutName, ViewCreator creator);
// The kit's own classes by layout name; false for a name the kit does not make. Their options:
// "BackgroundPictView" and "Picture": a picture id; "MultiPanelView": the page shown first;
// "StaticCustomText": a text; "PictDialControlEditor": a first picture id and optionally a
// picture count (a dial: without a count picture first + step, with one the control's range
// spread over the pictures, as a knob strip; dragged up and down); "PictButton": a picture id and
// optionally an item (an on/off button: picture + 1 while the control is above its lowest value,
// a click to its highest or back; or a button for that item: picture + 1 while the control is
// at it, a click chooses it).
bool RegisterLibraryViewClass(const char* layoutName);
// The creator for a layout name, or null.
ViewCreator FindViewClass(const char* layoutName);

// Builds the views of a layout text into top (a line naming an unknown class or failing its
// options is left out). Returns the window's size from the "window" line (320 x 200 without).
Point16 BuildWindowViews(CDialogView* top, const std::string& layout);

// The layout resource the library opens windows with (1000 unless set).
void SetWindowLayoutId(int16_t id);
int16_t GetWindowLayoutId();

// A 4-character id from its text ("TAB1" -> 'TAB1'); shorter texts are padded with blanks.
uint32_t ViewIdFromText(const std::string& text);
