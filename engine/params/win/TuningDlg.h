// The tuning dialog: the offsets of "Microtune: Note 0".."Note 127" (step - 64, -64..63), shown
// for one note name in one octave row (or all ten rows at once), changed with an up-down control
// or ten quick buttons, and kept as "qvt" presets in the tuning presets folder. Values go
// straight into the engine's words, so the sound follows; Cancel restores those found at opening.
#pragma once
#include "params/DialogPresets.h"
#include "params/win/ModalDlg.h"

namespace qv {

class CComplexMidiSynthPreset;
class ChunkDataParser;

class CTuningDlg : public CModalDlg {
 public:
  static constexpr int32_t kAllOctaves = 8;  // the "All" button
  static constexpr int32_t kMinOffset = -64;
  static constexpr int32_t kMaxOffset = 63;

  CTuningDlg(CComplexMidiSynthPreset* preset, ChunkDataParser* tuning);

  void OnInitDialog() override;
  void OnCommand(int id, int code) override;
  void OnNotify(WPARAM wParam, LPARAM lParam) override;

  void ResetSelection();
  void ShowNoteName();
  void ShowOffset();
  // Clamped to -64..63.
  void SetOffset(int32_t offset);
  void ApplyQuickOffset(int32_t position);
  void OnCancel();
  // The file's result: 0 written, the container's code otherwise; 1 when cancelled.
  int SaveTuningFile();
  int LoadTuningFile(const char* path);

  int32_t GetNote() const { return note_; }
  int32_t GetOctave() const { return octave_; }

 private:
  int32_t CurrentParameter() const;

  CComplexMidiSynthPreset* preset_;
  ChunkDataParser* tuning_;
  int32_t note_ = 0;
  int32_t octave_ = 4;
  ParameterValue opening_[kTuningParamCount] = {};
  CPresetFileList presets_;
  HWND upDown_ = nullptr;
};

}  // namespace qv
