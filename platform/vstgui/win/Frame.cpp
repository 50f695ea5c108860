/*
 * Hosts the view tree in a child window and turns window messages into calls on it. WindowProc
 * finds the frame through the window's user data; clicks and wheel turns go down the tree, while
 * painting and idle redraws share drawWhole. Closing can happen in the middle of a handler, so
 * release may only take the frame out of service and leave the deletion to the end of the
 * outermost mouse event. Controls report edits and idle time upwards through the frame to its
 * editor.
 */
#include <windowsx.h>

#include <cstring>

#include "platform/vstgui/VstGui.h"

namespace vstgui {

namespace {

const char kFrameClass[] = "QuillarventEditorFrame";
// Frames alive: the class is registered with the first and taken back with the last, so that a
// plug-in library that is unloaded leaves no class behind pointing into it.
int32_t liveFrames = 0;

bool RegisterFrameClass() {
  // The count rises even if registration fails, since the destructor of every frame lowers it
  // again.
  if (liveFrames++ > 0) return true;
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &CFrame::WindowProc;
  wc.hInstance = GetCodeModule();
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kFrameClass;
  return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void UnregisterFrameClass() {
  if (--liveFrames == 0) UnregisterClassA(kFrameClass, GetCodeModule());
}

// Null once the user data has been cleared; WindowProc must then do without a frame.
CFrame* FrameOf(HWND window) { return reinterpret_cast<CFrame*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

// Every control in the tree (the pages a tab view keeps aside included) stops telling its listener.
void ForgetListeners(CView* view) {
  if (!view) return;
  if (view->isTypeOf("CControl")) static_cast<CControl*>(view)->setListener(nullptr);
  if (view->isTypeOf("CTabView")) {
    const CTabView* tabs = static_cast<CTabView*>(view);
    // A page that is currently a child is reached by the container loop below, so only the pages
    // set aside are visited here.
    for (int32_t i = 0; i < tabs->getNbTabs(); ++i)
      if (!tabs->isChild(tabs->getTabPage(i))) ForgetListeners(tabs->getTabPage(i));
  }
  if (view->isTypeOf("CViewContainer")) {
    const CViewContainer* container = static_cast<CViewContainer*>(view);
    for (int32_t i = 0; i < container->getNbViews(); ++i) ForgetListeners(container->getView(i));
  }
}

}  // namespace

// The frame starts at its own origin: a size of (10, 10, 410, 310) becomes (0, 0, 400, 300).
CFrame::CFrame(const CRect& size, void* parentWindow, CFrameEditor* editor)
    : CViewContainer(CRect(0, 0, size.width(), size.height()), nullptr), editor_(editor) {
  frame_ = this;
  RegisterFrameClass();
  HWND parent = static_cast<HWND>(parentWindow);
  // The last argument hands this object to WindowProc, which stores it at WM_NCCREATE.
  window_ = CreateWindowExA(0, kFrameClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                            0, 0, int(size.width()), int(size.height()), parent, nullptr, GetCodeModule(), this);
  // If the window could not be created, the frame stays closed and ignores drawing and input.
  open_ = window_ != nullptr;
  dirty_ = true;
}

CFrame::~CFrame() {
  open_ = false;
  // The views go first, while the window still exists; then no message can reach this object.
  removeAll(true);
  modalView_ = nullptr;
  if (window_) {
    // Cleared first, because DestroyWindow sends messages that would otherwise reach a
    // half-destroyed object.
    SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    window_ = nullptr;
  }
  UnregisterFrameClass();
}

// Deletes the frame at once unless one of its mouse handlers is still on the stack. In that case
// the window and editor are cut off now, and the object goes when eventDepth_ returns to 0. The
// caller must not use the pointer afterwards in either case.
void CFrame::release(CFrame* frame) {
  if (!frame) return;
  if (frame->eventDepth_ == 0) {
    delete frame;
    return;
  }
  frame->TakeOutOfService();
  frame->released_ = true;
}

// Leaves the views alive, since one of them may be running its mouse loop further up the stack,
// but cuts every path from them to the editor.
void CFrame::TakeOutOfService() {
  open_ = false;
  editor_ = nullptr;
  // A control still tracking the mouse may outlive the editor that listened to it.
  for (int32_t i = 0; i < count_; ++i) ForgetListeners(views_[i]);
  ForgetListeners(modalView_);
  if (window_) {
    HWND window = window_;
    window_ = nullptr;
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
  }
}

bool CFrame::isTypeOf(const char* name) const {
  return (name && std::strcmp(name, "CFrame") == 0) || CViewContainer::isTypeOf(name);
}

void CFrame::idle() {
  if (!open_ || !isDirty()) return;
  CDrawContext context(this, window_);
  update(&context);
}

// A dirty frame is redrawn whole; otherwise each view is asked to update itself.
void CFrame::update(CDrawContext* context) {
  if (!open_ || !updatesEnabled_) return;
  if (dirty_) {
    drawWhole(context);
    return;
  }
  UpdateViews(context);
}

void CFrame::UpdateViews(CDrawContext* context) {
  {
    Inside inside(context, this);
    for (int32_t i = 0; i < count_; ++i) views_[i]->update(context);
  }
  // The modal view comes last so that it lies over the others.
  if (modalView_ && modalView_->isDirty()) modalView_->update(context);
}

void CFrame::drawWhole(CDrawContext* context) {
  HDC target = context->getSystemContext();
  const int w = int(size_.width()), h = int(size_.height());
  // Drawn aside and copied at once: the window never shows a half-drawn frame.
  HDC memory = target ? CreateCompatibleDC(target) : nullptr;
  // At least one pixel each way, so that an empty frame still gets a usable bitmap.
  HBITMAP pixels = memory ? CreateCompatibleBitmap(target, w > 0 ? w : 1, h > 0 ? h : 1) : nullptr;
  // Without an off-screen bitmap the views are drawn straight to the target, modal view last as
  // usual.
  if (!pixels) {
    if (memory) DeleteDC(memory);
    draw(context);
    if (modalView_) modalView_->draw(context);
    return;
  }
  HGDIOBJ old = SelectObject(memory, pixels);
  // The bitmap has to be selected before this call: the context inside saves and restores the DC's
  // state, so the bitmap is still selected, and clipping set while drawing is undone, when the
  // copy follows.
  drawToDC(memory);
  BitBlt(target, int(context->offset.h), int(context->offset.v), w, h, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteObject(pixels);
  DeleteDC(memory);
}

void CFrame::drawToDC(HDC dc) {
  CDrawContext context(this, dc);
  draw(&context);
  if (modalView_) {
    modalView_->draw(&context);
    modalView_->setDirty(false);
  }
}

void CFrame::mouse(CDrawContext* context, CPoint& where, int32_t buttons) {
  if (!open_) return;
  // Resolved once here, so that the views below receive real button flags.
  if (buttons == -1) buttons = context->getMouseButtons();
  CViewContainer::mouse(context, where, buttons);
}

bool CFrame::onWheel(CDrawContext* context, const CPoint& where, float distance) {
  if (!open_) return false;
  return CViewContainer::onWheel(context, where, distance);
}

int32_t CFrame::onKeyDown(int32_t, int32_t, int32_t) { return -1; }
int32_t CFrame::onKeyUp(int32_t, int32_t, int32_t) { return -1; }

// After release the editor is null, so idle calls and edits from a control still tracking the
// mouse end here.
void CFrame::doIdleStuff() {
  if (editor_) editor_->doIdleStuff();
}

void CFrame::beginEdit(int32_t tag) {
  if (editor_) editor_->beginEdit(tag);
}

void CFrame::endEdit(int32_t tag) {
  if (editor_) editor_->endEdit(tag);
}

// BeginPaint and EndPaint run even for a closed frame: they validate the window, and without them
// Windows would keep sending WM_PAINT.
void CFrame::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window_, &ps);
  if (dc && open_) {
    CDrawContext context(this, dc);
    drawWhole(&context);
  }
  EndPaint(window_, &ps);
}

int32_t CFrame::ButtonsOf(UINT message, WPARAM wParam) const {
  int32_t buttons = 0;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: buttons = kLButton; break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: buttons = kMButton; break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: buttons = kRButton; break;
    default: break;
  }
  if (wParam & MK_SHIFT) buttons |= kShift;
  if (wParam & MK_CONTROL) buttons |= kControl;
  // Mouse messages carry Shift and Control in wParam but not Alt, so Alt is asked from the
  // keyboard state.
  if (GetKeyState(VK_MENU) < 0) buttons |= kAlt;
  return buttons;
}

LRESULT CALLBACK CFrame::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcA(window, message, wParam, lParam);
  }
  CFrame* frame = FrameOf(window);
  // The handler may run a modal loop (a dialog opened by a click) in which the owner releases
  // the frame: it stays alive until the handler has returned.
  struct EventScope {
    CFrame* frame;
    explicit EventScope(CFrame* f) : frame(f) {
      if (frame) ++frame->eventDepth_;
    }
    // Events can nest: a message handled inside a modal loop raises the depth to 2, and only the
    // outermost scope, reaching 0, may delete the frame.
    ~EventScope() {
      if (frame && --frame->eventDepth_ == 0 && frame->released_) delete frame;
    }
  };
  switch (message) {
    case WM_PAINT:
      if (frame) {
        frame->Paint();
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      return 1;  // the frame paints every pixel
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      if (frame && frame->open_) {
        // Declared before the context, so it is destroyed after it: the context still refers to
        // the frame when the scope may delete it.
        EventScope scope(frame);
        CDrawContext context(frame, window);
        CPoint where(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        frame->mouse(&context, where, frame->ButtonsOf(message, wParam));
      }
      return 0;
    case WM_MOUSEWHEEL:
      if (frame && frame->open_) {
        EventScope scope(frame);
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Wheel messages give screen coordinates, while button messages already give client ones.
        ScreenToClient(window, &p);
        CDrawContext context(frame, window);
        frame->onWheel(&context, CPoint(int32_t(p.x), int32_t(p.y)),
                       float(GET_WHEEL_DELTA_WPARAM(wParam)) / float(WHEEL_DELTA));
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace vstgui
