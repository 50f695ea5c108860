// The test host's core: one plug-in instance created through its entry, the host callback that
// answers it, scripted dispatcher calls, MIDI events, time information, and the output of every
// process call kept for writing or checking.
//
// The callback answers: version (1) from the settings, 0 meaning "no VST host"; wants MIDI (6),
// needs idle (14), idle (3), update display (42), begin and end edit (43, 44) with 1; time (7)
// with the host's VstTimeInfo or nothing; block size (17), product string (33) and vendor
// version (34) from the settings. It counts every opcode it is asked.
//
// Threads: one thread drives an instance; instances of one process may run on different threads.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vst2/AEffect.h"
#include "tools/vsthost/MidiFile.h"

namespace qvhost {

struct HostSettings {
  int32_t version = vst2::kVstVersion;  // answer to audioMasterVersion
  std::string product = "Quillarvent Test Host";  // at most 64 characters are given
  int32_t vendorVersion = 1;
  int32_t blockAnswer = 512;  // answer to audioMasterGetBlockSize; 0 = no answer
};

class CVstHost {
 public:
  static constexpr int kOpcodeSlots = 64;

  CVstHost();
  ~CVstHost();  // closes the instance
  CVstHost(const CVstHost&) = delete;
  CVstHost& operator=(const CVstHost&) = delete;

  HostSettings settings;

  // Calls the entry with this host's callback. False when it returns null.
  bool Create(vst2::PluginEntryProc entry);
  vst2::AEffect* Effect() const { return effect_; }
  // effClose; the instance is gone afterwards.
  void Close();

  intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f);
  // The usual start: open, rate, block size (also the host's answer), resume.
  void Start(float rate, int32_t block);
  void SetParameter(int32_t index, float value);
  float GetParameter(int32_t index);
  std::string GetString(int32_t opcode, int32_t index = 0);  // name, display, product ...

  // Chunks: the bytes of effGetChunk, and effSetChunk's result.
  std::vector<uint8_t> GetChunk();
  intptr_t SetChunk(std::vector<uint8_t> bytes);

  // Our plug-in's answer to whether it renders silence because it refused the host block size
  // (kRefusedBlockQuery, vst/VstEntry.h): true with the line it logged the refusal with.
  bool BlockRefused(std::string& line);

  // MIDI: queued events go to the plug-in with SendEvents (effProcessEvents), in queue order.
  void QueueEvent(int32_t delta, uint8_t status, uint8_t data1, uint8_t data2, uint8_t data3 = 0);
  void QueueSysEx(int32_t delta);  // a non-MIDI event the plug-in must skip
  intptr_t SendEvents();

  // Time information answered from the next process call on; NoTime answers nothing.
  void SetTime(double samplePos, double tempo);
  void NoTime() { timeValid_ = false; }
  // Each process call moves the sample position on by its frames.
  bool advanceTime = true;

  // One process call (processReplacing, or process with add) into `frames` more of left and
  // right, filled with `prefill` first.
  void Render(int32_t frames, bool add = false, float prefill = 0.0f);
  // Plays a file in host blocks of `block` frames at `rate`: each block's events go first with
  // their offsets, then the block renders; `tailSeconds` of further blocks follow the last event.
  void PlayMidi(const MidiSequence& sequence, int32_t rate, int32_t block, double tailSeconds);

  std::vector<float> left;
  std::vector<float> right;
  int32_t OpcodeCount(int32_t opcode) const;
  // The begin and end edit calls (opcodes 43, 44) with their parameter, in order. Filled on the
  // thread that calls the editor (the UI thread).
  struct EditCall {
    int32_t opcode;
    int32_t index;
    bool operator==(const EditCall& o) const { return opcode == o.opcode && index == o.index; }
  };
  std::vector<EditCall> edits;
  int32_t LastWantMidiValue() const { return lastWantMidi_; }

 private:
  static intptr_t VST_CALL Callback(vst2::AEffect* effect, int32_t opcode, int32_t index,
                                    intptr_t value, void* ptr, float opt);
  intptr_t Answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

  vst2::AEffect* effect_ = nullptr;
  std::vector<vst2::VstMidiEvent> queued_;
  std::vector<vst2::VstEvent*> pointers_;
  std::vector<uint8_t> eventList_;
  vst2::VstTimeInfo time_{};
  bool timeValid_ = true;
  std::atomic<int32_t> opcodes_[kOpcodeSlots];
  int32_t lastWantMidi_ = 0;
};

}  // namespace qvhost
