/*
 * Sets up what the library needs to offer the plug-in: the group registers views and names, then
 * adds a process type whose creator function builds an engine and the process that owns it.
 * CreateProcessType stores the host's variable-buffer answer, which must be there before
 * SetUpProcess, since that picks the version for the shared engine by it. The shared engine is
 * acquired by the first SetUpProcess and given back in ReleaseType, with ModuleSharedState set and
 * cleared alongside the type's own pointer.
 */
#include "rtas/QuillarventGroup.h"

#include <cmath>
#include <memory>
#include <new>

#include "dae/DaeApi.h"
#include "rtas/QuillarventProcess.h"
#include "synth/SharedEngineState.h"
#include "synth/SynthEngine.h"

namespace qv {

std::atomic<int32_t> VariableBufferFlag{0};
std::atomic<int32_t> CurrentHostBlockLength{512};
CSharedEngineState* ModuleSharedState = nullptr;

namespace {

CVoiceFactory* voiceFactory = nullptr;

const char kManufacturerNames[] = "Qorda Audio\nQorda\n";
const char kPlugInNames[] = "Quillarvent Plug-In\nQuillarventPlugIn\nQuillarvent\nQuilVt";
const char kTypeNames[] = "Quillarvent\nQuilVt";

// The window's view classes in registration order: the library's own, or the program's.
struct ViewRegistration {
  const char* name;
  // True for the program's own class, false for one the library supplies.
  bool own;
};
const ViewRegistration kViews[] = {
    {"BackgroundPictView", false}, {"MultiPanelView", false}, {"TabView", true},
    {"SliderNv", true},            {"PictDialControlEditor", false}, {"UpDownButton", true},
    {"ControlLabel", true},        {"ControlPicture", true},  {"StaticCustomText", false},
    {"PictButton", false},         {"TextCustomPopup", true}, {"PictDropdown", true},
    {"Picture", false},            {"Label", true},
};

CEffectProcess* CreateProcess() {
  try {
    std::unique_ptr<CSynthEngine> engine(new CSynthEngine);
    if (voiceFactory) engine->SetVoiceFactory(voiceFactory);
    auto* process = new CQuillarventProcess(engine.get());
    // The process owns the engine once constructed, so the local pointer lets go only now. If
    // allocating the process throws, the engine is still freed and the creator returns null.
    engine.release();
    return process;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

int32_t AskVariableBufferSupport() {
  int32_t answer = 0;
  if (FicGestalt(QV_DAE_SELECTOR_VARIABLE_BUFFERS, &answer) != kDaeNoError) return 0;
  return answer;
}

// The negated comparison also catches NaN. The cap comes before the conversion, so the result
// always fits an int32_t: 44099.6 gives 44100, 2000000 gives 1000000, and infinity gives 0, not
// the cap.
int32_t SampleRateFromHost(double rate) {
  if (!(rate > 0.0) || !std::isfinite(rate)) return 0;
  if (rate > 1000000.0) rate = 1000000.0;
  return int32_t(std::nearbyint(rate));
}

// ---- group ----

CQuillarventGroup::~CQuillarventGroup() = default;

int32_t CQuillarventGroup::InitialiseGroup() {
  CEffectGroupMIDI::InitialiseGroup();
  // The view classes the layout description names; the own classes are made by the window's
  // view code, which registers its creators with them.
  for (const ViewRegistration& v : kViews) {
    Str255 name;
    CopyCStringToPString(v.name, name);
    if (v.own) RegisterOwnView(name, nullptr);
    else RegisterLibraryView(name);
  }
  SetManufacturerNames(kManufacturerNames, kManufacturerId);
  SetPlugInNames(kPlugInNames, 1);
  return 0;
}

int32_t CQuillarventGroup::CreateProcessType() {
  auto* type = new (std::nothrow) CQuillarventProcessType;
  if (!type) return -1;
  type->SetTypeNames(kTypeNames);
  type->SetNextSetting(2);
  type->AddOption(5);
  VariableBufferFlag.store(AskVariableBufferSupport(), std::memory_order_relaxed);
  // The same stored answer chooses the path in CQuillarventProcess::RenderAudio, so this option
  // and the way buffers are rendered go together.
  if (VariableBufferFlag.load(std::memory_order_relaxed) != 0) type->AddOption(48);
  type->DefineStemFormats(1, 1);
  type->AttachProcessCreator(&CreateProcess);
  type->AddOption(8);
  AddProcessType(type);
  return 0;
}

// ---- process type ----

CQuillarventProcessType::CQuillarventProcessType() : CEffectTypeRTAS(kPlugInTypeId, kProductId, kPlugInCategory) {}

// ReleaseType clears shared_, so the shared engine is not given back twice when the type was
// released before its destruction.
CQuillarventProcessType::~CQuillarventProcessType() { CQuillarventProcessType::ReleaseType(); }

int32_t CQuillarventProcessType::InitialiseType() {
  CEffectTypeRTAS::InitialiseType();
  shared_ = nullptr;
  return 0;
}

int32_t CQuillarventProcessType::ReleaseType() {
  const int32_t result = CEffectTypeRTAS::ReleaseType();
  if (shared_) {
    ReleaseSharedEngine();
    shared_ = nullptr;
    ModuleSharedState = nullptr;
  }
  return result;
}

int32_t CQuillarventProcessType::SetUpProcess(ProcessRecord* record) {
  // Later processes find the state held and leave its sample rate as the first one set it.
  if (!shared_) {
    const bool variable = VariableBufferFlag.load(std::memory_order_relaxed) != 0;
    shared_ = AcquireSharedEngine(kHostRtas, int16_t(variable ? 7 : 6), int16_t(variable ? 0 : 9), 0);
    ModuleSharedState = shared_;
    shared_->SetSampleRate(SampleRateFromHost(GetSampleRate()));
  }
  return CEffectTypeRTAS::SetUpProcess(record);
}

void CQuillarventProcessType::SetVoiceFactory(CVoiceFactory* factory) { voiceFactory = factory; }

}  // namespace qv

CProcessGroupInterface* NewPlugInGroup() { return new (std::nothrow) qv::CQuillarventGroup; }
