// The window's labels, per-step pictures, drop-downs and up/down buttons.
#include <cstring>

#include "params/LogFile.h"
#include "params/MenuFaceTexts.h"
#include "platform/pixelfont/PixelGlyphs.h"
#include "pll/PlugInControls.h"
#include "rtas/QuillarventControls.h"
#include "rtas/QuillarventViews.h"

namespace qv {

namespace {

// One cache per view class, shared by all views of that class. Each pointer starts null and is
// handed to CPictureCache as it is; a view gives back to the same cache what it took from it.
CPictureCache* labelPictures = nullptr;
CPictureCache* stepPictures = nullptr;
CPictureCache* dropdownPictures = nullptr;
CPictureCache* buttonPictures = nullptr;

constexpr DxRGB kWhite{0xFFFF, 0xFFFF, 0xFFFF};

// Text settings and colours of the current port, restored at the end of a drawing.
class ScopedText {
 public:
  // The getters name the port but the setters in the destructor do not, so the port must still be
  // the current one when the scope ends.
  ScopedText() : port_(DxGetGWorld()) {
    font_ = DxGetPortTextFont(port_);
    face_ = DxGetPortTextFace(port_);
    size_ = DxGetPortTextSize(port_);
    mode_ = DxGetPortTextMode(port_);
    DxGetForeColor(&fore_);
    DxGetBackColor(&back_);
  }
  ~ScopedText() {
    DxTextFont(font_);
    DxTextFace(face_);
    DxTextSize(size_);
    DxTextMode(mode_);
    DxRGBForeColor(&fore_);
    DxRGBBackColor(&back_);
  }

 private:
  DxPort* port_;
  int16_t font_, face_, size_, mode_;
  DxRGB fore_, back_;
};

// Changes the current port and saves nothing, so callers open a ScopedText first. Size comes
// before face here: (3, 10, 0, 1) is font 3, size 10, face 0, mode 1.
void SetTextStyle(int16_t font, int16_t size, int16_t face, int16_t mode) {
  DxTextFont(font);
  DxTextSize(size);
  DxTextFace(face);
  DxTextMode(mode);
}

// A step's picture through a class's cache of capacity n: steps past it are loaded for the one
// drawing and released again, so the cache never overruns. A step the resource file has no
// picture for shows the kit's background.
void DrawStepPicture(CPlugInView& view, CPictureCache*& cache, DxPicture** pictures, int32_t n, int16_t base,
                     int32_t step) {
  const DxRect r = ToDxRect(view.GetRect());
  try {
    // Steps 0 to n - 1 stay in the view's own array until its destructor runs. With base 2500,
    // step 2 asks for picture 2502.
    if (step >= 0 && step < n) {
      // If Acquire throws, the slot stays null and the next drawing tries again.
      if (!pictures[step]) pictures[step] = CPictureCache::Acquire(cache, int16_t(base + step));
      DxDrawPicture(pictures[step], &r);
      return;
    }
    DxPicture* p = CPictureCache::Acquire(cache, int16_t(base + step));
    DxDrawPicture(p, &r);
    CPictureCache::Release(cache, p);
  } catch (const CViewKitError&) {
    view.DrawBackground();
  }
}

void ReleaseAll(CPictureCache*& cache, DxPicture** pictures, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    CPictureCache::Release(cache, pictures[i]);
    pictures[i] = nullptr;
  }
}

// Leaves the pen colour changed; a caller that needs the old one must save it, as DrawFrame does.
void Line(int h0, int v0, int h1, int v1, const DxRGB& colour) {
  DxRGBForeColor(&colour);
  DxMoveTo(int16_t(h0), int16_t(v0));
  DxLineTo(int16_t(h1), int16_t(v1));
}

}  // namespace

// ---- ControlLabel ----

CControlLabel::~CControlLabel() { ReleaseBackgrounds(); }

// Used by the destructor and before a new set is loaded. The null slots matter, because
// StateBackground tests them to choose its fallback.
void CControlLabel::ReleaseBackgrounds() {
  for (DxPicture*& p : backgrounds_) {
    CPictureCache::Release(labelPictures, p);
    p = nullptr;
  }
}

