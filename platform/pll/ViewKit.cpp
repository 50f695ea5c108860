/*
 * Turns a text layout into the views of a plug-in window, draws them and passes mouse input on to
 * the process's controls. BuildWindowViews splits each line into tokens, creates the view through
 * the class registry and lets it parse its own options, so classes must be registered first. Views
 * usually just mark themselves invalid; the top view's IdleViews polls them and redraws what
 * changed in one pass. Control editors reach their control by index through the top view's
 * process. Pictures are reference counted per view class and dropped with the last view that holds
 * them.
 */
#include "pll/ViewKit.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "pll/PlugInControls.h"
#include "pll/PlugInProcess.h"

namespace {

// Null until SetValuePopupSeam is called; until then a click on a text popup does nothing.
ValuePopupSeam valuePopup = nullptr;
int16_t windowLayoutId = 1000;

// The map is a local static, so it exists by the first registration, even one made while other
// files' globals are being initialised.
std::map<std::string, ViewCreator>& Registry() {
  static std::map<std::string, ViewCreator> r;
  return r;
}

const DxRGB kKitBackground{0x3000, 0x3000, 0x3000};

// Puts the previous fore colour back, so a caller can fill in the middle of its own drawing.
void FillWith(const Rect16& r, const DxRGB& colour) {
  DxRGB previous;
  DxGetForeColor(&previous);
  DxRGBForeColor(&colour);
  const DxRect d = ToDxRect(r);
  DxPaintRect(&d);
  DxRGBForeColor(&previous);
}

// ---- the kit's own minimal views ----

// A view showing one picture given by id, drawn at its top left.
class CPictureView : public CCustomView {
 public:
  // Also runs when InitFromItemParse throws on a surplus option, so the picture acquired just
  // before that is given back. Release ignores a null picture.
  ~CPictureView() override { CPictureCache::Release(cache_, picture_); }
  void InitFromItemParse(CLayoutParser& parser) override {
    // The picture id is optional: without it picture_ stays null and Draw paints the background.
    // An id that cannot be loaded makes Acquire throw, and the layout builder leaves the view out.
    if (!parser.AtEnd()) picture_ = CPictureCache::Acquire(cache_, int16_t(parser.ReadNumber()));
    if (!parser.AtEnd()) throw CViewKitError{kViewKitOptionError};
  }
  void Draw() override {
    if (!picture_) return DrawBackground();
    const DxRect r = ToDxRect(GetRect());
    DxDrawPicture(picture_, &r);
  }

 private:
  // One slot for all views of this class. It is null while none of them holds a picture, because
  // Acquire creates the cache and Release deletes it.
  static CPictureCache* cache_;
  DxPicture* picture_ = nullptr;
};
CPictureCache* CPictureView::cache_ = nullptr;

class CStaticCustomText : public CCustomView {
 public:
  void InitFromItemParse(CLayoutParser& parser) override {
    if (!parser.AtEnd()) text_ = parser.ReadText();
    if (!parser.AtEnd()) throw CViewKitError{kViewKitOptionError};
  }
  void Draw() override {
    DrawBackground();
    DxRGB white{0xFFFF, 0xFFFF, 0xFFFF};
    DxRGB previous;
    DxGetForeColor(&previous);
    DxRGBForeColor(&white);
    DxTextFont(3);
    DxTextSize(10);
    DxTextFace(0);
    const DxRect r = ToDxRect(GetRect());
    DxTextBox(text_.data(), int32_t(text_.size()), &r, kDxTextLeft);
    DxRGBForeColor(&previous);
  }

 private:
  std::string text_;
};

// Pictures by id that one view holds (each once) from its class's cache.
class CHeldPictures {
 public:
  explicit CHeldPictures(CPictureCache*& cache) : cache_(cache) {}
  ~CHeldPictures() {
    for (auto& p : held_) CPictureCache::Release(cache_, p.second);
  }
  // Null when the resource file lacks the picture.
  DxPicture* Get(int16_t id) {
    auto it = held_.find(id);
    if (it != held_.end()) return it->second;
    DxPicture* p = nullptr;
    try {
      p = CPictureCache::Acquire(cache_, id);
    } catch (const CViewKitError&) {
      // A miss is not stored in held_, so the next Get for this id tries to load it again.
      return nullptr;
    }
    held_[id] = p;
    return p;
  }

