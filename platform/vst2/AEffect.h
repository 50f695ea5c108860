// Our own VST 2.3 plug-in interface: the record a host sees, the entry signature, the dispatcher
// and host opcodes the instrument uses, and the event, time, rectangle and key records.
//
// Only what the instrument and our test host use is declared. Numbers and layouts are those of
// the published interface (32-bit Windows is the product; the same declarations serve x86-64,
// where pointer-sized fields grow to 8 bytes). Calls cross a C boundary in both directions: the
// host calls the four function pointers of AEffect, the plug-in calls the host callback.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define VST_CALL __cdecl
#else
#define VST_CALL
#endif

namespace vst2 {

struct AEffect;

// The host callback: (effect, opcode, index, value, ptr, opt) -> result.
using HostCallback = intptr_t(VST_CALL*)(AEffect* effect, int32_t opcode, int32_t index,
                                         intptr_t value, void* ptr, float opt);
using DispatcherProc = intptr_t(VST_CALL*)(AEffect* effect, int32_t opcode, int32_t index,
                                           intptr_t value, void* ptr, float opt);
using ProcessProc = void(VST_CALL*)(AEffect* effect, float** inputs, float** outputs,
                                    int32_t sampleFrames);
using SetParameterProc = void(VST_CALL*)(AEffect* effect, int32_t index, float value);
using GetParameterProc = float(VST_CALL*)(AEffect* effect, int32_t index);
// VSTPluginMain (also exported as "main").
using PluginEntryProc = AEffect*(VST_CALL*)(HostCallback host);

constexpr int32_t FourCC(char a, char b, char c, char d) {
  return int32_t((uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
                 (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d)));
}

constexpr int32_t kEffectMagic = FourCC('V', 's', 't', 'P');

struct AEffect {
  int32_t magic;  // kEffectMagic
  DispatcherProc dispatcher;
  ProcessProc process;  // adds into the outputs
  SetParameterProc setParameter;
  GetParameterProc getParameter;
  int32_t numPrograms;
  int32_t numParams;
  int32_t numInputs;
  int32_t numOutputs;
  int32_t flags;  // EffectFlags
  intptr_t reserved1;
  intptr_t reserved2;
  int32_t initialDelay;
  int32_t realQualities;  // unused
  int32_t offQualities;   // unused
  float ioRatio;          // unused
  void* object;  // the plug-in's own object
  void* user;    // the host's
  int32_t uniqueID;
  int32_t version;
  ProcessProc processReplacing;  // overwrites the outputs
  char future[60];
};

// The record holds no 8-byte field, so every 32-bit x86 target (the x86 configuration's Linux
// build too) lays it out as 32-bit Windows does.
#if INTPTR_MAX == INT32_MAX
static_assert(offsetof(AEffect, dispatcher) == 4 && offsetof(AEffect, numPrograms) == 20 &&
                  offsetof(AEffect, flags) == 36 && offsetof(AEffect, reserved1) == 40 &&
                  offsetof(AEffect, initialDelay) == 48 && offsetof(AEffect, ioRatio) == 60 &&
                  offsetof(AEffect, object) == 64 && offsetof(AEffect, user) == 68 &&
                  offsetof(AEffect, uniqueID) == 72 && offsetof(AEffect, processReplacing) == 80 &&
                  offsetof(AEffect, future) == 84 && sizeof(AEffect) == 144,
              "AEffect layout of 32-bit Windows");
#elif INTPTR_MAX == INT64_MAX
static_assert(offsetof(AEffect, dispatcher) == 8 && offsetof(AEffect, numPrograms) == 40 &&
                  offsetof(AEffect, reserved1) == 64 && offsetof(AEffect, object) == 96 &&
                  offsetof(AEffect, uniqueID) == 112 && offsetof(AEffect, processReplacing) == 120 &&
                  sizeof(AEffect) == 192,
              "AEffect layout of 64-bit targets");
#endif

enum EffectFlags : int32_t {
  effFlagsHasEditor = 1 << 0,
  effFlagsCanReplacing = 1 << 4,
  effFlagsProgramChunks = 1 << 5,
  effFlagsIsSynth = 1 << 8,
};

// Dispatcher opcodes (host -> plug-in).
enum EffectOpcode : int32_t {
  effOpen = 0,
  effClose = 1,
  effSetProgram = 2,      // value: program
  effGetProgram = 3,
  effSetProgramName = 4,  // ptr: text
  effGetProgramName = 5,  // ptr: text
  effGetParamLabel = 6,   // index, ptr: text
  effGetParamDisplay = 7,
  effGetParamName = 8,
  effGetVu = 9,
  effSetSampleRate = 10,  // opt: rate
  effSetBlockSize = 11,   // value: frames
  effMainsChanged = 12,   // value: 0 suspend, 1 resume
  effEditGetRect = 13,    // ptr: ERect**
  effEditOpen = 14,       // ptr: parent window
  effEditClose = 15,
  effEditIdle = 19,
  effIdentify = 22,
  effGetChunk = 23,  // ptr: void**, index: 1 = program only; returns the byte count
  effSetChunk = 24,  // ptr: data, value: byte count, index as above
  effProcessEvents = 25,  // ptr: VstEvents*
  effCanBeAutomated = 26,
  effGetProgramNameIndexed = 29,  // value: category, index: program, ptr: text
  effGetPlugCategory = 35,
  effGetEffectName = 45,
  effGetVendorString = 47,
  effGetProductString = 48,
  effGetVendorVersion = 49,
  effVendorSpecific = 50,  // index, value, ptr, opt: a question of the plug-in's own making
  effCanDo = 51,  // ptr: text; 1 yes, -1 no, 0 unknown
  effGetVstVersion = 58,
  effEditKeyDown = 59,  // index: character, value: virtual key, opt: modifiers
  effEditKeyUp = 60,
  effSetEditKnobMode = 61,  // value: knob mode
  effKeysRequired = 57,
  effBeginSetProgram = 67,
  effEndSetProgram = 68,
};

// Host opcodes (plug-in -> host).
enum HostOpcode : int32_t {
  audioMasterAutomate = 0,  // never sent by the instrument
  audioMasterVersion = 1,
  audioMasterIdle = 3,
  audioMasterWantMidi = 6,  // value: 1
  audioMasterGetTime = 7,   // value: filter; returns VstTimeInfo* or 0
  audioMasterNeedIdle = 14,
  audioMasterGetBlockSize = 17,
  audioMasterGetProductString = 33,  // ptr: text of 64 characters
  audioMasterGetVendorVersion = 34,
  audioMasterUpdateDisplay = 42,
  audioMasterBeginEdit = 43,  // index: parameter
  audioMasterEndEdit = 44,
};

constexpr int32_t kVstVersion = 2300;
constexpr int32_t kEffectIdentity = FourCC('N', 'v', 'E', 'f');
constexpr int32_t kPlugCategSynth = 2;

// ---- events ----
enum VstEventType : int32_t { kVstMidiType = 1, kVstSysExType = 6 };

struct VstEvent {
  int32_t type;
  int32_t byteSize;     // of the whole event record
  int32_t deltaFrames;  // from the start of the next processed block
  int32_t flags;
  char data[16];
};

struct VstMidiEvent {
  int32_t type;  // kVstMidiType
  int32_t byteSize;
  int32_t deltaFrames;
  int32_t flags;
  int32_t noteLength;  // ignored
  int32_t noteOffset;  // ignored
  char midiData[4];    // status and up to three data bytes
  char detune;            // ignored
  char noteOffVelocity;   // ignored
  char reserved1;
  char reserved2;
};
static_assert(sizeof(VstEvent) == 32 && sizeof(VstMidiEvent) == 32 && offsetof(VstMidiEvent, deltaFrames) == 8 &&
                  offsetof(VstMidiEvent, midiData) == 24 && offsetof(VstMidiEvent, noteOffVelocity) == 29,
              "event records are 32 bytes");

// A host's list: numEvents pointers (the array runs past its declared two).
struct VstEvents {
  int32_t numEvents;
  intptr_t reserved;
  VstEvent* events[2];
};
#if INTPTR_MAX == INT32_MAX
static_assert(offsetof(VstEvents, reserved) == 4 && offsetof(VstEvents, events) == 8 && sizeof(VstEvents) == 16,
              "VstEvents layout of 32-bit Windows");
#elif INTPTR_MAX == INT64_MAX
static_assert(offsetof(VstEvents, reserved) == 8 && offsetof(VstEvents, events) == 16 && sizeof(VstEvents) == 32,
              "VstEvents layout of 64-bit targets");
#endif

// ---- time ----
enum VstTimeInfoFlags : int32_t {
  kVstTransportChanged = 1,
  kVstTransportPlaying = 1 << 1,
  kVstPpqPosValid = 1 << 9,
  kVstTempoValid = 1 << 10,
};

struct VstTimeInfo {
  double samplePos;  // of the first frame of the current block
  double sampleRate;
  double nanoSeconds;
  double ppqPos;
  double tempo;  // beats per minute
  double barStartPos;
  double cycleStartPos;
  double cycleEndPos;
  int32_t timeSigNumerator;
  int32_t timeSigDenominator;
  int32_t smpteOffset;
  int32_t smpteFrameRate;
  int32_t samplesToNextClock;
  int32_t flags;  // VstTimeInfoFlags
};
// Eight doubles first, then 4-byte fields and no padding: the same on 32-bit Linux, where a
// double in a record is aligned to 4 bytes only, as on Windows, where it is aligned to 8.
static_assert(offsetof(VstTimeInfo, tempo) == 32 && offsetof(VstTimeInfo, timeSigNumerator) == 64 &&
                  offsetof(VstTimeInfo, flags) == 84 && sizeof(VstTimeInfo) == 88,
              "VstTimeInfo layout");

// ---- editor records ----
struct ERect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

// A key the host hands to the editor (effEditKeyDown/Up: index = character, value = virtual key,
// opt = modifier bits).
struct VstKeyCode {
  int32_t character;
  uint8_t virt;      // virtual key code
  uint8_t modifier;  // modifier bits
};

}  // namespace vst2
