// The exchange between the host controls and the engine's parameters: a control change writes
// its parameter word (with the rules that keep dependent parameters consistent and the Easy
// macro controls in step); engine-side changes come back to the controls.
#include <cstring>

#include "params/LogFile.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "rtas/QuillarventControls.h"
#include "rtas/QuillarventProcess.h"
#include "rtas/QuillarventViews.h"
#include "rtas/RtasDialogs.h"
#include "synth/SharedEngineState.h"

namespace qv {

namespace {

// Sets a flag for the span of a scope, whatever leaves it.
class ScopedFlag {
 public:
  explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~ScopedFlag() { flag_ = false; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

 private:
  bool& flag_;
};

int32_t ParameterIndexFromName(const char* name) {
  for (int32_t i = 0; i < kStoreParamCount; ++i)
    if (std::strcmp(GetParameterName(i), name) == 0) return i;
  return -1;
}

// A discrete parameter that moves others when it takes certain steps.
struct DependencyRule {
  const char* changed;
  int32_t fromStep;  // the rule applies for a new step within fromStep..toStep
  int32_t toStep;
  const char* target;
  int32_t onlyWhenTargetStep;  // -1: always; else only while the target is at this step
  int32_t newStep;
};

#define QV_MOD_RULES(n)                                                              \
  {"Mod " #n ": Wave Type", 6, 14, "Mod " #n ": Mode", -1, 2},                       \
  {"Mod " #n ": Poly Mode", 1, 1, "Mod " #n ": Mode", 0, 2},                         \
  {"Mod " #n ": Poly Mode", 1, 1, "Mod " #n ": Vol Env: Bypass", -1, 1},             \
  {"Mod " #n ": Poly Mode", 1, 1, "Mod " #n ": FM Source", -1, 0}

const DependencyRule kRules[] = {
    {"Ctrl LFO1: Wave Type", 4, 7, "Ctrl LFO1: Sync to Beat", -1, 1},
    {"Ctrl LFO2: Wave Type", 4, 7, "Ctrl LFO2: Sync to Beat", -1, 1},
    {"Osc 2: Sync Mode", 1, 1, "Osc 2: Freq Env: Mod Type", -1, 1},
    {"Osc 3: Sync Mode", 1, 1, "Osc 3: Freq Env: Mod Type", -1, 1},
    QV_MOD_RULES(1),
    QV_MOD_RULES(2),
    QV_MOD_RULES(3),
    QV_MOD_RULES(4),
};
#undef QV_MOD_RULES

constexpr int kRuleCount = int(sizeof kRules / sizeof kRules[0]);

struct ResolvedRule {
  int32_t changed;
  int32_t target;
};

// The rules' parameter indices, resolved once.
const ResolvedRule* ResolvedRules() {
  static const struct Table {
    ResolvedRule rows[kRuleCount];
    Table() {
      for (int i = 0; i < kRuleCount; ++i)
        rows[i] = ResolvedRule{ParameterIndexFromName(kRules[i].changed), ParameterIndexFromName(kRules[i].target)};
    }
  } table;
  return table.rows;
}

}  // namespace

// ---- control -> engine ----

void CQuillarventProcess::UpdateControlValueInAlgorithm(int32_t index) {
  // Pushed from the engine: the word already holds the value, and nothing follows from it.
  if (!engine_ || pushingFromEngine_) return;
  try {
    CPluginControl* control = GetControl(index);
    if (!control) return;
    if (index == kMasterBypassControl) {
      engine_->SetHostBypass(DiscreteStepFromValue(control->GetValue(), 0, 1) != 0);
      return;
    }
    if (index >= kFirstEasyControl && index <= kLastParameterControl) {
      if (auto* easy = dynamic_cast<CQuillarventContinuousControl*>(control)) easy->ApplyToParameter();
      const EasySlot* slots = GetEasySlots();
      if (easyGuard_ || !slots) return;
      const EasySlot& slot = slots[index - kFirstEasyControl];
      const int32_t n = LoadEasySlotCount(slot);
      for (int32_t k = 0; k < n; ++k) {
        const int32_t q = LoadEasySlotParameter(slot, k);
        if (q >= 0 && q < kStoreParamCount) SetControlValue(q + 1, control->GetValue());
      }
      return;
    }
    switch (index) {
      case kPresetInfoControl: ShowPresetInfoDialog(); return;
      case kTuningControl: ShowTuningDialog(); return;
      case kMidiLinksControl: ShowMidiLinksDialog(); return;
      case kEasyParametersControl: ShowEasyParametersDialog(); return;
      default: break;
    }
    if (index < 2 || index >= kFirstEasyControl) return;
    const int32_t p = index - 1;
    if (auto* d = dynamic_cast<CQuillarventDiscreteControl*>(control)) {
      d->ApplyToParameter();
      ApplyDependencyRules(p, d->GetStep());
      return;
    }
    auto* c = dynamic_cast<CQuillarventContinuousControl*>(control);
    if (!c) return;
    c->ApplyToParameter();
    const int32_t* links = GetEasyLinks();
    const int32_t k = links ? __atomic_load_n(&links[p], __ATOMIC_RELAXED) : -1;
    if (k >= 0 && k < kEasySlotCount) {
      ScopedFlag guard(easyGuard_);
      SetControlValue(kFirstEasyControl + k, control->GetValue());
    }
  } catch (...) {
    WriteLogLine("ERROR: UpdateControlValueInAlgorithm failed!", kLogMessage);
    throw;
  }
}

void CQuillarventProcess::ApplyDependencyRules(int32_t parameter, int32_t step) {
  const ResolvedRule* resolved = ResolvedRules();
  for (int i = 0; i < kRuleCount; ++i) {
    const DependencyRule& r = kRules[i];
    if (resolved[i].changed != parameter || step < r.fromStep || step > r.toStep || resolved[i].target < 0) continue;
    if (r.onlyWhenTargetStep >= 0) {
      auto* t = dynamic_cast<CQuillarventDiscreteControl*>(GetControl(resolved[i].target + 1));
      if (!t || t->GetStep() != r.onlyWhenTargetStep) continue;
    }
    SetDependentStep(resolved[i].target, r.newStep);
  }
  UpdatePattern1StepViews();
  UpdatePattern2StepViews();
  UpdateArpeggiatorStepViews();
}

// Set without the host: it records the change the user made, not what follows from it.
void CQuillarventProcess::SetDependentStep(int32_t parameter, int32_t step) {
  auto* d = dynamic_cast<CQuillarventDiscreteControl*>(GetControl(parameter + 1));
  if (!d) return;
  d->SetStep(step);
  RefreshControlViews(parameter + 1);
}

// ---- engine -> control ----

void CQuillarventProcess::SetControlFromEngine(int32_t index, bool direct) {
  if (!engine_ || index == kMasterBypassControl) return;
  if (index < 2 || index > kLastParameterControl) return;
  try {
    CPluginControl* control = GetControl(index);
    if (!control) return;
    const ParameterValue w = engine_->GetPreset()->GetParameterWord(index - 1);
    int32_t value;
    if (auto* d = dynamic_cast<CQuillarventDiscreteControl*>(control))
      value = DiscreteValueFromStep(w >> 7, 0, d->GetMaximum());
    else
      value = ControlValueFromParameterValue(w);
    if (direct) SetControlValueSkippingHost(index, value);
    else SetControlValue(index, value);
  } catch (...) {
    WriteLogLine("ERROR: SetChunk failed!", kLogMessage);
    throw;
  }
}

// A control that already shows the engine's word is left alone: the host hears only of changes.
void CQuillarventProcess::PushControlFromEngine(int32_t index) {
  CPluginControl* control = GetControl(index);
  if (!control) return;
  const ParameterValue w = engine_->GetPreset()->GetParameterWord(index - 1);
  auto* d = dynamic_cast<CQuillarventDiscreteControl*>(control);
  const int32_t value = d ? DiscreteValueFromStep(w >> 7, 0, d->GetMaximum()) : ControlValueFromParameterValue(w);
  if (control->GetValue() == value) return;
  ScopedFlag pushing(pushingFromEngine_);
  SetControlFromEngine(index, false);
}

// What the audio thread changed since the last idle (MIDI links, program changes, a staged
// preset): a staged preset or a program change may have moved any word, so then every control
// follows.
void CQuillarventProcess::PushChangesFromEngine() {
  EngineChanges changes;
  if (!engine_->TakeChanges(changes)) return;
  if (changes.presetApplied || changes.programChanged) {
    for (int32_t c = 2; c <= kLastParameterControl; ++c) PushControlFromEngine(c);
    return;
  }
  for (int32_t p = changes.NextParameter(1); p >= 0; p = changes.NextParameter(p + 1)) PushControlFromEngine(p + 1);
}

void CQuillarventProcess::SyncEasyControls() {
  const EasySlot* slots = GetEasySlots();
  if (!slots) return;
  for (int32_t k = 0; k < kEasySlotCount; ++k) {
    if (LoadEasySlotCount(slots[k]) < 1) continue;
    const int32_t q = LoadEasySlotParameter(slots[k], 0);
    CPluginControl* easy = GetControl(kFirstEasyControl + k);
    CPluginControl* first = q >= 0 && q < kStoreParamCount ? GetControl(q + 1) : nullptr;
    if (!easy || !first || easy->GetValue() == first->GetValue()) continue;
    // Under the guard: the Easy control follows its first parameter and moves no other.
    ScopedFlag guard(easyGuard_);
    SetControlValue(kFirstEasyControl + k, first->GetValue());
  }
}

void CQuillarventProcess::DoTokenIdle() {
  try {
    CProcess::DoTokenIdle();
    WritePendingLogLines();
    if (IsClosing() || !engine_) return;
    PushChangesFromEngine();
    if (!IsWindowOpen()) return;
    SyncEasyControls();
    UpdateEasyLabels();
    if (CQuillarventDialogView* view = GetDialogView()) view->TrackHoverValueBox();
  } catch (...) {
    WriteLogLine("ERROR: DoTokenIdle failed!", kLogMessage);
    throw;
  }
}

// ---- dialogs and keys ----

// Each dialog belongs to this process, which ends it (as Cancel) when its window closes or it is
// deleted: after a dialog returns, nothing here touches the process any more.
bool CQuillarventProcess::MayOpenDialog() const {
  return engine_ && IsWindowOpen() && !rendering_.load(std::memory_order_acquire);
}

// The window's hovered control view.
int32_t CQuillarventProcess::HoveredControlIndex() const {
  CQuillarventDialogView* view = GetDialogView();
  CControlEditor* hovered = view ? view->GetHoveredView() : nullptr;
  return hovered ? hovered->GetControlIndex() : 0;
}

void CQuillarventProcess::ShowPresetInfoDialog() {
  if (!MayOpenDialog()) return;
  AcquireSharedEngine(kHostStandalone, 1, 0, 0);
  CRtasDialogOwner owner(this);
  GetRtasDialogs()->PresetInfo(engine_.get());
}

void CQuillarventProcess::ShowTuningDialog() {
  if (!MayOpenDialog()) return;
  AcquireSharedEngine(kHostStandalone, 1, 0, 0);
  CRtasDialogOwner owner(this);
  GetRtasDialogs()->Tuning(engine_.get(), &tuningParser_);
}

void CQuillarventProcess::ShowEasyParametersDialog() {
  if (!MayOpenDialog()) return;
  AcquireSharedEngine(kHostStandalone, 1, 0, 0);
  CRtasDialogOwner owner(this);
  GetRtasDialogs()->EasyParameters(engine_.get());
}

void CQuillarventProcess::ShowMidiLinksDialog(int32_t controlIndex) {
  if (!MayOpenDialog()) return;
  AcquireSharedEngine(kHostStandalone, 1, 0, 0);
  CRtasDialogOwner owner(this);
  GetRtasDialogs()->MidiLinks(engine_.get(), &midiLinksParser_, controlIndex >= 0 ? controlIndex : HoveredControlIndex());
}

bool CQuillarventProcess::HandleKeyCommand(const EventRecord& event) {
  if (!IsWindowOpen() || event.what != kKeyDownEvent || event.modifiers != kKeyCommandModifier) return false;
  switch (char(event.message & 0xFF)) {
    case 'e': ShowEasyParametersDialog(); return true;
    case 'i': ShowPresetInfoDialog(); return true;
    case 'l': ShowMidiLinksDialog(); return true;
    case 't': ShowTuningDialog(); return true;
    default: return false;
  }
}

int32_t CQuillarventProcess::SetViewPort(PlugInPort* port) {
  int32_t result = 0;
  try {
    // The dialogs of the window end with it, first, while what they edit is there.
    if (!port) EndRtasDialogsOf(this);
    result = CProcess::SetViewPort(port);
    if (port) {
      easyGuard_ = false;
      nativeWindow_ = port->nativeWindow;
      FindWindowViews();
    } else {
      ForgetWindowViews();
    }
  } catch (...) {
    WriteLogLine("ERROR: SetViewPort failed!", kLogMessage);
  }
  return result;
}

}  // namespace qv