 private:
  CPictureCache*& cache_;
  std::map<int16_t, DxPicture*> held_;
};

// A picture that is missing at draw time leaves plain background instead of stopping the redraw.
void DrawHeld(CHeldPictures& pictures, int16_t id, CPlugInView& view) {
  DxPicture* p = pictures.Get(id);
  if (!p) return view.DrawBackground();
  const DxRect r = ToDxRect(view.GetRect());
  DxDrawPicture(p, &r);
}

// The kit's dial: a picture per step (first id + step), or with a picture count the control's
// whole range spread over that many pictures (a knob strip, first id the lowest value). Dragging
// upwards raises the value, 128 pixels for the whole range (six times as far with the fine-drag
// modifier).
class CPictDialControlEditor : public CControlEditor {
 public:
  static constexpr int32_t kTravel = 128;
  static constexpr int32_t kFineFactor = 6;

  void InitFromItemParse(CLayoutParser& parser) override {
    if (!parser.AtEnd()) first_ = int16_t(parser.ReadNumber());
    if (!parser.AtEnd()) count_ = int16_t(parser.ReadNumber());
    // A count of 0 is the same as none given and selects one picture per control step.
    if (!parser.AtEnd() || count_ < 0) throw CViewKitError{kViewKitOptionError};
    // The first picture must exist: a layout naming none it has is refused like the kit's others.
    if (!pictures_.Get(first_)) throw CViewKitError{kViewKitMissingItemError};
  }
  // With a first id of 200 and a count of 101, value 0 lies at position 50 of 0 to 100 and gives
  // picture 250. A count of 1 leaves no travel, so the first picture is always used.
  int16_t PictureId() const {
    CPluginControl* c = GetControl();
    if (!c) return first_;
    if (count_ > 0) return int16_t(first_ + PositionOfValue(c->GetValue(), count_ - 1));
    return int16_t(first_ + GetControlStep());
  }
  void Draw() override {
    CPluginControl* c = GetControl();
    // Remembers the value this drawing shows; IdleCheck compares against it, so changes that come
    // from elsewhere also reach the screen.
    drawn_ = c ? c->GetValue() : 0;
    DrawHeld(pictures_, PictureId(), *this);
  }
  void IdleCheck() override {
    if (GetControl() && GetControl()->GetValue() != drawn_) Invalidate();
  }
  // Runs its own loop until the button is released. Each pass measures the distance from the
  // mouse-down point, not from the previous pass, so rounding does not add up. The modifiers are
  // those of the mouse-down event: pressing or releasing a key during the drag changes nothing.
  void MouseDown(const EventRecord& event, bool) override {
    CPluginControl* c = GetControl();
    if (!c) return;
    const int32_t travel = event.modifiers & kFineDragModifier ? kTravel * kFineFactor : kTravel;
    // The start is a position in pixels of travel. Value 0 is position 64 of 128; moving up 10
    // pixels gives 74, which is value 335544319. With fine drag the travel is 768 and the start
    // 384.
    const int32_t start = PositionOfValue(c->GetValue(), travel);
    int32_t last = c->GetValue();
    while (DxStillDown()) {
      // Touches once, on the first pass. With the secondary-click modifier the control is never
      // touched, and the release below is skipped as well.
      if (!(event.modifiers & kSecondaryClickModifier) && !IsTouched()) Touch();
      DxPoint now;
      DxGetMouse(&now);
      // Vertical coordinates grow downwards, so moving up makes the difference positive.
      // ValueOfPosition limits the result at both ends of the travel.
      const int32_t value = ValueOfPosition(start + (event.where.v - now.v), travel);
      if (value == last) {
        // The window's normal idling waits while this loop runs, so the views are polled and
        // redrawn from here. A changed value shows on a later pass, once the mouse rests at it.
        ControlIdle();
      } else {
        SetControlValue(value);
        last = value;
      }
    }
    if (IsTouched()) {
      ReleaseTouch();
      // The last value is sent once more after the release, so the control ends on what the drag
      // reached.
      SetControlValue(last);
    }
  }

