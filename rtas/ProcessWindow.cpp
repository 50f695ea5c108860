// The process's side of its window: the views it finds when the window opens, the step views
// that follow their parameters, the Easy labels, and the clicks that open the right-click menu,
// the About dialog and the maker's web page.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "params/ContextMenu.h"
#include "params/DialogPresets.h"
#include "params/LogFile.h"
#include "params/ParameterClipboard.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "rtas/QuillarventControls.h"
#include "rtas/QuillarventProcess.h"
#include "rtas/QuillarventViews.h"
#include "rtas/RtasDialogs.h"

namespace qv {

namespace {

int32_t ParameterNamed(const char* name) {
  for (int32_t i = 0; i < kStoreParamCount; ++i)
    if (std::strcmp(GetParameterName(i), name) == 0) return i;
  return -1;
}

struct WindowParameters {
  int32_t pattern1Start, pattern1End, pattern2Start, pattern2End, arpeggiatorSteps, unisonVoices;
};

const WindowParameters& Parameters() {
  static const WindowParameters p{ParameterNamed("Pattern 1: Loop Start"), ParameterNamed("Pattern 1: Loop End"),
                                  ParameterNamed("Pattern 2: Loop Start"), ParameterNamed("Pattern 2: Loop End"),
                                  ParameterNamed("Arpeggiator: Number Of Steps"), ParameterNamed("Unison Voices")};
  return p;
}

// Step view i of a template: its last two characters become i's two decimal digits.
uint32_t StepViewId(const char* base, int32_t i) {
  char id[5] = {base[0], base[1], char('0' + i / 10), char('0' + i % 10), 0};
  return ViewIdFromText(id);
}

}  // namespace

CPlugInView* CQuillarventProcess::CreatePlugInView() { return new (std::nothrow) CQuillarventDialogView(this); }

CQuillarventDialogView* CQuillarventProcess::GetDialogView() const {
  return IsWindowOpen() ? dynamic_cast<CQuillarventDialogView*>(GetTopView()) : nullptr;
}

void CQuillarventProcess::FindWindowViews() {
  for (int32_t i = 0; i < 8; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "ESL%d", int(i + 1));
    easyLabels_[i] = dynamic_cast<CLabel*>(FindViewById(ViewIdFromText(id)));
  }
  UpdateEasyLabels();
  for (int32_t i = 0; i < 16; ++i) arpeggiatorSteps_[i] = FindViewById(StepViewId("AL00", i));
  UpdateArpeggiatorStepViews();
  for (int32_t i = 0; i < 32; ++i) pattern1Steps_[i] = FindViewById(StepViewId("P100", i));
  UpdatePattern1StepViews();
  for (int32_t i = 0; i < 32; ++i) pattern2Steps_[i] = FindViewById(StepViewId("P200", i));
  UpdatePattern2StepViews();
  tabView_ = dynamic_cast<CQuillarventTabView*>(FindViewById(ViewIdFromText("TAB1")));
}

void CQuillarventProcess::ForgetWindowViews() {
  for (CLabel*& l : easyLabels_) l = nullptr;
  for (CPlugInView*& v : arpeggiatorSteps_) v = nullptr;
  for (CPlugInView*& v : pattern1Steps_) v = nullptr;
  for (CPlugInView*& v : pattern2Steps_) v = nullptr;
  tabView_ = nullptr;
  nativeWindow_ = nullptr;
}

void CQuillarventProcess::UpdateEasyLabels() {
  const EasySlot* slots = GetEasySlots();
  if (!slots) return;
  for (int32_t i = 0; i < 8; ++i)
    if (easyLabels_[i]) easyLabels_[i]->SetText(slots[i].label);
}

void CQuillarventProcess::UpdateStepViews(CPlugInView* const* views, int32_t count, int32_t first, int32_t last,
                                          bool patterns) {
  if (!IsWindowOpen() || !engine_) return;
  const int32_t s = first >= 0 ? engine_->GetPreset()->GetParameterWord(first) >> 7 : 0;
  const int32_t e = last >= 0 ? engine_->GetPreset()->GetParameterWord(last) >> 7 : 0;
  for (int32_t i = 0; i < count; ++i) {
    CPlugInView* v = views[i];
    if (!v) continue;
    if (!patterns) {
      v->SetHighlight(i <= s);
    } else if (i < s) {
      v->SetHighlight(false);
      v->SetEnabled(true);
    } else if (i <= e) {
      v->SetHighlight(true);
      v->SetEnabled(true);
    } else {
      v->SetEnabled(false);
    }
  }
}

void CQuillarventProcess::UpdatePattern1StepViews() {
  UpdateStepViews(pattern1Steps_, 32, Parameters().pattern1Start, Parameters().pattern1End, true);
}

void CQuillarventProcess::UpdatePattern2StepViews() {
  UpdateStepViews(pattern2Steps_, 32, Parameters().pattern2Start, Parameters().pattern2End, true);
}

void CQuillarventProcess::UpdateArpeggiatorStepViews() {
  UpdateStepViews(arpeggiatorSteps_, 16, Parameters().arpeggiatorSteps, -1, false);
}