// The kit's own colour, lit while highlighted and dim while disabled.
void CControlLabel::GetTextColour(DxRGB* colour) const {
  // Disabled is tested first, so a control that is both disabled and highlighted shows as
  // disabled.
  if (!IsEnabled()) *colour = kDisabledText;
  else if (IsHighlighted()) *colour = kHighlightedText;
  else CControlEditor::GetTextColour(colour);
}
void CControlLabel::GetBackgroundColour(DxRGB* colour) const { CControlEditor::GetBackgroundColour(colour); }

// Reads pairs of a picture id and an alignment word. The word may be missing after the last id,
// and a later pair overrides an earlier one.
void CControlLabel::InitFromItemParse(CLayoutParser& parser) {
  TraceEnter("CControlLabel::InitFromItemParse", kLogDebug);
  // Codes are the alignments moved clear of the parser's -1 ("not a keyword").
  constexpr int32_t kAlignmentCode = 10;
  // The codes become 8, 9, 11 and 10; taking 10 off again gives the alignments -2, -1, 1 and 0
  // that the text drawing expects.
  parser.RegisterKeyword("left", kAlignmentCode - 2);
  parser.RegisterKeyword("right", kAlignmentCode - 1);
  parser.RegisterKeyword("center", kAlignmentCode + 1);
  parser.RegisterKeyword("default", kAlignmentCode);
  while (!parser.AtEnd()) {
    const int16_t id = int16_t(parser.ReadNumber());
    // An id of 0 keeps whatever backgrounds are already held, so an item can give an alignment
    // alone.
    if (id != 0) {
      // The old set goes back to the cache before its slots are overwritten; otherwise a second id
      // would lose those references.
      ReleaseBackgrounds();
      // This Acquire stands outside the try below: a missing normal background stops the parse,
      // while the two variants are optional.
      backgrounds_[0] = CPictureCache::Acquire(labelPictures, id);
      // The highlighted and disabled backgrounds follow it where the resource file has them.
      for (int k = 1; k < 3; ++k) {
        try {
          backgrounds_[k] = CPictureCache::Acquire(labelPictures, int16_t(id + k));
        } catch (const CViewKitError&) {
          backgrounds_[k] = nullptr;
        }
      }
    }
    if (parser.AtEnd()) break;
    // Peeking does not consume the word, hence the Skip. A word that is no alignment is passed
    // over and alignment_ keeps its value.
    const int32_t code = parser.PeekKeyword();
    parser.Skip();
    if (code >= kAlignmentCode - 2 && code <= kAlignmentCode + 1) alignment_ = int16_t(code - kAlignmentCode);
  }
  TraceExit(false, kLogMessage);
}

// Draw stores the value it showed in drawn_; a difference here means the control has moved since,
// by whatever route.
void CControlLabel::IdleCheck() {
  CPluginControl* c = GetControl();
  if (c && c->GetValue() != drawn_) Invalidate();
}

// Example: a view from 100 to 120 gives 103 to 117, which is 14 high. That is 3 over 11, so it
// moves down by 3 / 2 + 1 = 2 to 105 to 119, and the raised top makes it 103 to 119.
Rect16 CControlLabel::GetTextRect() const {
  const Rect16& v = GetRect();
  Rect16 r{int16_t(v.top + 3), int16_t(v.left + 1), int16_t(v.bottom - 3), int16_t(v.right - 3)};
  const int32_t height = r.bottom - r.top;
  if (height > 11) {
    const int16_t down = int16_t((height - 11) / 2 + 1);
    r.top = int16_t(r.top + down);
    r.bottom = int16_t(r.bottom + down);
  }
  // Only the top moves, so the rectangle gains two pixels of height and the bottom stays put.
  r.top = int16_t(r.top - 2);
  return r;
}

void CControlLabel::Draw() {
  CPluginControl* c = GetControl();
  if (!c) return DrawBackground();
  // Noted before the text is made, and the text is made from this same value, so IdleCheck
  // compares with what is really on screen.
  drawn_ = c->GetValue();
  c->GetValueString(drawn_, text_, sizeof text_);
  if (DxPicture* background = StateBackground()) {
    const DxRect r = ToDxRect(GetRect());
    DxDrawPicture(background, &r);
  } else {
    DrawBackground();
  }
  DrawValueText(text_);
}