 private:
  static CPictureCache* cache_;
  int16_t first_ = 0;
  int16_t count_ = 0;
  int32_t drawn_ = 0;
  CHeldPictures pictures_{cache_};
};
CPictureCache* CPictDialControlEditor::cache_ = nullptr;

// The kit's picture button. Options: a picture id, then optionally an item. Without an item it
// is an on/off button: the picture while its control is at its lowest value, picture + 1 at any
// other, and a click moves the control to its highest value or back to its lowest. With an item
// it stands for that item of its control: picture + 1 while the control is at the item, else the
// picture, and a click chooses the item.
class CPictButton : public CControlEditor {
 public:
  void InitFromItemParse(CLayoutParser& parser) override {
    if (!parser.AtEnd()) picture_ = int16_t(parser.ReadNumber());
    if (!parser.AtEnd()) item_ = parser.ReadNumber();
    // An explicit -1 is accepted and means the same as leaving the item out.
    if (!parser.AtEnd() || item_ < -1) throw CViewKitError{kViewKitOptionError};
    // Only the "off" picture is required. If picture + 1 is missing, DrawHeld paints the
    // background while the button is on.
    if (!pictures_.Get(picture_)) throw CViewKitError{kViewKitMissingItemError};
  }
  bool IsOn() const {
    // Without a control GetControlStep gives 0, so a button for item 0 then shows as on.
    if (item_ >= 0) return GetControlStep() == item_;
    CPluginControl* c = GetControl();
    return c && c->GetValue() != INT32_MIN;
  }
  void Draw() override {
    CPluginControl* c = GetControl();
    drawn_ = c ? c->GetValue() : 0;
    DrawHeld(pictures_, int16_t(picture_ + (IsOn() ? 1 : 0)), *this);
  }
  void IdleCheck() override {
    if (GetControl() && GetControl()->GetValue() != drawn_) Invalidate();
  }
  void MouseDown(const EventRecord&, bool) override {
    // No control, or one without steps, makes the click do nothing. So does an item outside the
    // range: item 3 of a control with 3 steps (0 to 2) is ignored.
    const int32_t steps = GetControlSteps();
    if (steps < 1) return;
    if (item_ < 0) SetControlValue(IsOn() ? INT32_MIN : INT32_MAX);
    else if (item_ < steps) SetControlStep(item_);
  }

 private:
  static CPictureCache* cache_;
  int16_t picture_ = 0;
  int32_t item_ = -1;
  int32_t drawn_ = 0;
  CHeldPictures pictures_{cache_};
};
CPictureCache* CPictButton::cache_ = nullptr;

}  // namespace

// ---- tokens ----

CLayoutParser::CLayoutParser(std::vector<LayoutToken> tokens) : tokens_(std::move(tokens)) {
  RegisterKeyword("reverse", kKitKeywordReverse);
}

// Splits at blanks into quoted texts, whole numbers and words. For example, Picture "my id" -5 12a
// gives a word, a text, the number -5 and the word 12a. A quote counts only at the start of a
// token; inside a word it is an ordinary character.
std::vector<LayoutToken> CLayoutParser::Tokenize(const std::string& line) {
  std::vector<LayoutToken> out;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c == '"') {
      const size_t end = line.find('"', i + 1);
      // A missing closing quote takes the rest of the line. The index then moves past the end,
      // which the loop condition allows for.
      const size_t stop = end == std::string::npos ? line.size() : end;
      out.push_back(LayoutToken{LayoutToken::kText, line.substr(i + 1, stop - i - 1), 0});
      i = stop + 1;
      continue;
    }
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r' && line[j] != '\n') ++j;
    const std::string word = line.substr(i, j - i);
    char* end = nullptr;
    const long n = std::strtol(word.c_str(), &end, 10);
    // The whole word must be consumed for it to be a number. A lone "-" therefore stays a word,
    // which BuildWindowViews reads as "no panel".
    if (end && *end == 0 && !word.empty() && (std::isdigit(uint8_t(word[0])) || word.size() > 1))
      out.push_back(LayoutToken{LayoutToken::kNumber, std::string(), int32_t(n)});
    else
      out.push_back(LayoutToken{LayoutToken::kWord, word, 0});
    i = j;
  }
  return out;
}

void CLayoutParser::RegisterKeyword(const char* word, int32_t code) {
  Keyword k;
  CopyCStringToPString(word, k.word);
  k.code = code;
  keywords_.push_back(k);
}

