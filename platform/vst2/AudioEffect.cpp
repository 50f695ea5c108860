/*
 * Connects the C record a host holds with the C++ effect object behind it. The host calls the
 * record's function pointers; small static functions find the object through the record's object
 * field and pass each call to its virtual methods. Dispatcher opcodes reach AudioEffectX first,
 * which answers the later ones and hands the rest to AudioEffect. Calls the other way go through
 * CallHost with the same record. The record lives inside the object, so effClose, which deletes
 * the object, must be the last call.
 */
#include "platform/vst2/AudioEffect.h"

#include <cstring>

namespace vst2 {

void* PluginModuleHandle = nullptr;

namespace {

// Null for a null record or an empty object field; the callers then do nothing or answer 0.
AudioEffect* Owner(AEffect* e) { return e ? static_cast<AudioEffect*>(e->object) : nullptr; }

intptr_t VST_CALL DispatchToObject(AEffect* e, int32_t opcode, int32_t index, intptr_t value,
                                   void* ptr, float opt) {
  AudioEffect* object = Owner(e);
  if (!object) return 0;
  intptr_t result = 0;
  // No exception may cross the C boundary into the host, so a failed opcode answers 0. The catch
  // ends before the effClose test, so the object is deleted even when close() throws.
  try {
    result = object->dispatcher(opcode, index, value, ptr, opt);
  } catch (...) {
    result = 0;
  }
  if (opcode == effClose) {
    delete object;  // the record goes with it: the host forgets it after this call
    return 1;
  }
  return result;
}

void VST_CALL ProcessAdding(AEffect* e, float** inputs, float** outputs, int32_t frames) {
  if (AudioEffect* object = Owner(e)) object->process(inputs, outputs, frames);
}

void VST_CALL ProcessReplacing(AEffect* e, float** inputs, float** outputs, int32_t frames) {
  if (AudioEffect* object = Owner(e)) object->processReplacing(inputs, outputs, frames);
}

void VST_CALL SetParameterOfObject(AEffect* e, int32_t index, float value) {
  if (AudioEffect* object = Owner(e)) object->setParameter(index, value);
}

float VST_CALL GetParameterOfObject(AEffect* e, int32_t index) {
  AudioEffect* object = Owner(e);
  return object ? object->getParameter(index) : 0.0f;
}

// Clamps instead of cutting off the high bits: where intptr_t has 64 bits, 2147483648 becomes
// 2147483647, not a negative number.
int32_t ToInt32(intptr_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

}  // namespace

AudioEffect::AudioEffect(HostCallback host, int32_t programs, int32_t params)
    : audioMaster(host), numPrograms(programs), numParams(params) {
  // Clears the record before filling it, so fields not set below, such as flags and initialDelay,
  // reach the host as 0.
  std::memset(&cEffect, 0, sizeof cEffect);
  cEffect.magic = kEffectMagic;
  cEffect.dispatcher = DispatchToObject;
  cEffect.process = ProcessAdding;
  cEffect.setParameter = SetParameterOfObject;
  cEffect.getParameter = GetParameterOfObject;
  cEffect.numPrograms = programs;
  cEffect.numParams = params;
  cEffect.numInputs = 1;
  cEffect.numOutputs = 2;
  cEffect.ioRatio = 1.0f;
  cEffect.object = this;
  cEffect.uniqueID = FourCC('N', 'o', 'E', 'f');
  cEffect.version = 1;
  cEffect.processReplacing = ProcessReplacing;
}

AudioEffect::~AudioEffect() { delete editor; }

// Changes only the pointer and the flag the host reads; an editor that was set before is not
// deleted here.
void AudioEffect::setEditor(AEffEditor* e) {
  editor = e;
  SetFlag(effFlagsHasEditor, e != nullptr);
}

intptr_t AudioEffect::CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  // Without a callback every question is answered 0, which the wrappers turn into their own
  // defaults: version 1, no time info, an unchanged block size.
  return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

int32_t AudioEffect::getMasterVersion() {
  int32_t v = ToInt32(CallHost(audioMasterVersion, 0, 0, nullptr, 0.0f));
  return v ? v : 1;
}

int32_t AudioEffect::getChunk(void** data, bool) {
  *data = nullptr;
  // Null data with a count of 0 tells the host there is nothing to store.
  return 0;
}

int32_t AudioEffect::setChunk(void*, int32_t, bool) { return 0; }

// Without an override the plug-in renders silence rather than leaving the host's buffers as
// they were.
void AudioEffect::process(float**, float**, int32_t) {}

void AudioEffect::processReplacing(float**, float** outputs, int32_t frames) {
  if (!outputs || frames <= 0) return;
  // Clears as many channels as the record announces and skips null ones; 512 frames are 2048 bytes
  // each.
  for (int32_t c = 0; c < cEffect.numOutputs; ++c)
    if (outputs[c]) std::memset(outputs[c], 0, sizeof(float) * size_t(frames));
}

intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  char* text = static_cast<char*>(ptr);
  switch (opcode) {
    case effOpen: open(); return 0;
    case effClose: close(); return 0;
    case effSetProgram:
      // The range is tested before narrowing, so a 64-bit value of 4294967296 is ignored rather
      // than cut to program 0.
      if (value >= 0 && value < numPrograms) setProgram(int32_t(value));
      return 0;
    case effGetProgram: return getProgram();
    case effSetProgramName: if (text) setProgramName(text); return 0;
    case effGetProgramName: if (text) getProgramName(text); return 0;
    case effGetParamLabel: if (text) getParameterLabel(index, text); return 0;
    case effGetParamDisplay: if (text) getParameterDisplay(index, text); return 0;
    case effGetParamName: if (text) getParameterName(index, text); return 0;
    // Scales the level to an integer and drops the fraction: 0.5 gives 16383.
    case effGetVu: return intptr_t(getVu() * 32767.0f);
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize: setBlockSize(ToInt32(value)); return 0;
    case effMainsChanged:
      if (value) resume(); else suspend();
      return 0;
    case effEditGetRect:
      if (!editor || !ptr) return 0;
      return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen: return editor && editor->open(ptr) ? 1 : 0;
    case effEditClose: if (editor) editor->close(); return 0;
    case effEditIdle: if (editor) editor->idle(); return 0;
    case effIdentify: return kEffectIdentity;
    case effGetChunk: return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    // Pointer and byte count arrive as the host sent them, so an override has to check for null
    // and for a count below 1.
    case effSetChunk: return setChunk(ptr, ToInt32(value), index != 0);
    default: return 0;
  }
}

intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  char* text = static_cast<char*>(ptr);
  switch (opcode) {
    case effProcessEvents: return processEvents(static_cast<VstEvents*>(ptr));
    case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
    case effGetProgramNameIndexed:
      return text && getProgramNameIndexed(ToInt32(value), index, text) ? 1 : 0;
    case effGetPlugCategory: return getPlugCategory();
    case effGetEffectName: return text && getEffectName(text) ? 1 : 0;
    case effGetVendorString: return text && getVendorString(text) ? 1 : 0;
    case effGetProductString: return text && getProductString(text) ? 1 : 0;
    case effGetVendorVersion: return getVendorVersion();
    case effCanDo: return text ? canDo(text) : 0;
    case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
    case effGetVstVersion: return getVstVersion();
    // Answered reversed, as the first hosts expected: 0 means the plug-in wants keys.
    case effKeysRequired: return keysRequired() ? 0 : 1;
    case effEditKeyDown:
    case effEditKeyUp: {
      if (!editor) return 0;
      // The virtual key keeps only the low 8 bits of value, and the modifier bits arrive as a
      // float: 3.0 becomes 3.
      VstKeyCode key{index, uint8_t(value), uint8_t(opt)};
      bool used = opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
      return used ? 1 : 0;
    }
    case effSetEditKnobMode: return editor && editor->setKnobMode(ToInt32(value)) ? 1 : 0;
    case effBeginSetProgram: return beginSetProgram() ? 1 : 0;
    case effEndSetProgram: return endSetProgram() ? 1 : 0;
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
  }
}

