// Two dialogs about presets. CPresetInfoDlg edits the information texts of an engine's current
// preset (author, copyright, description, two categories); they reach a file or a host with the
// next save. CPartialPresetDlg lets the user tick the sections of a partial preset; the VST
// editor saves the chosen sections when it returns 1.
#pragma once
#include <cstdint>

#include "params/win/ModalDlg.h"

namespace qv {

class CComplexMidiSynthPreset;
class CPresetLibrary;

class CPresetInfoDlg : public CModalDlg {
 public:
  // library: the process-wide preset library (its categories fill the two lists); may be null.
  CPresetInfoDlg(CComplexMidiSynthPreset* preset, const CPresetLibrary* library);

  void OnInitDialog() override;
  void OnCommand(int id, int code) override;
  // Copies the five texts into the preset, each cut to its limit, then closes.
  void OnOK();

 private:
  CComplexMidiSynthPreset* preset_;
  const CPresetLibrary* library_;
};

class CPartialPresetDlg : public CModalDlg {
 public:
  static constexpr uint8_t kEndMark = 255;

  CPartialPresetDlg();

  void OnInitDialog() override;
  void OnCommand(int id, int code) override;
  // One top-level item per tab, one child per section of the tab.
  void BuildSectionTree();
  // The group codes (tab x 16 + section within the tab) of the ticked sections, a ticked tab
  // giving all of its sections, in tab and section order, then 255.
  void CollectSections();

  // The result list, ended by 255 (only 255 before CollectSections).
  const uint8_t* GetSections() const { return sections_; }

 private:
  HWND tree_ = nullptr;
  uint8_t sections_[55] = {kEndMark};
};

}  // namespace qv