// Looks without consuming, and matches quoted texts as well as words. -1 means no keyword, so
// registered codes must not be negative. If a word is registered twice, the first entry wins.
int32_t CLayoutParser::PeekKeyword() const {
  if (AtEnd() || tokens_[next_].kind == LayoutToken::kNumber) return -1;
  Str255 word;
  CopyCStringToPString(tokens_[next_].text.c_str(), word);
  for (const Keyword& k : keywords_)
    if (DxCompareString(k.word.bytes, word.bytes) == 0) return k.code;
  return -1;
}

int32_t CLayoutParser::ReadNumber() {
  if (!NextIsNumber()) throw CViewKitError{kViewKitOptionError};
  return tokens_[next_++].number;
}

std::string CLayoutParser::ReadText() {
  if (AtEnd() || tokens_[next_].kind == LayoutToken::kNumber) throw CViewKitError{kViewKitOptionError};
  return tokens_[next_++].text;
}

int32_t CLayoutParser::ReadKeyword() {
  const int32_t code = PeekKeyword();
  if (code < 0) throw CViewKitError{kViewKitOptionError};
  ++next_;
  return code;
}

void CLayoutParser::Skip() {
  if (AtEnd()) throw CViewKitError{kViewKitOptionError};
  ++next_;
}

// ---- picture cache ----

DxPicture* CPictureCache::Acquire(CPictureCache*& slot, int16_t id) {
  if (slot)
    for (Entry& e : slot->entries_)
      if (e.picture->id == id) {
        ++e.count;
        return e.picture;
      }
  DxPicture* p = DxGetPicture(id);
  if (!p) throw CViewKitError{kViewKitMissingItemError};
  DxHoldPicture(p);
  // The cache is created only after the picture was found, so a failed call does not leave an
  // empty cache in the slot.
  if (!slot) slot = new CPictureCache;
  slot->entries_.push_back(Entry{p, 1});
  return p;
}

void CPictureCache::Release(CPictureCache*& slot, DxPicture* picture) {
  if (!slot || !picture) return;
  for (size_t i = 0; i < slot->entries_.size(); ++i) {
    Entry& e = slot->entries_[i];
    if (e.picture != picture) continue;
    if (--e.count == 0) {
      DxKillPicture(e.picture);
      // The erase shifts the entries and ends the use of e, so the loop must be left straight
      // after it.
      slot->entries_.erase(slot->entries_.begin() + long(i));
    }
    break;
  }
  // The slot is reset along with the delete, so the next Acquire starts a new cache instead of
  // using a dangling pointer.
  if (slot->entries_.empty()) {
    delete slot;
    slot = nullptr;
  }
}

// ---- views ----

CPlugInView::CPlugInView() = default;
CPlugInView::~CPlugInView() = default;

// Draws at once, unlike SetEnabled, which waits for the next RedrawInvalid.
void CPlugInView::SetHighlight(bool on) {
  if (on == highlighted_) return;
  highlighted_ = on;
  Redraw();
}

void CPlugInView::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  Invalidate();
}

bool CPlugInView::IsVisible() const {
  // A view without a panel, or whose panel id finds no multi-panel view, counts as visible. The
  // panel's own visibility is asked too, so panels can be nested.
  if (!panelId_ || !top_) return true;
  // The panel is found once: views stay in their window until it closes.
  if (!panel_) panel_ = dynamic_cast<CMultiPanelView*>(top_->FindById(panelId_));
  return !panel_ || (panel_->IsVisible() && panel_->GetShownPage() == page_);
}

CEffectProcess* CPlugInView::GetProcess() const { return top_ ? top_->GetDialogProcess() : nullptr; }

void CPlugInView::Redraw() {
  // The flag is cleared even when nothing can be drawn. A view on a hidden page loses its mark
  // here, which is why ShowPage invalidates the panel's views again.
  dirty_ = false;
  if (!port_ || !IsVisible()) return;
  // Drawing goes to the current port, so the view's port is set for the call and the caller's is
  // put back afterwards.
  DxPort* previous = DxGetGWorld();
  DxSetGWorld(port_);
  Draw();
  DxSetGWorld(previous);
}

void CPlugInView::Draw() { DrawBackground(); }
void CPlugInView::MouseDown(const EventRecord&, bool) {}

void CPlugInView::MoveResize(const Rect16& r) {
  rect_ = r;
  SizeChanged();
  Invalidate();
}