// Picks disabled, highlighted or normal in that order of precedence. A state without its own
// picture uses the normal one; null comes back only when that is missing too, and Draw then uses
// the kit's background.
DxPicture* CControlLabel::StateBackground() const {
  const int k = !IsEnabled() ? 2 : IsHighlighted() ? 1 : 0;
  return backgrounds_[k] ? backgrounds_[k] : backgrounds_[0];
}

void CControlLabel::DrawValueText(const char* text) {
  ScopedText keep;
  DxRect r = ToDxRect(GetRect());
  // Inset and offset together move the left and top edges in by 5 and the right and bottom edges
  // by 1: a 120 x 16 label leaves 114 x 10 for text.
  DxInsetRect(&r, 3, 3);
  DxOffsetRect(&r, 2, 2);
  DxRGBBackColor(&kWhite);
  DxRGB colour;
  // An automation colour takes precedence over the enabled and highlighted colours; those are
  // asked for only when there is none.
  if (!GetAutomationColour(&colour)) GetTextColour(&colour);
  DxRGBForeColor(&colour);
  SetTextStyle(3, 10, 0, 1);
  // The full view, not the inset rectangle, is the limit for text that needs more height than the
  // inset leaves.
  const DxRect view = ToDxRect(GetRect());
  DrawTextLines(text, r, alignment_, &view);
}

// Text that has room for a full line goes to DxTextBox. Lower rectangles are handled here, with
// FitTextLine placing each line. The font must be set beforehand, because the line height is read
// from the port.
void CControlLabel::DrawTextLines(const char* text, DxRect r, int16_t alignment, const DxRect* within) {
  DxFontInfo f;
  DxGetFontInfo(&f);
  const int32_t lineHeight = f.ascent + f.descent + f.leading;
  const int32_t length = int32_t(std::strlen(text));
  if (r.bottom - r.top >= lineHeight) {
    DxTextBox(text, length, &r, alignment);
    return;
  }
  // The two extra pixels may be enough: a height of 10 with a line height of 12 now holds one full
  // line and needs no clamping.
  r.top = int16_t(r.top - 2);
  // A rectangle still lower than one line holds one line, the font's line height: it ends where a
  // line from the rectangle's top would, or at the view's bottom if that comes first, and stays
  // inside the view; so the text shows and nothing is drawn outside.
  const bool low = r.bottom - r.top < lineHeight;
  // The test on lineHeight keeps the division defined for a font that reports no height.
  const int32_t lines = low ? 1 : (lineHeight > 0 ? (r.bottom - r.top) / lineHeight : 0);
  DxRect line{r.top, r.left, int16_t(r.top + lineHeight), r.right};
  if (low && within) {
    // Example: a view from 0 to 16, r from 5 to 15 and a line height of 15. The top rises to 3,
    // the line would end at 18, is cut to 16, and its top becomes 1.
    if (line.bottom > within->bottom) line.bottom = within->bottom;
    line.top = int16_t(line.bottom - lineHeight < within->top ? within->top : line.bottom - lineHeight);
  }
  int32_t at = 0;
  for (int32_t i = 0; i < lines && at < length; ++i) {
    int32_t n = 0;
    while (at + n < length && text[at + n] != 13 && text[at + n] != 10) ++n;
    // Counting the line end keeps the next pass from stopping on it again at once.
    if (at + n < length) ++n;  // the line end belongs to the line
    // n goes in as the length of the line and comes back as the characters used up; what did not
    // fit starts the next line.
    FitTextLine(text + at, &n, line, alignment);
    at += n;
    DxOffsetRect(&line, 0, int16_t(lineHeight));
  }
}

