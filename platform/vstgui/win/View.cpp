/*
 * Keeps a tree of views and routes drawing, clicks and wheel turns down it. A container holds its
 * children back to front: drawing runs through the list forwards and hit tests run backwards, so
 * the view drawn last is hit first. Child coordinates count from the container's top left, so
 * points are shifted on the way down and Inside shifts the drawing context to match. Changes set a
 * dirty flag, which update answers by drawing and then clears. Children still in the list are
 * deleted with their container.
 */
#include <cstring>
#include <new>

#include "platform/vstgui/VstGui.h"

namespace vstgui {

// ---- CView ----

CView::CView(const CRect& size) : size_(size) {}

CView::~CView() {
  if (background_) background_->forget();
}

void CView::update(CDrawContext* context) {
  if (!isDirty()) return;
  draw(context);
  dirty_ = false;
}

bool CView::isTypeOf(const char* name) const { return name && std::strcmp(name, "CView") == 0; }

void CView::setViewSize(const CRect& rect) {
  size_ = rect;
  setDirty();
}

void CView::setBackground(CBitmap* bitmap) {
  // The new picture is taken before the old one is released: if both are the same and this view
  // holds the last reference, the other order would free it.
  if (bitmap) bitmap->remember();
  if (background_) background_->forget();
  background_ = bitmap;
  setDirty();
}

// Takes a point in the parent's coordinates and adds each ancestor's corner: (5, 6) inside a
// container at (100, 40) becomes (105, 46) if the views above start at 0.
CPoint CView::parentToFrame(const CPoint& where) const {
  CPoint p = where;
  for (const CView* v = parent_; v; v = v->parent_) p.offset(v->size_.left, v->size_.top);
  return p;
}

CRect CView::getFrameRect() const {
  const CPoint origin = parentToFrame(CPoint(size_.left, size_.top));
  return CRect(origin.h, origin.v, origin.h + size_.width(), origin.v + size_.height());
}

void CView::attached(CView* parent, CFrame* frame) {
  parent_ = parent;
  frame_ = frame;
}

// Only the parent is cleared; frame_ keeps its value.
void CView::removed() { parent_ = nullptr; }

// ---- CViewContainer ----

CViewContainer::CViewContainer(const CRect& size, CFrame* frame, CBitmap* background) : CView(size) {
  // Set before the container is attached itself, so that addView can already pass the frame on to
  // children.
  frame_ = frame;
  if (background) setBackground(background);
}

CViewContainer::~CViewContainer() {
  removeAll(true);
  delete[] views_;
}

void CViewContainer::addView(CView* view) {
  if (!view) return;
  if (count_ == capacity_) {
    // Capacity goes 16, 32, 64 and so on; only the pointers move, not the views.
    const int32_t grown = capacity_ ? capacity_ * 2 : 16;
    CView** more = new CView*[size_t(grown)];
    if (count_) std::memcpy(more, views_, sizeof(CView*) * size_t(count_));
    delete[] views_;
    views_ = more;
    capacity_ = grown;
  }
  views_[count_++] = view;
  view->attached(this, frame_);
  view->setDirty();
}

bool CViewContainer::removeView(CView* view, bool withForget) {
  for (int32_t i = 0; i < count_; ++i) {
    if (views_[i] != view) continue;
    // Closes the gap without changing the order, which is also the drawing order. Removing index 1
    // of 4 moves two pointers.
    std::memmove(&views_[i], &views_[i + 1], sizeof(CView*) * size_t(count_ - 1 - i));
    --count_;
    view->removed();
    // Without withForget the view survives and the caller has to keep or delete it; CTabView swaps
    // its pages this way.
    if (withForget) delete view;
    setDirty();
    return true;
  }
  return false;
}

void CViewContainer::removeAll(bool withForget) {
  // Back to front, and each view out of the list before it goes, so no view sees a deleted one.
  while (count_ > 0) {
    CView* view = views_[--count_];
    view->removed();
    if (withForget) delete view;
  }
}

bool CViewContainer::isChild(const CView* view) const {
  for (int32_t i = 0; i < count_; ++i)
    if (views_[i] == view) return true;
  return false;
}

// Finds a direct child only and does not look inside nested containers. The point is in the
// parent's coordinates, like size_.
CView* CViewContainer::getViewAt(const CPoint& where) const {
  const CPoint local(where.h - size_.left, where.v - size_.top);
  for (int32_t i = count_ - 1; i >= 0; --i)
    if (views_[i]->getViewSize().pointInside(local)) return views_[i];
  return nullptr;
}

CViewContainer::Inside::Inside(CDrawContext* c, const CViewContainer* container)
    : context(c), savedOffset(c->offset), savedClip(c->getClipRect()), savedHadClip(c->hasClip()) {
  const CRect& s = container->getViewSize();
  // The clip area is worked out in unshifted context coordinates: with an offset of (100, 40), a
  // container at (10, 20) starts at (110, 60). Intersecting with the previous clip keeps nested
  // containers from drawing outside their parents.
  CRect area(savedOffset.h + s.left, savedOffset.v + s.top, savedOffset.h + s.right, savedOffset.v + s.bottom);
  if (savedHadClip) area = area.intersection(savedClip);
  c->offset = CPoint(savedOffset.h + s.left, savedOffset.v + s.top);
  c->setClipRect(area);
}

CViewContainer::Inside::~Inside() {
  context->offset = savedOffset;
  if (savedHadClip) context->setClipRect(savedClip);
  else context->clearClip();
}

void CViewContainer::drawBackground(CDrawContext* context) {
  // Starts at 0, 0 because the caller has already moved the offset with Inside.
  const CRect local(0, 0, size_.width(), size_.height());
  if (background_) {
    if (transparent_) background_->drawTransparent(context, local);
    else background_->draw(context, local);
  } else if (!transparent_) {
    context->setFillColor(backgroundColor_);
    context->fillRect(local);
  }
}

void CViewContainer::draw(CDrawContext* context) {
  {
    Inside inside(context, this);
    drawBackground(context);
    for (int32_t i = 0; i < count_; ++i) {
      views_[i]->draw(context);
      // Children are drawn whether dirty or not, so their flags are cleared here to save a second
      // drawing at the next update.
      views_[i]->setDirty(false);
    }
  }
  dirty_ = false;
}

void CViewContainer::update(CDrawContext* context) {
  // Tests the container's own flag, not isDirty(), which is also true for a dirty child and would
  // repaint the whole container for it.
  if (dirty_) {
    draw(context);
    return;
  }
  Inside inside(context, this);
  for (int32_t i = 0; i < count_; ++i) views_[i]->update(context);
}

void CViewContainer::mouse(CDrawContext* context, CPoint& where, int32_t buttons) {
  if (!mouseEnabled_) return;
  CPoint local(where.h - size_.left, where.v - size_.top);
  for (int32_t i = count_ - 1; i >= 0; --i) {
    CView* v = views_[i];
    if (!v->getViewSize().pointInside(local)) continue;
    // A disabled child still covers what lies beneath it: the click ends here and does not fall
    // through.
    if (!v->getMouseEnabled()) return;
    Inside inside(context, this);
    // The handler may change the child list, as a tab button does when it swaps pages, so the loop
    // ends without touching the list again.
    v->mouse(context, local, buttons);
    return;
  }
}

bool CViewContainer::onWheel(CDrawContext* context, const CPoint& where, float distance) {
  if (!mouseEnabled_) return false;
  const CPoint local(where.h - size_.left, where.v - size_.top);
  for (int32_t i = count_ - 1; i >= 0; --i) {
    CView* v = views_[i];
    if (!v->getViewSize().pointInside(local)) continue;
    if (!v->getMouseEnabled()) return false;
    Inside inside(context, this);
    // The result is the child's own answer; with no child under the point, or a disabled one, it
    // is false.
    return v->onWheel(context, local, distance);
  }
  return false;
}

bool CViewContainer::isTypeOf(const char* name) const {
  return (name && std::strcmp(name, "CViewContainer") == 0) || CView::isTypeOf(name);
}

bool CViewContainer::isDirty() const {
  if (dirty_) return true;
  for (int32_t i = 0; i < count_; ++i)
    if (views_[i]->isDirty()) return true;
  return false;
}

void CViewContainer::attached(CView* parent, CFrame* frame) {
  CView::attached(parent, frame);
  // Passes the frame down the subtree, so a page filled before it is attached still gives its
  // nested views the frame.
  for (int32_t i = 0; i < count_; ++i) views_[i]->attached(this, frame);
}

}  // namespace vstgui