// The base view takes no options, so any leftover token is an error. A class with options must
// override this.
void CPlugInView::InitFromItemParse(CLayoutParser& parser) {
  if (!parser.AtEnd()) throw CViewKitError{kViewKitOptionError};
}

void CPlugInView::DrawBackground() { FillWith(rect_, kKitBackground); }

// ---- control editors ----

CPluginControl* CControlEditor::GetControl() const {
  CEffectProcess* p = GetProcess();
  return p ? p->GetControl(controlIndex_) : nullptr;
}

int32_t CControlEditor::GetControlSteps() const {
  CPluginControl* c = GetControl();
  return c ? c->GetNumSteps() : 0;
}

int32_t CControlEditor::GetControlStep() const {
  CPluginControl* c = GetControl();
  if (!c || c->GetNumSteps() < 1) return 0;
  // Steps count from 0, so a control with 3 steps gives 0, 1 or 2.
  return DiscreteStepFromValue(c->GetValue(), 0, c->GetNumSteps() - 1);
}

void CControlEditor::SetControlValue(int32_t value) {
  CEffectProcess* p = GetProcess();
  if (p && GetControl()) p->SetControlValue(controlIndex_, value);
}

void CControlEditor::SetControlStep(int32_t step) {
  const int32_t steps = GetControlSteps();
  if (steps < 1) return;
  SetControlValue(DiscreteValueFromStep(step, 0, steps - 1));
}

void CControlEditor::ControlIdle() {
  if (GetTopView()) GetTopView()->IdleViews();
}

// The flag is set only when there is a control to touch, so IsTouched tells callers whether a
// release is due.
void CControlEditor::Touch() {
  CEffectProcess* p = GetProcess();
  if (!p || !GetControl()) return;
  touched_ = true;
  p->TouchControl(controlIndex_);
}

void CControlEditor::ReleaseTouch() {
  CEffectProcess* p = GetProcess();
  // Cleared even if the process or control is gone, so the editor does not stay touched.
  touched_ = false;
  if (p && GetControl()) p->ReleaseControl(controlIndex_);
}

void CControlEditor::GetTextColour(DxRGB* colour) const { *colour = DxRGB{0xFFFF, 0xFFFF, 0xFFFF}; }
void CControlEditor::GetBackgroundColour(DxRGB* colour) const { *colour = kKitBackground; }

// Maps the full 32-bit range onto 0 to travel, rounded to the nearest position: with travel 128,
// INT32_MIN gives 0, 0 gives 64 and INT32_MAX gives 128. The sum is done in double because the
// range of 4294967295 does not fit an int32_t.
int32_t CControlEditor::PositionOfValue(int32_t value, int32_t travel) {
  if (travel <= 0) return 0;
  return int32_t(std::floor(0.0 + double(travel) * (double(value) + 2147483648.0) / 4294967295.0 + 0.5));
}

int32_t CControlEditor::ValueOfPosition(int32_t position, int32_t travel) {
  if (travel <= 0) return INT32_MIN;  // no travel: the knob fills its view
  // Limiting the position keeps the result within int32_t: 0 gives exactly INT32_MIN and the full
  // travel exactly INT32_MAX.
  const double p = position < 0 ? 0.0 : position > travel ? double(travel) : double(position);
  return int32_t(p / double(travel) * 4294967295.0 - 2147483648.0);
}

// ---- text popup ----

void CTextPopupControlEditor::DrawFrame() {
  DxRGB back;
  GetBackgroundColour(&back);
  FillWith(GetRect(), back);
}

// The frame is painted even without a control; only the text is left out then. The insets narrow
// the text rectangle, not the frame.
void CTextPopupControlEditor::Draw() {
  DrawFrame();
  CPluginControl* c = GetControl();
  if (!c) return;
  char text[64];
  c->GetValueString(c->GetValue(), text, sizeof text);
  DxRGB colour, previous;
  GetTextColour(&colour);
  DxGetForeColor(&previous);
  DxRGBForeColor(&colour);
  DxTextFont(font);
  DxTextSize(size);
  DxTextFace(face);
  DxRect r = ToDxRect(GetTextRect());
  r.left = int16_t(r.left + leftInset);
  r.right = int16_t(r.right - rightInset);
  r.top = int16_t(r.top + verticalOffset);
  DxTextBox(text, int32_t(std::strlen(text)), &r, alignment == 2 ? kDxTextLeft : alignment == 1 ? kDxTextRight : kDxTextCenter);
  DxRGBForeColor(&previous);
}

