/*
 * Acts as the host for one VST 2 plug-in instance: it calls into the plug-in and answers the
 * plug-in's calls back. Create must succeed first; without an instance, calls to the plug-in do
 * nothing or return zero. Events are queued, handed over by SendEvents and heard in the next
 * Render, which appends its audio to left and right. PlayMidi repeats that cycle for a whole
 * sequence and updates time_, the record the plug-in reads through audioMasterGetTime.
 */
#include "tools/vsthost/VstHost.h"

#include <cmath>
#include <cstring>

#include "vst/VstEntry.h"

namespace qvhost {

using namespace vst2;

namespace {
// The host being created on this thread: the plug-in calls back before its record is known.
thread_local CVstHost* creatingHost = nullptr;
}  // namespace

CVstHost::CVstHost() {
  for (auto& c : opcodes_) c.store(0, std::memory_order_relaxed);
  time_.sampleRate = 44100.0;
  time_.tempo = 120.0;
  time_.timeSigNumerator = 4;
  time_.timeSigDenominator = 4;
  time_.flags = kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying;
}

CVstHost::~CVstHost() { Close(); }

// Any earlier instance is closed first. A null entry and an entry that returns no instance both
// give false.
bool CVstHost::Create(PluginEntryProc entry) {
  Close();
  creatingHost = this;
  effect_ = entry ? entry(&CVstHost::Callback) : nullptr;
  creatingHost = nullptr;
  if (!effect_) return false;
  // From here on callbacks find their host through the instance itself, which is why creatingHost
  // could be cleared already.
  effect_->user = this;
  return true;
}

// effClose makes the plug-in release its instance, so the pointer is dropped at once. A second
// Close, such as the destructor's, then does nothing.
void CVstHost::Close() {
  if (!effect_) return;
  effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
  effect_ = nullptr;
}

intptr_t VST_CALL CVstHost::Callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                     void* ptr, float opt) {
  // During the entry call the instance may be null or have no user value yet, so the host creating
  // on this thread is used. With neither, the answer is 0.
  CVstHost* host = effect && effect->user ? static_cast<CVstHost*>(effect->user) : creatingHost;
  return host ? host->Answer(opcode, index, value, ptr, opt) : 0;
}

intptr_t CVstHost::Answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float) {
  // Atomic counters, because a plug-in may call back from several threads. An opcode outside the
  // table is not counted but still gets its answer below.
  if (opcode >= 0 && opcode < kOpcodeSlots) opcodes_[opcode].fetch_add(1, std::memory_order_relaxed);
  if (opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit) edits.push_back(EditCall{opcode, index});
  switch (opcode) {
    case audioMasterVersion: return settings.version;
    case audioMasterWantMidi:
      lastWantMidi_ = int32_t(value);
      return 1;
    case audioMasterIdle:
    case audioMasterNeedIdle:
    case audioMasterUpdateDisplay:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
      return 1;
    // The plug-in receives a pointer to the host's own record, not a copy, so it sees later
    // changes to it.
    case audioMasterGetTime: return timeValid_ ? reinterpret_cast<intptr_t>(&time_) : 0;
    case audioMasterGetBlockSize: return settings.blockAnswer;
    case audioMasterGetProductString: {
      if (!ptr) return 0;
      // Cut to 64 characters and copied with the closing zero, so the plug-in's buffer needs room
      // for 65 bytes.
      const std::string text = settings.product.substr(0, 64);
      std::memcpy(ptr, text.c_str(), text.size() + 1);
      return 1;
    }
    case audioMasterGetVendorVersion: return settings.vendorVersion;
    default: return 0;
  }
}

int32_t CVstHost::OpcodeCount(int32_t opcode) const {
  return opcode >= 0 && opcode < kOpcodeSlots ? opcodes_[opcode].load(std::memory_order_relaxed) : 0;
}

intptr_t CVstHost::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  return effect_ ? effect_->dispatcher(effect_, opcode, index, value, ptr, opt) : 0;
}

// The answer to the block-size query is set first, so a plug-in that asks during effOpen hears the
// same size that effSetBlockSize gives it later.
void CVstHost::Start(float rate, int32_t block) {
  settings.blockAnswer = block;
  time_.sampleRate = rate;
  Dispatch(effOpen);
  Dispatch(effSetSampleRate, 0, 0, nullptr, rate);
  Dispatch(effSetBlockSize, 0, block);
  Dispatch(effMainsChanged, 0, 1);
}

void CVstHost::SetParameter(int32_t index, float value) {
  if (effect_) effect_->setParameter(effect_, index, value);
}

float CVstHost::GetParameter(int32_t index) {
  return effect_ ? effect_->getParameter(effect_, index) : 0.0f;
}

// The zeroed buffer yields an empty string when the plug-in writes nothing, and the forced last
// zero ends a text that fills the buffer, at 511 characters.
std::string CVstHost::GetString(int32_t opcode, int32_t index) {
  char text[512] = {};
  Dispatch(opcode, index, 0, text);
  text[sizeof text - 1] = 0;
  return text;
}

// The plug-in puts the address of its own memory into data. The bytes are copied out at once
// because that memory remains the plug-in's.
std::vector<uint8_t> CVstHost::GetChunk() {
  void* data = nullptr;
  const intptr_t size = Dispatch(effGetChunk, 0, 0, &data);
  if (!data || size <= 0) return {};
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + size);
}

// Taken by value: the plug-in gets a writable pointer, and the caller's bytes stay unchanged. The
// pointer is valid only during the call.
intptr_t CVstHost::SetChunk(std::vector<uint8_t> bytes) {
  return Dispatch(effSetChunk, 0, intptr_t(bytes.size()), bytes.empty() ? nullptr : bytes.data());
}