// Shortens the line from its end until it fits, clears the space beside it and draws it. The count
// returned is at least 1, even when nothing could be drawn, so the loop in DrawTextLines always
// moves on.
void CControlLabel::FitTextLine(const char* text, int32_t* count, const DxRect& r, int16_t alignment) {
  const int32_t width = r.right - r.left;
  int32_t n = *count;
  while (n > 1 && DxTextWidth(text, 0, int16_t(n)) > width) --n;
  if (n < 1 || DxTextWidth(text, 0, int16_t(n)) > width) {
    *count = 1;
    return;
  }
  const int32_t free = width - DxTextWidth(text, 0, int16_t(n));
  // With 60 pixels of width and 41 of text, 19 are free: -1 puts all 19 on the left, 1 puts 9
  // there and 10 on the right, and other alignments start at the left edge.
  int32_t leftFree = 0;
  if (alignment == -1) leftFree = free;
  else if (alignment == 1) leftFree = free / 2;
  // Only the strips beside the text are erased; the area behind the glyphs is left as the caller
  // drew it.
  if (leftFree > 0) {
    const DxRect e{r.top, r.left, r.bottom, int16_t(r.left + leftFree)};
    DxEraseRect(&e);
  }
  if (free - leftFree > 0) {
    const DxRect e{r.top, int16_t(r.right - (free - leftFree)), r.bottom, r.right};
    DxEraseRect(&e);
  }
  DxFontInfo f;
  DxGetFontInfo(&f);
  // The pen is placed on the baseline, which lies one descent above the bottom of the line.
  DxMoveTo(int16_t(r.left + leftFree), int16_t(r.bottom - f.descent));
  DxDrawText(text, 0, int16_t(n));
  *count = n;
}

// ---- ControlPicture ----

CControlPicture::~CControlPicture() { ReleaseAll(stepPictures, pictures_, kCacheSize); }

// Expects numbers only; if there are several, the last one becomes the base id.
void CControlPicture::InitFromItemParse(CLayoutParser& parser) {
  TraceEnter("CControlPicture::InitFromItemParse", kLogDebug);
  while (!parser.AtEnd()) base_ = int16_t(parser.ReadNumber());
  TraceExit(false, kLogMessage);
}

void CControlPicture::Draw() {
  CPluginControl* c = GetControl();
  if (!c) return DrawBackground();
  // The picture depends on the step, but the value is what is remembered, so IdleCheck also
  // redraws for a value change within one step.
  drawn_ = c->GetValue();
  DrawStepPicture(*this, stepPictures, pictures_, kCacheSize, base_, GetControlStep());
}

// A click moves the control to its next step, wrapping: the picture shows the new one.
void CControlPicture::MouseDown(const EventRecord&, bool) {
  const int32_t steps = GetControlSteps();
  // The test guards the modulo against zero steps. With 3 steps, step 2 goes to 0. Nothing is
  // drawn here.
  if (steps > 0) SetControlStep((GetControlStep() + 1) % steps);
}

void CControlPicture::IdleCheck() {
  CPluginControl* c = GetControl();
  if (c && c->GetValue() != drawn_) Invalidate();
}

// ---- drop-downs ----