// Null when the host has no time to give, so callers must test the result before reading it.
VstTimeInfo* AudioEffectX::getTimeInfo(int32_t filter) {
  return reinterpret_cast<VstTimeInfo*>(CallHost(audioMasterGetTime, 0, filter, nullptr, 0.0f));
}

bool AudioEffectX::wantEvents(int32_t filter) { return CallHost(audioMasterWantMidi, 0, filter, nullptr, 0.0f) != 0; }

bool AudioEffectX::needIdle() { return CallHost(audioMasterNeedIdle, 0, 0, nullptr, 0.0f) != 0; }

int32_t AudioEffectX::updateBlockSize() {
  int32_t answer = ToInt32(CallHost(audioMasterGetBlockSize, 0, 0, nullptr, 0.0f));
  // An answer of 0 or less leaves the last known size in place.
  if (answer > 0) blockSize = answer;
  return blockSize;
}

bool AudioEffectX::getHostProductString(char* text) {
  // Emptied first, so the caller reads an empty text if the host writes nothing. The buffer must
  // not be null.
  text[0] = 0;
  return CallHost(audioMasterGetProductString, 0, 0, text, 0.0f) != 0;
}

int32_t AudioEffectX::getHostVendorVersion() {
  return ToInt32(CallHost(audioMasterGetVendorVersion, 0, 0, nullptr, 0.0f));
}

bool AudioEffectX::updateDisplay() { return CallHost(audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f) != 0; }
bool AudioEffectX::beginEdit(int32_t index) { return CallHost(audioMasterBeginEdit, index, 0, nullptr, 0.0f) != 0; }
bool AudioEffectX::endEdit(int32_t index) { return CallHost(audioMasterEndEdit, index, 0, nullptr, 0.0f) != 0; }
bool AudioEffectX::masterIdle() { return CallHost(audioMasterIdle, 0, 0, nullptr, 0.0f) != 0; }

// Runs before the derived editor is constructed, so setEditor may store the pointer but must not
// call the editor's virtual methods.
AEffEditor::AEffEditor(AudioEffect* owner) : effect(owner) {
  if (owner) owner->setEditor(this);
}

}  // namespace vst2
