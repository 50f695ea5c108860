// The RTAS module's plug-in group and its one process type, and the values all instances of
// the module share.
//
// The library's NewPlugIn calls NewPlugInGroup (the program's only entry); the group names the
// maker and the plug-in, registers the window's view classes and creates the process type. The
// type owns the process-wide CSharedEngineState from the first SetUpProcess to ReleaseType and
// makes one CQuillarventProcess with its own engine per instance. Main thread only, except the
// module values the render callback reads (atomics).
#pragma once
#include <atomic>
#include <cstdint>

#include "pll/PlugInGroup.h"

namespace qv {

class CSharedEngineState;
class CVoiceFactory;

constexpr uint32_t kManufacturerId = 0x71726461u;  // 'qrda'
constexpr uint32_t kProductId = 0x71767374u;       // 'qvst'
constexpr uint32_t kPlugInTypeId = 0x71767274u;    // 'qvrt'
constexpr int32_t kPlugInCategory = 2048;

// ---- module values (all instances) ----
// The host's "vqta" answer (non-zero: render calls come with buffers of any length), asked when
// the process type is created.
extern std::atomic<int32_t> VariableBufferFlag;
// The block length last handed to an engine (512 until the first render); every process
// compares against and updates this one value.
extern std::atomic<int32_t> CurrentHostBlockLength;
// The shared state the process type holds (null outside SetUpProcess .. ReleaseType).
extern CSharedEngineState* ModuleSharedState;

// The host's answer to "vqta"; a failed question counts as 0.
int32_t AskVariableBufferSupport();
// The host's sample rate as the engine takes it: rounded to the nearest Hz, 0 for a rate that
// is not a positive finite number, at most 1000000.
int32_t SampleRateFromHost(double rate);

class CQuillarventGroup : public CEffectGroupMIDI {
 public:
  ~CQuillarventGroup() override;
  int32_t InitialiseGroup() override;
  int32_t CreateProcessType() override;
};

class CQuillarventProcessType : public CEffectTypeRTAS {
 public:
  CQuillarventProcessType();
  ~CQuillarventProcessType() override;

  int32_t InitialiseType() override;
  int32_t ReleaseType() override;
  // The first process acquires the shared state with the host's version (7.0 with variable
  // buffers, else 6.9) and sets its sample rate; every process then goes through the library.
  int32_t SetUpProcess(ProcessRecord* record) override;

  CSharedEngineState* GetSharedState() const { return shared_; }

  // Tests: the voices of every engine made from now on (null: the engine's own).
  static void SetVoiceFactory(CVoiceFactory* factory);

 private:
  CSharedEngineState* shared_ = nullptr;
};

}  // namespace qv