void ParsePopupOptions(CTextPopupControlEditor* view, CLayoutParser& parser, int16_t* basePictureId) {
  // Codes run from 200 for FontType to 209 for BasePictureID. The options may come in any order,
  // and a repeated one overrides the earlier.
  enum : int32_t { kFontType = 200, kFontSize, kFontFace, kShadow, kAlignment, kLeftInset, kRightInset, kVertical, kClicked, kBase };
  parser.RegisterKeyword("FontType", kFontType);
  parser.RegisterKeyword("FontSize", kFontSize);
  parser.RegisterKeyword("FontFace", kFontFace);
  parser.RegisterKeyword("Shadow", kShadow);
  parser.RegisterKeyword("TextAlignment", kAlignment);
  parser.RegisterKeyword("LeftInset", kLeftInset);
  parser.RegisterKeyword("RightInset", kRightInset);
  parser.RegisterKeyword("VerticalOffset", kVertical);
  parser.RegisterKeyword("ClickedOffset", kClicked);
  // A view without pictures passes null, and the word is then not registered for it.
  if (basePictureId) parser.RegisterKeyword("BasePictureID", kBase);
  while (!parser.AtEnd()) {
    switch (parser.ReadKeyword()) {
      case kFontType:
        // The font may be given by number or by name; a name goes through a Pascal string to be
        // looked up.
        if (parser.NextIsNumber()) {
          view->font = int16_t(parser.ReadNumber());
        } else {
          Str255 name;
          CopyCStringToPString(parser.ReadText().c_str(), name);
          DxGetFNum(name.bytes, &view->font);
        }
        break;
      case kFontSize: view->size = int16_t(parser.ReadNumber()); break;
      case kFontFace: view->face = int16_t(parser.ReadNumber()); break;
      case kShadow:
        // The word itself switches the shadow on; the item after it is stepped over without being
        // read.
        view->shadow = true;
        parser.Skip();
        break;
      case kAlignment: {
        const std::string a = parser.ReadText();
        // These codes are the popup editor's own and differ from those of CControlLabel, where 1
        // means centred and -1 means right.
        if (a == "centered") view->alignment = 0;
        else if (a == "flushLeft") view->alignment = 2;
        else if (a == "flushRight") view->alignment = 1;
        else throw CViewKitError{kViewKitOptionError};
        break;
      }
      case kLeftInset: view->leftInset = int16_t(parser.ReadNumber()); break;
      case kRightInset: view->rightInset = int16_t(parser.ReadNumber()); break;
      case kVertical: view->verticalOffset = int16_t(parser.ReadNumber()); break;
      case kClicked:
        // Two numbers are read, the horizontal offset first.
        view->clickedOffsetH = int16_t(parser.ReadNumber());
        view->clickedOffsetV = int16_t(parser.ReadNumber());
        break;
      case kBase:
        // Keeps the write below from going through a null pointer.
        if (!basePictureId) throw CViewKitError{kViewKitOptionError};
        *basePictureId = int16_t(parser.ReadNumber());
        break;
      default: throw CViewKitError{kViewKitOptionError};
    }
  }
}

void CDropdownEditor::InitFromItemParse(CLayoutParser& parser) {
  TraceEnter("CDropdownEditor::InitFromItemParse", kLogDebug);
  // Null because this editor draws its face as text and has no base picture.
  ParsePopupOptions(this, parser, nullptr);
  TraceExit(false, kLogMessage);
}

void CDropdownEditor::DrawFrame() {
  DxRGB previous;
  // Line sets the pen colour each time, so the caller's colour is saved here and put back at the
  // end.
  DxGetForeColor(&previous);
  const Rect16& r = GetRect();
  DxRGBForeColor(&kFaceGrey);
  const DxRect all = ToDxRect(r);
  DxPaintRect(&all);
  // The lines are drawn on pixels inside the rectangle, so the last column and row are one less
  // than right and bottom.
  const int l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
  // The order decides the corners: the white bottom and right lines come after the grey ones and
  // take the corners they share with them.
  Line(l, t, rr, t, kMidGrey);            // outer top
  Line(l, t, l, b, kMidGrey);             // outer left
  Line(l, b, rr, b, kWhite);              // outer bottom
  Line(rr, t, rr, b, kWhite);             // outer right
  Line(rr - 1, t + 1, rr - 1, b - 1, kLightGrey);  // inner right
  Line(l + 1, b - 1, rr - 1, b - 1, kLightGrey);   // inner bottom
  // The black lines come last and so take the inner top right and bottom left corners from the
  // light grey ones.
  Line(l + 1, t + 1, rr - 1, t + 1, kBlack);       // inner top
  Line(l + 1, t + 1, l + 1, b - 1, kBlack);        // inner left
  DxRGBForeColor(&previous);
}

void CDropdownEditor::Draw() {
  // Paints the whole rectangle first, which also removes the previous text. Without a discrete
  // control the empty frame remains.
  DrawFrame();
  const auto* c = dynamic_cast<const CQuillarventDiscreteControl*>(GetControl());
  if (!c) return;
  const Rect16& r = GetRect();
  const std::string text = MenuFaceText(c->GetParameterIndex(), GetControlStep(), r.right - r.left, true);
  ScopedText keep;
  DxRGB colour;
  GetTextColour(&colour);
  DxRGBForeColor(&colour);
  SetTextStyle(font, size, 0, 1);
  // Centred in the cells inside the bevel, the glyphs' tops where a face's are.
  const int32_t inner = r.right - r.left - 2 * kMenuBoxBevel;
  // Each character takes one cell of fixed width, so the text's width is its length times the cell
  // and need not be measured.
  const int32_t left = r.left + kMenuBoxBevel + (inner - int32_t(text.size()) * kMenuBoxCell) / 2;
  // The pen goes on the last row of the glyphs, hence the - 1 after adding their height.
  DxMoveTo(int16_t(left), int16_t(r.top + kMenuTextTop + qvfont::kGlyphHeight - 1));
  DxDrawText(text.data(), 0, int16_t(text.size()));
}