// An answer of exactly 1 means refused. With another answer, or without an instance, line keeps
// its old content.
bool CVstHost::BlockRefused(std::string& line) {
  char text[qv::kRefusedBlockTextSize] = {};
  if (Dispatch(effVendorSpecific, qv::kRefusedBlockQuery, 0, text) != 1) return false;
  text[sizeof text - 1] = 0;
  line = text;
  return true;
}

// delta counts frames from the start of the next rendered block. The event waits in queued_ until
// SendEvents.
void CVstHost::QueueEvent(int32_t delta, uint8_t status, uint8_t data1, uint8_t data2, uint8_t data3) {
  VstMidiEvent e{};
  e.type = kVstMidiType;
  e.byteSize = sizeof(VstMidiEvent);
  e.deltaFrames = delta;
  e.midiData[0] = char(status);
  e.midiData[1] = char(data1);
  e.midiData[2] = char(data2);
  e.midiData[3] = char(data3);
  queued_.push_back(e);
}

void CVstHost::QueueSysEx(int32_t delta) {
  VstMidiEvent e{};
  e.type = kVstSysExType;
  e.byteSize = sizeof(VstMidiEvent);
  e.deltaFrames = delta;
  e.midiData[0] = char(0xF0);
  queued_.push_back(e);
}

intptr_t CVstHost::SendEvents() {
  const size_t n = queued_.size();
  // VstEvents already has room for two pointers, so the extra space is for those beyond: 5 events
  // need 3 more.
  eventList_.assign(sizeof(VstEvents) + (n > 2 ? n - 2 : 0) * sizeof(VstEvent*), 0);
  auto* list = reinterpret_cast<VstEvents*>(eventList_.data());
  list->numEvents = int32_t(n);
  // The list points into queued_, so nothing may be added to it before the dispatch returns; it is
  // emptied afterwards.
  for (size_t i = 0; i < n; ++i) list->events[i] = reinterpret_cast<VstEvent*>(&queued_[i]);
  const intptr_t result = Dispatch(effProcessEvents, 0, 0, list);
  queued_.clear();
  return result;
}

void CVstHost::SetTime(double samplePos, double tempo) {
  timeValid_ = true;
  time_.samplePos = samplePos;
  time_.tempo = tempo;
}

void CVstHost::Render(int32_t frames, bool add, float prefill) {
  if (!effect_ || frames <= 0) return;
  // Straight into the end of the take: a buffer of the call's own cost a copy of every block.
  const size_t l = left.size(), r = right.size();
  left.resize(l + size_t(frames), prefill);
  right.resize(r + size_t(frames), prefill);
  // Taken after both resizes, since growing a vector can move its samples.
  float* outputs[2] = {left.data() + l, right.data() + r};
  // No input buffers are supplied, so this suits plug-ins that do not read their inputs.
  float* inputs[2] = {nullptr, nullptr};
  // process adds to what is in the buffer, here the prefill value; processReplacing overwrites it.
  if (add) effect_->process(effect_, inputs, outputs, frames);
  else effect_->processReplacing(effect_, inputs, outputs, frames);
  // Moved after the call, so during it the plug-in sees the position of the block's first frame.
  if (advanceTime) time_.samplePos += frames;
}

void CVstHost::PlayMidi(const MidiSequence& sequence, int32_t rate, int32_t block, double tailSeconds) {
  if (block <= 0 || rate <= 0) return;
  // Sample time of every event, to the nearest frame.
  std::vector<int64_t> at(sequence.events.size());
  for (size_t i = 0; i < at.size(); ++i)
    at[i] = int64_t(std::nearbyint(sequence.TickToSeconds(sequence.events[i].tick) * rate));
  // Blocks are rendered whole, so the result is rounded up: 66150 frames in blocks of 512 become
  // 130 blocks, or 66560 frames.
  const int64_t end = int64_t(std::nearbyint(sequence.TickToSeconds(sequence.endTick) * rate)) +
                      int64_t(std::nearbyint(tailSeconds * rate));
  time_.sampleRate = rate;
  size_t next = 0;
  // The second condition keeps going for events exactly at the end. With no tail, an end at 1024
  // and blocks of 512, a note-off at 1024 needs a third block.
  for (int64_t start = 0; start < end || next < at.size(); start += block) {
    // Works as one forward pass because the events are sorted by tick. An event at frame 22050
    // falls in the block starting at 22016 and gets delta 34.
    while (next < at.size() && at[next] < start + block) {
      const MidiFileEvent& e = sequence.events[next];
      QueueEvent(int32_t(at[next] - start), e.bytes[0], e.bytes[1], e.bytes[2]);
      ++next;
    }
    if (!queued_.empty()) SendEvents();
    // The block's first frame in the file's tempo map: the tempo in force and the quarter notes.
    const double seconds = double(start) / rate;
    // The last tempo change at or before the block's start; one inside the block shows from the
    // next block on. If 120 changes to 240 at quarter 1 (0.5 seconds), a block at 0.75 seconds is
    // at 1 + 0.25 * 240 / 60 = 2 quarters.
    uint64_t anchor = 0;
    for (const TempoChange& t : sequence.tempos)
      if (sequence.TickToSeconds(t.tick) <= seconds) anchor = t.tick;
    time_.samplePos = double(start);
    time_.tempo = sequence.TempoAt(anchor);
    time_.ppqPos = sequence.TickToQuarters(anchor) + (seconds - sequence.TickToSeconds(anchor)) * time_.tempo / 60.0;
    // The position is set from start for each block, so Render's own advance is switched off
    // meanwhile and the caller's setting restored.
    const bool advance = advanceTime;
    advanceTime = false;
    Render(block);
    advanceTime = advance;
  }
}

}  // namespace qvhost