void CTextPopupControlEditor::MouseDown(const EventRecord&, bool) {
  const int32_t steps = GetControlSteps();
  if (!valuePopup || steps < 1) return;
  const int32_t chosen = valuePopup(this, steps, GetControlStep());
  // An answer outside 0 to steps - 1, such as a negative one, leaves the control unchanged.
  if (chosen >= 0 && chosen < steps) SetControlStep(chosen);
}

void SetValuePopupSeam(ValuePopupSeam seam) { valuePopup = seam; }

// ---- lists ----

void CItemListView::AddView(CPlugInView* view) {
  view->SetTopView(GetTopView());
  views_.emplace_back(view);
}

CPlugInView* CItemListView::ViewAt(Point16 where) const {
  const DxPoint pt{where.v, where.h};
  // Searched from the end because later views are drawn over earlier ones, so the topmost view
  // under the mouse is found first.
  for (size_t i = views_.size(); i-- > 0;) {
    CPlugInView* v = views_[i].get();
    if (dynamic_cast<CMultiPanelView*>(v)) continue;  // a panel is a frame, not a target
    const DxRect r = ToDxRect(v->GetRect());
    if (v->IsVisible() && DxPtInRect(pt, &r)) return v;
  }
  return nullptr;
}

CControlEditor* CItemListView::OwnerEditorOf(CPlugInView* view) const { return view ? view->AsControlEditor() : nullptr; }

CPlugInView* CItemListView::FindById(uint32_t id) const {
  // Id 0 means "no id", so it must not match views that were never given one.
  if (id == 0) return nullptr;
  for (const auto& v : views_)
    if (v->GetId() == id) return v.get();
  return nullptr;
}

void CItemListView::AttachToPort(DxPort* port) {
  CCustomView::AttachToPort(port);
  for (auto& v : views_) v->AttachToPort(port);
}

void CItemListView::DetachFromPort() {
  for (auto& v : views_) v->DetachFromPort();
  CCustomView::DetachFromPort();
}

// ---- the top view ----

void CDialogView::Draw() {
  DrawBackground();
  // Views are drawn in list order over the fresh background; Redraw skips the hidden ones and
  // clears each one's flag.
  for (size_t i = 0; i < GetViewCount(); ++i) GetView(i)->Redraw();
}

void CDialogView::IdleViews() {
  for (size_t i = 0; i < GetViewCount(); ++i) {
    // All views are polled before any drawing, so the changes found in one round appear together.
    GetView(i)->IdleCheck();
    GetView(i)->UpdateCheck();
  }
  RedrawInvalid();
}

void CDialogView::RedrawInvalid() {
  if (!GetPort()) return;
  bool any = IsInvalid();
  // An invalid view on a hidden page is no reason to redraw by itself.
  for (size_t i = 0; i < GetViewCount() && !any; ++i) any = GetView(i)->IsInvalid() && GetView(i)->IsVisible();
  if (!any) return;
  NotifyBeforeRedraw();
  if (IsInvalid()) {
    // Redrawing the top view paints over everything and draws each view again, so the loop below
    // is needed only when the top view itself is still valid.
    Redraw();
  } else {
    for (size_t i = 0; i < GetViewCount(); ++i)
      if (GetView(i)->IsInvalid()) GetView(i)->Redraw();
  }
  // Presented once, after all views are drawn.
  DxPresentPort(GetPort());
}

// ---- multi-panel ----

void CMultiPanelView::ShowPage(int16_t page) {
  shown_ = page;
  Invalidate();
  CDialogView* top = GetTopView();
  if (!top) return;
  // The views of every page are marked, not just those of the new one; the hidden ones are skipped
  // when drawing.
  for (size_t i = 0; i < top->GetViewCount(); ++i)
    if (top->GetView(i)->GetPanelId() == GetId()) top->GetView(i)->Invalidate();
}

void CMultiPanelView::InitFromItemParse(CLayoutParser& parser) {
  if (!parser.AtEnd()) shown_ = int16_t(parser.ReadNumber());
  if (!parser.AtEnd()) throw CViewKitError{kViewKitOptionError};
}

// ---- registration and building ----

void RegisterViewClass(const char* layoutName, ViewCreator creator) {
  // Registering a name again replaces its creator. A null name or creator is ignored.
  if (layoutName && creator) Registry()[layoutName] = creator;
}