CPictDropdownEditor::~CPictDropdownEditor() { ReleaseAll(dropdownPictures, pictures_, kCacheSize); }

void CPictDropdownEditor::InitFromItemParse(CLayoutParser& parser) {
  TraceEnter("CPictDropdownEditor::InitFromItemParse", kLogDebug);
  ParsePopupOptions(this, parser, &base_);
  TraceExit(false, kLogMessage);
}

void CPictDropdownEditor::Draw() {
  if (!GetControl()) return DrawBackground();
  // Remembers the step rather than the value, so that IdleCheck redraws only when another picture
  // is due.
  drawnStep_ = GetControlStep();
  DrawStepPicture(*this, dropdownPictures, pictures_, kCacheSize, base_, drawnStep_);
}

void CPictDropdownEditor::IdleCheck() {
  if (GetControl() && GetControlStep() != drawnStep_) Invalidate();
}

// ---- Label ----

void CLabel::SetText(const char* text) {
  // Null is treated as empty text.
  const std::string t = text ? text : "";
  const std::string cut = t.substr(0, 255);
  // The comparison uses the shortened text; otherwise a text over 255 characters would count as
  // changed on every call.
  if (cut == text_) return;
  text_ = cut;
  Invalidate();
}

// Widens the rectangle around its middle when the text is larger than the view, so the fill and
// the text can reach beyond the view's own bounds.
void CLabel::Draw() {
  ScopedText keep;
  SetTextStyle(3, 10, 0, 1);
  DxFontInfo f;
  DxGetFontInfo(&f);
  const int32_t textWidth = DxTextWidth(text_.data(), 0, int16_t(text_.size()));
  Rect16 r = GetRect();
  const int32_t high = f.ascent + f.descent;
  if (r.bottom - r.top < high) {
    const int32_t grow = high - (r.bottom - r.top);
    r.top = int16_t(r.top - grow / 2);
    r.bottom = int16_t(r.top + high);
  }
  if (r.right - r.left < textWidth) {
    const int32_t grow = textWidth - (r.right - r.left);
    r.left = int16_t(r.left - grow / 2);
    r.right = int16_t(r.left + textWidth);
  }
  DxRGBForeColor(&background_);
  const DxRect all = ToDxRect(r);
  DxPaintRect(&all);
  // Tested after the fill, so that setting an empty text still wipes the old one.
  if (text_.empty()) return;
  DxRGBForeColor(&textColour_);
  const int32_t free = (r.right - r.left) - textWidth;
  // The line (ascent + descent) in the middle of the rectangle, its baseline a descent above the
  // line's bottom.
  const int32_t below = (r.bottom - r.top - high) / 2;
  DxMoveTo(int16_t(r.left + free / 2), int16_t(r.bottom - below - f.descent));
  DxDrawText(text_.data(), 0, int16_t(text_.size()));
}

// ---- UpDownButton ----

CUpDownButton::~CUpDownButton() {
  for (DxPicture*& p : pictures_) {
    CPictureCache::Release(buttonPictures, p);
    p = nullptr;
  }
}

