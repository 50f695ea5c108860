#include <cstring>

#include "platform/vstgui/VstGui.h"

namespace vstgui {

// One tab: the upper half of its picture, the lower half while its page is shown. A plain view,
// so that nothing takes it for a parameter's control.
class CTabView::CTabButton : public CView {
 public:
  CTabButton(const CRect& size, CTabView* owner, int32_t index, CBitmap* picture)
      : CView(size), owner_(owner), index_(index) {
    if (picture) setBackground(picture);
  }
  void draw(CDrawContext* context) override {
    if (background_) {
      const bool selected = owner_->getCurrentSelectedTab() == index_;
      background_->draw(context, size_, CPoint(0, selected ? background_->getHeight() / 2 : 0));
    }
    dirty_ = false;
  }
  void mouse(CDrawContext* context, CPoint&, int32_t buttons) override {
    if (buttons == -1) buttons = context->getMouseButtons();
    if (buttons & kLButton) owner_->selectTab(index_);
  }

 private:
  CTabView* owner_;
  int32_t index_;
};

CTabView::CTabView(const CRect& size, CFrame* frame, const CRect& tabSize, CBitmap* background,
                   int32_t position, int32_t)
    : CViewContainer(size, frame, background), tabSize_(tabSize), position_(position) {}

CTabView::~CTabView() {
  // The pages that are not shown are no children: they go here, the shown one with the children.
  for (int32_t i = 0; i < tabCount_; ++i)
    if (i != current_) delete pages_[i];
}

CRect CTabView::getTabRect(int32_t index) const {
  if (index < 0 || index >= tabCount_) return CRect();
  return buttons_[index]->getViewSize();
}

bool CTabView::addTab(CView* page, const char*, CBitmap* tabBitmap) {
  if (!page || tabCount_ >= kMaxTabs) return false;
  const int32_t i = tabCount_;
  const int32_t w = tabBitmap ? tabBitmap->getWidth() : 0;
  const int32_t h = tabBitmap ? tabBitmap->getHeight() / 2 : 0;
  // Tabs follow each other down the strip (or along it, at the top), each as large as its picture.
  int32_t x = tabSize_.left, y = tabSize_.top;
  if (i > 0) {
    const CRect& before = buttons_[i - 1]->getViewSize();
    if (position_ == kPositionTop) x = before.right;
    else y = before.bottom;
  }
  pages_[i] = page;
  // The page belongs to this frame from the start, so its controls can reach the editor.
  page->attached(nullptr, frame_);
  buttons_[i] = new CTabButton(CRect(x, y, x + w, y + h), this, i, tabBitmap);
  addView(buttons_[i]);
  ++tabCount_;
  if (current_ < 0) selectTab(i);
  return true;
}

bool CTabView::selectTab(int32_t index) {
  if (index < 0 || index >= tabCount_) return false;
  if (index == current_) return true;
  if (current_ >= 0) removeView(pages_[current_], false);
  current_ = index;
  addView(pages_[index]);
  setDirty();
  return true;
}

CView* CTabView::getTabPage(int32_t index) const {
  return index >= 0 && index < tabCount_ ? pages_[index] : nullptr;
}

bool CTabView::isTypeOf(const char* name) const {
  return (name && std::strcmp(name, "CTabView") == 0) || CViewContainer::isTypeOf(name);
}

}  // namespace vstgui