// Makes one of the kit's own classes available to layouts under its fixed name. Returns false,
// registering nothing, when the kit has no such class.
bool RegisterLibraryViewClass(const char* layoutName) {
  static const struct {
    const char* name;
    ViewCreator creator;
  } kLibrary[] = {
      {"BackgroundPictView", []() -> CPlugInView* { return new CPictureView; }},
      {"Picture", []() -> CPlugInView* { return new CPictureView; }},
      {"MultiPanelView", []() -> CPlugInView* { return new CMultiPanelView; }},
      {"PictDialControlEditor", []() -> CPlugInView* { return new CPictDialControlEditor; }},
      {"StaticCustomText", []() -> CPlugInView* { return new CStaticCustomText; }},
      {"PictButton", []() -> CPlugInView* { return new CPictButton; }},
  };
  for (const auto& l : kLibrary)
    if (layoutName && std::strcmp(l.name, layoutName) == 0) {
      RegisterViewClass(layoutName, l.creator);
      return true;
    }
  return false;
}

ViewCreator FindViewClass(const char* layoutName) {
  auto it = Registry().find(layoutName ? layoutName : "");
  return it == Registry().end() ? nullptr : it->second;
}

// Packs the first four characters, the first one highest, and fills up with spaces: "ab" gives
// 0x61622020. Longer texts that share their first four characters get the same id.
uint32_t ViewIdFromText(const std::string& text) {
  uint32_t id = 0;
  for (size_t i = 0; i < 4; ++i) id = id << 8 | uint8_t(i < text.size() ? text[i] : ' ');
  return id;
}

// A view line holds class, id, top, left, bottom, right, control index, panel, page and then the
// class's options. Lines that do not fit this form or name an unregistered class are skipped, and
// the rest of the window is still built. The result is the window size, 320 wide and 200 high
// unless a window line changes it.
Point16 BuildWindowViews(CDialogView* top, const std::string& layout) {
  Point16 size{200, 320};
  std::istringstream lines(layout);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<LayoutToken> t = CLayoutParser::Tokenize(line);
    if (t.empty() || (t[0].kind == LayoutToken::kWord && t[0].text[0] == '#')) continue;
    if (t[0].kind == LayoutToken::kWord && t[0].text == "window") {
      if (t.size() >= 3 && t[1].kind == LayoutToken::kNumber && t[2].kind == LayoutToken::kNumber)
        size = Point16{int16_t(t[2].number), int16_t(t[1].number)};
      continue;
    }
    if (t.size() < 9 || t[0].kind != LayoutToken::kWord) continue;
    ViewCreator create = FindViewClass(t[0].text.c_str());
    if (!create) continue;
    // Id and panel may be words or quoted texts but not numbers; the other fields must be numbers.
    bool fields = t[1].kind != LayoutToken::kNumber && t[7].kind != LayoutToken::kNumber;
    for (int i = 2; i <= 6; ++i) fields = fields && t[size_t(i)].kind == LayoutToken::kNumber;
    fields = fields && t[8].kind == LayoutToken::kNumber;
    if (!fields) continue;
    std::unique_ptr<CPlugInView> view(create());
    if (!view) continue;
    view->SetId(ViewIdFromText(t[1].text));
    view->SetRect(Rect16{int16_t(t[2].number), int16_t(t[3].number), int16_t(t[4].number), int16_t(t[5].number)});
    if (CControlEditor* e = view->AsControlEditor()) e->SetControlIndex(t[6].number);
    if (t[7].text != "-") view->SetPanel(ViewIdFromText(t[7].text), int16_t(t[8].number));
    // Set before the options are parsed, like the fields above, so that InitFromItemParse can
    // already use them.
    view->SetTopView(top);
    CLayoutParser parser(std::vector<LayoutToken>(t.begin() + 9, t.end()));
    try {
      view->InitFromItemParse(parser);
    } catch (const CViewKitError&) {
      continue;  // the view whose options failed is left out
    }
    // Ownership passes to the list only here; on the earlier exits the unique_ptr deletes the
    // view.
    top->AddView(view.release());
  }
  return size;
}

void SetWindowLayoutId(int16_t id) { windowLayoutId = id; }
int16_t GetWindowLayoutId() { return windowLayoutId; }
