// Module base of every voice building block (voice, oscillators, filters, envelopes, adders,
// multipliers) and of the engine's audio-input source modules.
//
// A module renders one internal block of EngineBlockSize samples into its output buffer through
// one of two render kernels: renderWrite replaces the block, renderAdd adds into it. Whoever owns
// the module (the voice for its render list, the engine for its global modulators) calls
// Render() once per internal block, sources before their consumers. Input ports hold the source's
// output buffer as it was when the port was connected. Kernels are picked by SelectRenderKernels
// once the parameters and connections are final, so the per-block path decides nothing.
//
// Everything here runs on the audio thread (or during set-up while nothing renders); the only
// data another thread touches are the parameter words, which modules read in place.
#pragma once
#include <cstdint>

#include "params/ParamTypes.h"

namespace qv {

class CSharedEngineState;
class CEngineContext;
class CMIDISynth;

enum ModuleState : int32_t { kModuleHeld = 0, kModuleReleased = 1, kModuleIdle = 2 };

// Renders exactly one engine block for one module; allocates nothing and takes no lock.
using RenderKernel = void (*)(CMIDISynth* module);

// What the engine hands a voice (and a voice its modules) for a note-on or note-off.
struct NoteEvent {
  uint8_t status;      // 0x8n note-off, 0x9n note-on
  uint8_t note;
  uint8_t velocity;
  uint8_t data3;
  int32_t startDelay;  // internal block of the event within its host block
};

// Module type identifiers given at construction; nothing depends on them.
enum ModuleTypeId : int32_t {
  kModuleTypeMath = 1,           // CAdder, CMultiplier, CSweepingFilter2
  kModuleTypeLayerOsc = 4,       // CAdditiveWaveTableSynth
  kModuleTypeModulatorOsc = 5,   // CWaveTableOscillator
  kModuleTypeAudioInput = 7,     // the engine's audio-input source modules
  kModuleTypeAmpEnvelope = 9,    // amplitude and modulator envelopes
  kModuleTypeFreqEnvelope = 10,  // CFrequencyEnvelopeGenerator
  kModuleTypeFilterEnvelope = 11,
  kModuleTypeVoice = 16,         // CComplexMidiSynth
};

// HandleMidiEvent results.
enum NoteEventResult : int32_t {
  kNoteAccepted = 0,
  kNoteNotANote = 1,
  kNoteBusy = 2,          // note-on while another note sounds
  kNoteOffIgnored = 3,    // note-off for another note, or not held
  kNoteRepeated = 4,      // note-on of the note already held
};

constexpr int kModuleInputPorts = 8;

struct ModuleInputPort {
  CMIDISynth* source;
  float* buffer;  // kOwnOutputMarker when the module reads its own output
  bool connected;
};

struct ModuleConsumer {
  CMIDISynth* module;  // none for the engine mix or another module's buffer
  int16_t port;
};

class CMIDISynth {
 public:
  // Value stored in a port whose source is the module itself.
  static float* const kOwnOutputMarker;

  CMIDISynth(int32_t sampleRate, int16_t interpolationPoints, int32_t moduleType,
             CSharedEngineState* sharedState);
  virtual ~CMIDISynth();
  CMIDISynth(const CMIDISynth&) = delete;
  CMIDISynth& operator=(const CMIDISynth&) = delete;

  // Virtual operations, in slot order.
  virtual void NoteOn();
  virtual void NoteOff();
  virtual void SetBlockSize(int16_t blockSize, int16_t hostBlockSize);
  virtual bool IsInactive();
  virtual bool AcceptsBlockRateInput(int port);
  virtual bool AddConsumer(CMIDISynth* module, int16_t port);
  virtual bool RemoveConsumer(CMIDISynth* module);
  virtual void SetModuleType(int32_t typeId);
  virtual void SetEngine(CEngineContext* engine);
  virtual void ResetNoteState();
  virtual void Stop(bool hard);
  virtual int HandleMidiEvent(const NoteEvent& e);
  virtual void BindParams(ParameterValue* block);
  virtual void SetSampleRate(int32_t rate);
  virtual void SetInterpolationPoints(int16_t n);
  virtual int GetSampleRate();
  virtual int GetInterpolationPoints();
  virtual void SelectRenderKernels();

  void ClearConnections();
  bool ConnectInput(CMIDISynth* source, int port);
  bool DisconnectInput(int port);
  void SetOutputBuffer(float* buffer) { outputBuffer = buffer; addToOutput = false; }
  float* GetOutputBuffer() const { return outputBuffer; }
  void OutputToEngineMix(bool add);
  bool OutputIntoBufferOf(CMIDISynth* module);
  void SetInactive(bool flag) { inactive = flag; }
  bool HasBlockRateOutput() const { return blockRateOutput; }
  int16_t GetNote() const { return note; }
  ModuleState GetState() const { return state; }
  int32_t GetConsumerCount() const { return consumerCount; }
  CEngineContext* GetEngine() const { return engine; }

  // Consumer entries; null for a module that only counts its consumers (see SetConsumerStorage).
  const ModuleConsumer* GetConsumers() const { return consumers; }
  int32_t GetConsumerCapacity() const { return consumerCapacity; }

  // The buffer a kernel reads at port p (the own output when the port says so).
  float* InputBuffer(int port) const {
    float* b = inputs[port].buffer;
    return b == kOwnOutputMarker ? outputBuffer : b;
  }

  // One internal block through the kernel that addToOutput selects.
  void Render() {
    RenderKernel k = addToOutput ? renderAdd : renderWrite;
    if (k) k(this);
  }

  // Fields are open to the subclasses' kernels and to the voice that wires them. The ones every
  // render touches come first.
  RenderKernel renderWrite = nullptr;
  RenderKernel renderAdd = nullptr;
  float* outputBuffer = nullptr;
  ParameterValue* parameterBlock = nullptr;
  CEngineContext* engine = nullptr;
  int32_t runningPosition = 0;
  int16_t blockSize = 0;
  int16_t channelMode = 1;
  ModuleState state = kModuleIdle;
  int32_t hardState = kModuleIdle;
  bool addToOutput = false;
  bool inactive = false;
  bool blockRateOutput = false;
  int16_t hostBlockSize = 0;
  int16_t interpolationPoints;
  int16_t note = 0;
  int16_t noteChannel = -1;
  int16_t velocity = 0;
  int16_t startDelay = 0;
  int32_t sampleRate;
  ModuleInputPort inputs[kModuleInputPorts];
  int32_t moduleType;
  CSharedEngineState* sharedState;

 protected:
  // A module whose kernel selection inspects its consumers keeps them in storage of its own,
  // sized for what its type can feed (AddConsumer refuses beyond capacity). Without storage a
  // module only counts its consumers and never refuses one: the engine-level sources, which
  // every voice may read, work that way. Call from the constructor.
  void SetConsumerStorage(ModuleConsumer* storage, int32_t capacity);

 private:
  ModuleConsumer* consumers = nullptr;
  int32_t consumerCapacity = 0;
  int32_t consumerCount = 0;
};

}  // namespace qv
