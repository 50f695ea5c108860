// What the shared dialogs need of an engine: its parameter store, and for the MIDI-links dialog
// the learning state (the engine's last controller, and the flag that keeps controllers from
// driving parameters while links are being edited). The engine implements it; tests implement it
// with a fixture. The dialogs call it on the UI thread only; the two learning words are single
// atomic words that the audio thread also touches.
#pragma once
#include <cstdint>

namespace qv {

class CComplexMidiSynthPreset;

class CDialogEngine {
 public:
  virtual CComplexMidiSynthPreset* GetPreset() = 0;
  // The number of the most recent controller message (or mouse controller), 0..127.
  virtual int16_t GetLastController() const = 0;
  // While set, controller messages only update the last controller.
  virtual void SetLinksDialogOpen(bool open) = 0;

 protected:
  ~CDialogEngine() = default;
};

}  // namespace qv
