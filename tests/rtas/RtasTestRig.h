// The RTAS tests' rig: the module's entry layer linked into the test, driven through our test
// host as the Pro Tools host would, in a private folder tree with a log that writes every
// line. Engines made while a rig lives use the rig's test voices (a constant level while a
// note sounds), so that timing shows in the output: at kUnitLevel, through a chain that passes
// the mix (SetUp), a note sounds exactly 1 once the first block after a reset has faded in.
#pragma once
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dae/DaeApi.h"
#include "digiext/DigiExtApi.h"
#include "engine/params/SharedStateTestSupport.h"
#include "engine/synth/EngineTestVoice.h"
#include "params/ParameterTable.h"
#include "pll/PlugInEntry.h"
#include "pll/ViewKit.h"
#include "rtas/QuillarventGroup.h"
#include "rtas/QuillarventProcess.h"
#include "rtashost/RtasHost.h"

namespace qvtest {

inline qvhost::ModuleEntries LinkedModule() {
  qvhost::ModuleEntries e;
  e.open = &PlugInOpen;
  e.newPlugIn = &PlugInNew;
  e.getRoutineDescriptor = &PlugInGetRoutineDescriptor;
  e.close = &PlugInClose;
  return e;
}

inline int32_t IndexOfParameter(const char* name) {
  for (int32_t i = 0; i < qv::kStoreParamCount; ++i)
    if (std::string(qv::GetParameterName(i)) == name) return i;
  ADD_FAILURE() << "no parameter " << name;
  return -1;
}
// The control that stands for a parameter: control c is parameter c - 1 (control 1 is the master bypass).
inline int32_t Control(const std::string& parameter) { return IndexOfParameter(parameter.c_str()) + 1; }

class RtasRig {
 public:
  // vqta: the DAE's answer (gestaltError != 0: the question fails). settings: more lines of
  // the general settings file.
  explicit RtasRig(int32_t vqta = 1, int32_t gestaltError = 0, double rate = 44100.0,
                   const std::string& settings = std::string())
      : root_("rtas") {
    MakeFolders(Join(root_.base(), "Config"));
    WriteFileBytes(Join(root_.base(), "Config", "QuillarventConfig.txt"),
                   "Type=Quillarvent General Settings\nVersion=1.0\nLog Level=Message\nLog Stack Level=8\n" +
                       settings);
    DaeSetGestaltAnswer(QV_DAE_SELECTOR_VARIABLE_BUFFERS, vqta, gestaltError);
    factory.releaseBlocks = 2;
    factory.level = kUnitLevel;
    qv::CQuillarventProcessType::SetVoiceFactory(&factory);
    host.SetSampleRate(rate);
    opened = host.Open(LinkedModule());
  }
  ~RtasRig() {
    host.Call(kQvOpReleaseType, nullptr, nullptr);
    host.Close();
    qv::CQuillarventProcessType::SetVoiceFactory(nullptr);
  }

  void* SetUp(int16_t index = 0) {
    void* p = host.SetUpProcess(index);
    if (p) PassMixThrough(Engine(p));
    return p;
  }
  static qv::CQuillarventProcess* Process(void* handle) {
    return dynamic_cast<qv::CQuillarventProcess*>(static_cast<CEffectProcess*>(handle));
  }
  static qv::CSynthEngine* Engine(void* handle) { return Process(handle)->GetEngine(); }

  // One variable-mode buffer into left/right (resized to count).
  int32_t Render(void* p, int32_t count) {
    left.assign(size_t(count > 0 ? count : 0), -1.0f);
    right.assign(left.size(), -1.0f);
    return host.RenderVariable(p, count, left.data(), right.data());
  }
  int32_t RenderFixed(void* p, int32_t length) {
    left.assign(size_t(length), -1.0f);
    right.assign(left.size(), -1.0f);
    return host.RenderFixed(p, length, left.data(), right.data());
  }
  // The first frame of the buffer where the output is heard (-1 when silent). A note in the first
  // block after a reset is heard from the block's second frame: the fade-in starts at 0.
  int32_t FirstSound() const {
    for (size_t i = 0; i < left.size(); ++i)
      if (std::fabs(left[i]) >= kInaudible) return int32_t(i);
    return -1;
  }

  int32_t Get(void* p, int32_t control) {
    QvControlValue a{control, 0, 0};
    EXPECT_EQ(host.Call(kQvOpGetControlValue, p, &a), kQvOk);
    return a.result;
  }
  void Set(void* p, int32_t control, int32_t value) {
    QvControlValue a{control, value, 0};
    EXPECT_EQ(host.Call(kQvOpSetControlValue, p, &a), kQvOk);
  }
  qv::ParameterValue Word(void* p, int32_t parameter) {
    return Engine(p)->GetPreset()->GetParameterWord(parameter);
  }
  void Idle(void* p) { EXPECT_EQ(host.Call(kQvOpIdle, p, nullptr), kQvOk); }
  void OpenWindow(void* p) {
    QvWindowArgs a{this};
    EXPECT_EQ(host.Call(kQvOpOpenWindow, p, &a), kQvOk);
  }
  // A mouse-down at a window point (the mouse there, no button held after it); what the module
  // answered it handled.
  int32_t Click(void* p, int16_t v, int16_t h, uint16_t modifiers) {
    DxSetMouse(DxPoint{v, h}, 0);
    QvEventArgs a{};
    a.event.what = kMouseDownEvent;
    a.event.whereV = v;
    a.event.whereH = h;
    a.event.modifiers = modifiers;
    EXPECT_EQ(host.Call(kQvOpMouseDown, p, &a), kQvOk);
    return a.handled;
  }
  // The window tests' start: the module's resource file open, the full window's layout, no
  // mouse script, the mouse resting outside the window, the ticks standing at 1000.
  static void PrepareWindows() {
    ASSERT_EQ(DxOpenResourceFile(QV_RTAS_RESOURCE_FILE), kDxNoError);
    DxSetMouseScript(nullptr, 0);
    DxSetMouse(DxPoint{599, 759}, 0);
    DxSetTicks(1000);
    SetWindowLayoutId(1000);
  }
  void Prime(void* p) {
    QvIntArgs a{0, 0};
    EXPECT_EQ(host.Call(kQvOpPrime, p, &a), kQvOk);
  }

  std::string LogPath() const { return Join(root_.base(), "Logs", "QuillarventLog.txt"); }
  std::vector<std::string> LogLines() const { return ReadLines(LogPath()); }
  int CountLogLines(const std::string& line) const {
    int n = 0;
    for (const std::string& l : LogLines()) n += l == line;
    return n;
  }
  const ScopedFolderRoot& root() const { return root_; }

 private:
  ScopedFolderRoot root_;

 public:
  TestVoiceFactory factory;
  qvhost::CRtasHost host;
  int32_t opened = kQvErrorNotReady;
  std::vector<float> left, right;
};

}  // namespace qvtest
