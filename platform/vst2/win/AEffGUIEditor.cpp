/*
 * Links the effect's editor calls to a vstgui frame: idle, key and draw calls go down to it, while
 * edits and idle time go up to the host through AudioEffectX. The downward calls do nothing while
 * the frame pointer is null.
 */
#include "platform/vst2/AEffGUIEditor.h"

namespace vst2 {

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect) : AEffEditor(effect) {}

AEffGUIEditor::~AEffGUIEditor() {
  vstgui::CFrame::release(frame);
  frame = nullptr;
}

bool AEffGUIEditor::getRect(ERect** out) {
  *out = &rect;
  return true;
}

bool AEffGUIEditor::open(void* parentWindow) { return AEffEditor::open(parentWindow); }

void AEffGUIEditor::close() {
  // A dialog opened by a click may be running inside the frame's mouse handling: the frame then
  // stays until that click is done.
  vstgui::CFrame::release(frame);
  // Cleared even if the frame lives on until its click ends, so later idle, key and draw calls
  // skip it.
  frame = nullptr;
  AEffEditor::close();
}

void AEffGUIEditor::idle() {
  if (frame) frame->idle();
}

bool AEffGUIEditor::onKeyDown(VstKeyCode& key) {
  return frame && frame->onKeyDown(key.character, key.virt, key.modifier) != -1;
}

bool AEffGUIEditor::onKeyUp(VstKeyCode& key) {
  return frame && frame->onKeyUp(key.character, key.virt, key.modifier) != -1;
}

bool AEffGUIEditor::setKnobMode(int32_t mode) {
  vstgui::SetKnobMode(mode);
  return true;
}

void AEffGUIEditor::draw(ERect*) {
  if (!frame || !frame->isOpen()) return;
  vstgui::CDrawContext context(frame, frame->getSystemWindow());
  frame->drawWhole(&context);
}

void AEffGUIEditor::doIdleStuff() {
  // Dispatching a paint or idling the host may lead back here; the nested call returns at once.
  if (inIdleStuff) return;
  const uint32_t now = vstgui::GetTicks();
  // Unsigned subtraction survives the tick count's wrap: from 0xFFFFFFF0 to 0x10 gives 32 ms.
  if (lastTicks != 0 && now - lastTicks < kIdleInterval) return;
  inIdleStuff = true;
  lastTicks = now;
  if (frame && frame->getSystemWindow()) {
    MSG message;
    HWND window = frame->getSystemWindow();
    while (PeekMessageA(&message, window, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageA(&message);
    // What the tracking control changed shows now (the frame keeps its own pace).
    if (frame->isDirty()) {
      vstgui::CDrawContext context(frame, window);
      frame->update(&context);
    }
  }
  if (auto* x = dynamic_cast<AudioEffectX*>(effect)) x->masterIdle();
  inIdleStuff = false;
}

bool AEffGUIEditor::IsHostParameter(int32_t index) const {
  // Tags outside the record's parameter range never reach the host as edits: with numParams 8, 7
  // passes but -1 and 8 are dropped.
  return effect && index >= 0 && index < effect->getAeffect()->numParams;
}

void AEffGUIEditor::beginEdit(int32_t index) {
  if (!IsHostParameter(index)) return;
  if (auto* x = dynamic_cast<AudioEffectX*>(effect)) x->beginEdit(index);
}

void AEffGUIEditor::endEdit(int32_t index) {
  if (!IsHostParameter(index)) return;
  if (auto* x = dynamic_cast<AudioEffectX*>(effect)) x->endEdit(index);
}

}  // namespace vst2