// Unlike the drop-downs' options, these must come in a fixed order: BasePictureID, its number,
// Increment, its number, and nothing more.
void CUpDownButton::InitFromItemParse(CLayoutParser& parser) {
  TraceEnter("CUpDownButton::InitFromItemParse", kLogDebug);
  parser.RegisterKeyword("BasePictureID", 1);
  parser.RegisterKeyword("Increment", 2);
  if (parser.ReadKeyword() != 1) throw CViewKitError{kViewKitOptionError};
  base_ = int16_t(parser.ReadNumber());
  if (parser.ReadKeyword() != 2) throw CViewKitError{kViewKitOptionError};
  // The sign gives the direction: a negative increment makes a down button.
  increment_ = int16_t(parser.ReadNumber());
  if (!parser.AtEnd()) throw CViewKitError{kViewKitOptionError};
  // All three pictures are required, in the order PictureState numbers them: normal, highlighted,
  // disabled.
  for (int i = 0; i < 3; ++i) pictures_[i] = CPictureCache::Acquire(buttonPictures, int16_t(base_ + i));
  TraceExit(false, kLogMessage);
}

int32_t CUpDownButton::PictureState() const {
  if (!IsEnabled()) return 2;
  return IsHighlighted() ? 1 : 0;
}

void CUpDownButton::Draw() {
  CPluginControl* c = GetControl();
  if (c) drawn_ = c->GetValue();
  DxPicture* p = pictures_[PictureState()];
  if (!p) return DrawBackground();
  const DxRect r = ToDxRect(GetRect());
  DxDrawPicture(p, &r);
  DxRGB colour;
  // The frame goes on after the picture, which would otherwise cover it.
  if (GetAutomationColour(&colour)) {
    DxRGBForeColor(&colour);
    DxFrameRect(&r);
  }
}

void CUpDownButton::IdleCheck() {
  CPluginControl* c = GetControl();
  if (c && c->GetValue() != drawn_) Invalidate();
}

// The remainder keeps the sign of the sum, so a negative one is lifted by steps: step 0 with
// increment -1 and 5 steps gives -1, then 4. The 64-bit sum cannot overflow.
int32_t CUpDownButton::WrapStep(int32_t step, int32_t increment, int32_t steps) {
  if (steps < 1) return 0;
  const int64_t s = (int64_t(step) + increment) % steps;
  return int32_t(s < 0 ? s + steps : s);
}

// Steps once at the press and then repeats until the button is released; the call does not return
// before that.
void CUpDownButton::MouseDown(const EventRecord&, bool) {
  const int32_t steps = GetControlSteps();
  if (steps < 1) return;
  SetHighlight(true);
  uint32_t noted = DxTickCount();
  // The step is carried along locally and not read back from the control while the button is held.
  int32_t step = WrapStep(GetControlStep(), increment_, steps);
  SetControlStep(step);
  while (DxStillDown()) {
    // The first repeat comes once more than 30 ticks have passed. Adding 15 to the noted time, not
    // setting it to now, brings the next ones 15 ticks apart and lets a slow pass catch up.
    if (DxTickCount() > noted + 30) {
      step = WrapStep(step, increment_, steps);
      SetControlStep(step);
      noted += 15;
    }
    // Called on every turn of the loop, so that idle work goes on during the hold.
    ControlIdle();
  }
  SetHighlight(false);
}

// ---- registration ----

ViewCreator QuillarventViewCreator(const char* layoutName) {
  // Maps the class names used in layouts to functions that make a new view, which then belongs to
  // the caller. A new view class needs an entry here; the match is exact, including case.
  static const struct {
    const char* name;
    ViewCreator creator;
  } kClasses[] = {
      {"TabView", []() -> CPlugInView* { return new CQuillarventTabView; }},
      {"SliderNv", []() -> CPlugInView* { return new CSliderNv; }},
      {"UpDownButton", []() -> CPlugInView* { return new CUpDownButton; }},
      {"ControlLabel", []() -> CPlugInView* { return new CControlLabel; }},
      {"ControlPicture", []() -> CPlugInView* { return new CControlPicture; }},
      {"TextCustomPopup", []() -> CPlugInView* { return new CDropdownEditor; }},
      {"PictDropdown", []() -> CPlugInView* { return new CPictDropdownEditor; }},
      {"Label", []() -> CPlugInView* { return new CLabel; }},
  };
  for (const auto& c : kClasses)
    if (layoutName && std::strcmp(c.name, layoutName) == 0) return c.creator;
  // A null name or one not in the table ends here.
  return nullptr;
}

}  // namespace qv
