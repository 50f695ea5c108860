// The option menu, the parameter display and the text label.
#include <cstdio>
#include <cstring>

#include "platform/vstgui/VstGui.h"

namespace vstgui {

// ---- COptionMenu ----

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                         CBitmap*, int32_t style)
    : CControl(size, listener, tag, background), style_(style) {
  // The value is an entry's index, so the range stays at 0 until addEntry raises it.
  max_ = 0.0f;
}

COptionMenu::~COptionMenu() { delete[] entries_; }

bool COptionMenu::addEntry(const char* text) {
  if (entryCount_ >= kMaxEntries) return false;
  // One block holds room for kMaxEntries texts, allocated when the first entry arrives and freed
  // by the destructor.
  if (!entries_) entries_ = new char[kMaxEntries][kEntryLength + 1];
  char* e = entries_[entryCount_];
  int32_t n = 0;
  // Longer texts are cut to kEntryLength characters and a null text becomes an empty entry; the
  // row's extra byte takes the terminator.
  while (text && text[n] && n < kEntryLength) {
    e[n] = text[n];
    ++n;
  }
  e[n] = 0;
  ++entryCount_;
  // Three entries give a maximum of 2, the last valid index.
  max_ = float(entryCount_ - 1);
  return true;
}

const char* COptionMenu::getEntry(int32_t index) const {
  return index >= 0 && index < entryCount_ ? entries_[index] : nullptr;
}

void COptionMenu::draw(CDrawContext* context) {
  if (background_) {
    if (transparent_) background_->drawTransparent(context, size_);
    else background_->draw(context, size_);
  }
  if (!(style_ & kNoTextStyle)) {
    // Adding 0.5 rounds to the nearest index: 1.9999 becomes 2, where a plain cast would give 1.
    // An index without an entry yields null, and no text is drawn.
    const char* text = getEntry(int32_t(value_ + 0.5f));
    if (text) {
      context->setFont(kNormalFont, 9, 0);
      context->setFontColor(kWhiteCColor);
      CRect r = size_;
      r.left += 3;
      context->drawString(text, r, false, kLeftText);
    }
  }
  dirty_ = false;
}

void COptionMenu::mouse(CDrawContext* context, CPoint&, int32_t buttons) {
  if (!mouseEnabled_ || entryCount_ == 0 || !frame_) return;
  buttons = ResolveButtons(context, buttons);
  if (!(buttons & kLButton)) return;
  if (ModifierClickTaken(context, buttons)) return;
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  const int32_t current = int32_t(value_ + 0.5f);
  for (int32_t i = 0; i < entryCount_; ++i) {
    // A '&' would underline the next letter instead of showing itself.
    char text[2 * kEntryLength + 1];
    // The buffer has twice the entry length, enough even if each character is a '&' and gets
    // doubled: "R&B" becomes "R&&B".
    int32_t n = 0;
    for (const char* s = entries_[i]; *s; ++s) {
      if (*s == '&') text[n++] = '&';
      text[n++] = *s;
    }
    text[n] = 0;
    // Item ids are the index plus one, so that 0 stays free and the check after the menu closes
    // can treat it as no choice.
    AppendMenuA(menu, MF_STRING | (i == current ? MF_CHECKED : 0), UINT_PTR(i + 1), text);
  }
  // The menu opens at the lower left corner of the view, which has to be turned from window into
  // screen coordinates first.
  const CRect r = getFrameRect();
  POINT at{LONG(r.left), LONG(r.bottom)};
  HWND window = frame_->getSystemWindow();
  ClientToScreen(window, &at);
  const int id = TrackMenu(menu, window, int(at.x), int(at.y));
  DestroyMenu(menu);
  if (id < 1 || id > entryCount_) return;
  // The value is set between beginEdit and endEdit and before the listener is told, so the
  // listener reads the new one. Choosing the current entry again notifies as well.
  beginEdit();
  value_ = float(id - 1);
  setDirty();
  NotifyListener(context);
  endEdit();
}

// ---- CParamDisplay ----

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, int32_t style)
    : CControl(size, nullptr, 0, background), style_(style) {}

// Without a picture, a transparent display paints nothing here, so whatever lies beneath stays
// visible.
void CParamDisplay::DrawBack(CDrawContext* context) {
  if (background_) {
    if (transparent_) background_->drawTransparent(context, size_, backOffset_);
    else background_->draw(context, size_, backOffset_);
  } else if (!transparent_) {
    context->setFillColor(backColor_);
    context->fillRect(size_);
  }
}

void CParamDisplay::DrawText(CDrawContext* context, const char* text) {
  if (style_ & kNoTextStyle) return;
  context->setFont(fontId_, fontSize_, fontStyle_);
  context->setFontColor(fontColor_);
  context->drawString(text, size_, false, align_);
}

void CParamDisplay::draw(CDrawContext* context) {
  DrawBack(context);
  char text[32];
  // Two decimals, so 0.456 shows as "0.46"; snprintf cuts a number too long for the buffer.
  std::snprintf(text, sizeof text, "%.2f", double(value_));
  DrawText(context, text);
  dirty_ = false;
}

// ---- CTextLabel ----

CTextLabel::CTextLabel(const CRect& size, const char* text, CBitmap* background, int32_t style)
    : CParamDisplay(size, background, style) {
  setText(text);
}

void CTextLabel::setText(const char* text) {
  // The text is cut to length in a local copy first, so the comparison sees what would be stored:
  // setting the same overlong text twice redraws once. The copy also lets the argument point into
  // text_ itself.
  char next[kTextLength + 1];
  int32_t n = 0;
  while (text && text[n] && n < kTextLength) {
    next[n] = text[n];
    ++n;
  }
  next[n] = 0;
  if (std::strcmp(next, text_) == 0) return;  // unchanged: nothing to redraw
  std::memcpy(text_, next, size_t(n) + 1);
  setDirty();
}

void CTextLabel::draw(CDrawContext* context) {
  DrawBack(context);
  DrawText(context, text_);
  dirty_ = false;
}

}  // namespace vstgui
