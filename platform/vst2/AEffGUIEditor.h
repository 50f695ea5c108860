// The editor base of plug-ins whose window is a frame of our GUI kit (Windows only).
//
// The host reaches it through the editor opcodes on its UI thread: getRect, open, close, idle
// (runs the frame's idle), the keys (handed to the frame) and the knob mode (the kit's). The
// frame reaches it back while a control tracks the mouse (doIdleStuff) and around each edit
// (beginEdit, endEdit), which it tells the host as opcodes 43 and 44 for the effect's own
// parameters only.
#pragma once
#include <cstdint>

#include "platform/vst2/AudioEffect.h"
#include "platform/vstgui/VstGui.h"

namespace vst2 {

class AEffGUIEditor : public AEffEditor, public vstgui::CFrameEditor {
 public:
  // Registers itself as the effect's editor (the effect owns it).
  explicit AEffGUIEditor(AudioEffect* effect);
  ~AEffGUIEditor() override;

  bool getRect(ERect** out) override;
  // Keeps the parent window; the subclass creates the frame.
  bool open(void* parentWindow) override;
  // Lets the frame go (CFrame::release: at once, or when the click under way in it is done).
  void close() override;
  void idle() override;
  bool onKeyDown(VstKeyCode& key) override;
  bool onKeyUp(VstKeyCode& key) override;
  bool setKnobMode(int32_t mode) override;
  virtual void setParameter(int32_t index, float value) {
    (void)index;
    (void)value;
  }
  // Draws the whole frame at once (a host's paint request).
  virtual void draw(ERect* rect);

  // At most once per kIdleInterval ms and never re-entered: pending paints of the frame's
  // window, then the host's idle (opcode 3).
  void doIdleStuff() override;
  // Opcodes 43 and 44 for the effect's parameters 0 .. numParams - 1; other tags (commands,
  // views without a parameter) stay between the editor and its controls.
  void beginEdit(int32_t index) override;
  void endEdit(int32_t index) override;

  vstgui::CFrame* getFrame() const { return frame; }

  static constexpr uint32_t kIdleInterval = 10;

 protected:
  bool IsHostParameter(int32_t index) const;

  ERect rect{0, 0, 0, 0};
  vstgui::CFrame* frame = nullptr;
  uint32_t lastTicks = 0;
  bool inIdleStuff = false;
};

}  // namespace vst2