// Where a window point lies in the section hit table: the pages' area is the multi-panel view
// that the tab strip switches, and the page shown there is the strip's current tab (the window
// lays tab i out as the editor's page i). One place for the strip's order and the table's pages.
HitTablePoint CQuillarventProcess::HitTablePointOfWindow(int32_t x, int32_t y) const {
  const CMultiPanelView* panel = tabView_ ? tabView_->GetPanel() : nullptr;
  if (!panel) return HitTablePointOf(x, y, -1, WindowArea{0, 0, 0, 0});
  const Rect16& r = panel->GetRect();
  return HitTablePointOf(x, y, tabView_->GetCurrentTab(), WindowArea{r.left, r.top, r.right, r.bottom});
}

int32_t CQuillarventProcess::HandleMouseDown(const EventRecord& event) {
  if (engine_ && IsWindowOpen() && (event.modifiers == 0 || event.modifiers == kSecondaryClickModifier)) {
    DxPoint mouse;
    DxGetMouse(&mouse);
    const HitTablePoint at = HitTablePointOfWindow(mouse.h, mouse.v);
    const int32_t page = at.page, x = at.x, y = at.y;
    int32_t tab = -1, section = -1;
    if (FindTabSectionAt(page, x, y, tab, section)) {
      // The host may close the window or delete the process while the dialog or menu is up.
      CRtasDialogOwner owner(this);
      if (page == 0 && section == -2) GetRtasDialogs()->OpenWebPage(kMakerWebPage);
      else if (page == 0 && section == -1) GetRtasDialogs()->About();
      if (owner.OwnerEnded()) return 1;
      int32_t sx = mouse.h, sy = mouse.v;
      WindowPointToScreen(nativeWindow_, &sx, &sy);
      if (event.modifiers == kSecondaryClickModifier) {
        ContextMenuTarget target;
        target.tab = tab;
        target.section = section >= 0 ? section : -1;
        ContextMenuState state;
        MakeContextMenuState(*engine_->GetPreset(), target, HoveredControlIndex() > 0, state);
        menuPath_[0] = 0;
        const int32_t command =
            GetRtasDialogs()->TrackContextMenu(nativeWindow_, sx, sy, state, menuPath_, int32_t(sizeof menuPath_));
        if (owner.OwnerEnded()) return 1;
        menuPath_[sizeof menuPath_ - 1] = 0;
        if (!RunContextCommand(command, target.tab, target.section, menuPath_)) return 1;
      }
    }
  }
  return CProcess::HandleMouseDown(event);
}

// What the shared menu code leaves to this plug-in: its store, whole presets through SetChunk,
// tab and section files through the host controls, library presets and the links dialog.
class CRtasMenuShell final : public CContextMenuShell {
 public:
  explicit CRtasMenuShell(CQuillarventProcess& process) : process_(process) {}
  CComplexMidiSynthPreset* GetFileStore() override {
    return process_.GetEngine() ? process_.GetEngine()->GetPreset() : nullptr;
  }
  void StageWholePreset(const uint8_t* chunk, int32_t size) override {
    process_.SetChunk(kChunkKindPreset, chunk, size);
  }
  void ApplyFileValues(const SectionFileValues& values) override { process_.ApplyFileValuesThroughControls(values); }
  void LoadLibraryPreset(int32_t, const char* path) override { process_.LoadPresetFile(path); }
  void LinkControlUnderMouse() override { process_.ShowMidiLinksDialog(); }

 private:
  CQuillarventProcess& process_;
};

// Each word the file sets goes to its control through the value setter, so the engine follows
// and the host hears of it; the file's links join the store's as the shared code adds them.
void CQuillarventProcess::ApplyFileValuesThroughControls(const SectionFileValues& values) {
  if (!engine_) return;
  for (int32_t p = 0; p < kSynthParamCount && p < kStoreParamCount; ++p) {
    if (values.words[p] < 0) continue;
    CPluginControl* control = GetControl(p + 1);
    if (!control) continue;
    int32_t value;
    if (auto* d = dynamic_cast<CQuillarventDiscreteControl*>(control))
      value = DiscreteValueFromStep(values.words[p] >> 7, 0, d->GetMaximum());
    else if (auto* bypass = dynamic_cast<CPluginControl_Discrete*>(control))  // "Master Bypass"
      value = DiscreteValueFromStep(values.words[p] >> 7, bypass->GetMinimum(), bypass->GetMaximum());
    else
      value = ControlValueFromParameterValue(values.words[p]);
    SetControlValue(p + 1, value);
  }
  AddSectionFileLinks(*engine_->GetPreset(), values);
}

bool CQuillarventProcess::RunContextCommand(int32_t command, int32_t tab, int32_t section, const char* path) {
  if (!engine_ || command <= 0) return true;
  CRtasMenuShell shell(*this);
  std::unique_ptr<CPresetFileCommands> files(new CPresetFileCommands(shell, GetRtasDialogs()->FileUi(nativeWindow_)));
  ContextMenuTarget target;
  target.tab = tab;
  target.section = section;
  // Its file dialogs, picker and message boxes belong to this process.
  CRtasDialogOwner owner(this);
  CarryOutContextCommand(command, target, path, shell, *files);
  if (owner.OwnerEnded()) return false;
  // Paste, reset and randomize wrote the store: the controls follow, and the host hears of it.
  const int32_t kind = command / 100;
  if (command < kMenuTabFileFirst && (kind == 2 || kind == 3 || kind == 6))
    for (int32_t c = 2; c <= kLastParameterControl; ++c) PushControlFromEngine(c);
  return true;
}

}  // namespace qv
