// Our own VST 2.3 plug-in base classes: AudioEffect (the AEffect record, the dispatcher and the
// defaults), AudioEffectX (the 2.x requests and the calls to the host) and AEffEditor (the
// editor base the dispatcher's editor opcodes reach).
//
// A plug-in derives from AudioEffectX, fills the record in its constructor and overrides what it
// supports; everything else answers the interface's defaults. The host reaches the object only
// through the record's function pointers, which route here:
// - the host's UI thread calls the dispatcher (all opcodes but effProcessEvents), setParameter
//   and getParameter; effClose deletes the object after close();
// - the host's audio thread calls process, processReplacing and the dispatcher's
//   effProcessEvents, and some hosts setParameter.
// No exception crosses back into the host: the dispatcher answers 0 when one escapes.
#pragma once
#include <cstdint>

#include "platform/vst2/AEffect.h"

namespace vst2 {

class AEffEditor;

// The module of the plug-in's library, kept by its attach callback (null in a program that
// links the plug-in statically).
extern void* PluginModuleHandle;

class AudioEffect {
 public:
  // The record starts as the interface's defaults: 1 input, 2 outputs, unique id "NoEf",
  // version 1, no flags; sample rate 44100 and block size 1024 until the host says otherwise.
  AudioEffect(HostCallback host, int32_t programs, int32_t params);
  virtual ~AudioEffect();  // deletes the editor
  AudioEffect(const AudioEffect&) = delete;
  AudioEffect& operator=(const AudioEffect&) = delete;

  AEffect* getAeffect() { return &cEffect; }
  virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

  // ---- UI thread ----
  virtual void open() {}
  virtual void close() {}
  virtual void suspend() {}
  virtual void resume() {}
  virtual void setSampleRate(float rate) { sampleRate = rate; }
  virtual void setBlockSize(int32_t frames) { blockSize = frames; }
  virtual void setProgram(int32_t program) { curProgram = program; }
  virtual int32_t getProgram() { return curProgram; }
  virtual void setProgramName(char*) {}
  virtual void getProgramName(char* text) { text[0] = 0; }
  virtual void getParameterLabel(int32_t, char* text) { text[0] = 0; }
  virtual void getParameterDisplay(int32_t, char* text) { text[0] = 0; }
  virtual void getParameterName(int32_t, char* text) { text[0] = 0; }
  virtual float getVu() { return 0.0f; }
  // Returns the byte count and the data through *data (owned by the plug-in); 0 for none.
  virtual int32_t getChunk(void** data, bool isPreset);
  // Returns the byte count taken, 0 when refused.
  virtual int32_t setChunk(void* data, int32_t byteSize, bool isPreset);

  // ---- UI thread (some hosts: audio thread) ----
  virtual void setParameter(int32_t, float) {}
  virtual float getParameter(int32_t) { return 0.0f; }

  // ---- audio thread ----
  virtual void process(float** inputs, float** outputs, int32_t frames);
  virtual void processReplacing(float** inputs, float** outputs, int32_t frames);

  // Record set-up (constructor).
  void setUniqueID(int32_t id) { cEffect.uniqueID = id; }
  void setNumInputs(int32_t n) { cEffect.numInputs = n; }
  void setNumOutputs(int32_t n) { cEffect.numOutputs = n; }
  void setInitialDelay(int32_t frames) { cEffect.initialDelay = frames; }
  void canProcessReplacing(bool state = true) { SetFlag(effFlagsCanReplacing, state); }
  void programsAreChunks(bool state = true) { SetFlag(effFlagsProgramChunks, state); }
  // Takes ownership; sets the has-editor flag (AEffEditor's constructor calls it).
  void setEditor(AEffEditor* e);
  AEffEditor* getEditor() const { return editor; }

  float getSampleRate() const { return sampleRate; }
  int32_t getBlockSize() const { return blockSize; }
  // The host's VST version (audioMasterVersion), 1 when it answers nothing.
  int32_t getMasterVersion();

 protected:
  void SetFlag(int32_t flag, bool state) {
    cEffect.flags = state ? (cEffect.flags | flag) : (cEffect.flags & ~flag);
  }
  intptr_t CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

  HostCallback audioMaster;
  AEffEditor* editor = nullptr;
  float sampleRate = 44100.0f;
  int32_t blockSize = 1024;
  int32_t numPrograms;
  int32_t numParams;
  int32_t curProgram = 0;
  AEffect cEffect;
};

class AudioEffectX : public AudioEffect {
 public:
  AudioEffectX(HostCallback host, int32_t programs, int32_t params) : AudioEffect(host, programs, params) {}
  intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;

  // ---- requests (UI thread; processEvents on the audio thread) ----
  virtual int32_t processEvents(VstEvents*) { return 0; }
  virtual bool canParameterBeAutomated(int32_t) { return true; }
  virtual bool getProgramNameIndexed(int32_t, int32_t, char*) { return false; }
  virtual int32_t getPlugCategory() { return 0; }
  virtual bool getEffectName(char*) { return false; }
  virtual bool getVendorString(char*) { return false; }
  virtual bool getProductString(char*) { return false; }
  virtual int32_t getVendorVersion() { return 0; }
  virtual int32_t canDo(char*) { return 0; }
  // Questions a plug-in defines for hosts that know it; 0 for any other.
  virtual intptr_t vendorSpecific(int32_t, intptr_t, void*, float) { return 0; }
  virtual int32_t getVstVersion() { return kVstVersion; }
  virtual bool keysRequired() { return false; }
  virtual bool beginSetProgram() { return false; }
  virtual bool endSetProgram() { return false; }

  // Record set-up (constructor).
  void isSynth(bool state = true) { SetFlag(effFlagsIsSynth, state); }

  // ---- calls to the host ----
  // audioMasterGetTime with the filter; null when the host has no answer.
  VstTimeInfo* getTimeInfo(int32_t filter);
  bool wantEvents(int32_t filter = 1);
  bool needIdle();
  // Asks the host's block size; a positive answer becomes the block size field. Returns the field.
  int32_t updateBlockSize();
  // text holds at least 65 bytes; empty when the host answers nothing.
  bool getHostProductString(char* text);
  int32_t getHostVendorVersion();
  bool updateDisplay();
  bool beginEdit(int32_t index);
  bool endEdit(int32_t index);
  bool masterIdle();
};

// The editor base: owned by its effect, reached through the editor opcodes on the UI thread.
class AEffEditor {
 public:
  explicit AEffEditor(AudioEffect* owner);
  virtual ~AEffEditor() = default;
  AEffEditor(const AEffEditor&) = delete;
  AEffEditor& operator=(const AEffEditor&) = delete;

  // *rect := the editor's rectangle (owned by the editor).
  virtual bool getRect(ERect** rect) {
    *rect = nullptr;
    return false;
  }
  virtual bool open(void* parentWindow) {
    systemWindow = parentWindow;
    return true;
  }
  virtual void close() { systemWindow = nullptr; }
  virtual void idle() {}
  virtual void update() {}
  virtual void postUpdate() {}
  // True when the key was used (the host then does not handle it).
  virtual bool onKeyDown(VstKeyCode&) { return false; }
  virtual bool onKeyUp(VstKeyCode&) { return false; }
  virtual bool setKnobMode(int32_t) { return false; }
  virtual bool onWheel(float) { return false; }

  AudioEffect* getEffect() const { return effect; }
  void* getSystemWindow() const { return systemWindow; }

 protected:
  AudioEffect* effect;
  void* systemWindow = nullptr;
};

}  // namespace vst2
