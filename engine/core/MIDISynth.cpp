/*
 * Keeps the wiring and note state that voice modules such as the envelopes build on. ConnectInput
 * registers the module with its source and copies the source's buffer pointer, so rendering can
 * read inputs without going through the graph. HandleMidiEvent moves the state between idle and
 * held and then calls the NoteOn or NoteOff hook, where a subclass does its own work. Output goes
 * to listed consumers, the engine's voice mix or another module's block, and addToOutput records
 * whether to add or overwrite. Set the engine and buffers before routing, because pointers are
 * copied at that moment.
 */
#include "core/MIDISynth.h"

#include "core/EngineContext.h"

namespace qv {

// Marks a port fed by its own module, as distinct from null for no buffer; compare it, never
// dereference it.
float* const CMIDISynth::kOwnOutputMarker = reinterpret_cast<float*>(intptr_t(-1));

CMIDISynth::CMIDISynth(int32_t rate, int16_t points, int32_t type, CSharedEngineState* shared)
    : interpolationPoints(points), sampleRate(rate), moduleType(type), sharedState(shared) {
  ClearConnections();
}

CMIDISynth::~CMIDISynth() = default;

void CMIDISynth::NoteOn() {}
void CMIDISynth::NoteOff() {}

void CMIDISynth::SetBlockSize(int16_t n, int16_t host) {
  blockSize = n;
  hostBlockSize = host;
}

bool CMIDISynth::IsInactive() { return inactive; }
bool CMIDISynth::AcceptsBlockRateInput(int) { return false; }

bool CMIDISynth::AddConsumer(CMIDISynth* module, int16_t port) {
  inactive = false;
  // Without storage the module only counts its consumers, so no capacity limit applies.
  if (consumers) {
    if (consumerCount >= consumerCapacity) return false;
    consumers[consumerCount] = ModuleConsumer{module, port};
  }
  ++consumerCount;
  addToOutput = false;
  return true;
}

bool CMIDISynth::RemoveConsumer(CMIDISynth* module) {
  if (!consumers) {
    if (consumerCount == 0) return false;
    --consumerCount;
    return true;
  }
  for (int i = 0; i < consumerCount; ++i) {
    if (consumers[i].module != module) continue;
    // Closes the gap and keeps the order; only the first match goes, so a module listed twice
    // needs two calls.
    for (int j = i + 1; j < consumerCount; ++j) consumers[j - 1] = consumers[j];
    --consumerCount;
    consumers[consumerCount] = ModuleConsumer{nullptr, -1};
    return true;
  }
  return false;
}

void CMIDISynth::SetModuleType(int32_t typeId) { moduleType = typeId; }
void CMIDISynth::SetEngine(CEngineContext* e) { engine = e; }

void CMIDISynth::ResetNoteState() {
  noteChannel = -1;
  note = -1;
  velocity = 0;
  state = kModuleIdle;
}

void CMIDISynth::Stop(bool hard) {
  state = kModuleIdle;
  runningPosition = 0;
  startDelay = 0;
  // A soft stop leaves hardState alone, which lets an envelope's NoteOn continue a legato note
  // instead of starting afresh.
  if (hard) hardState = kModuleIdle;
}

int CMIDISynth::HandleMidiEvent(const NoteEvent& e) {
  // The shift drops the channel nibble: 0x93 gives 9, a note-on.
  switch (e.status >> 4) {
    case 0x8:
      if (e.note == note && state == kModuleHeld) {
        startDelay = int16_t(e.startDelay);
        // Idle is set before the hook, so a module whose NoteOff does nothing is free for the next
        // note at once.
        state = kModuleIdle;
        NoteOff();  // a subclass that keeps sounding sets Released here
        return kNoteAccepted;
      }
      return kNoteOffIgnored;
    case 0x9:
      // A released module is not idle yet, so it answers busy even to its own note.
      if (state == kModuleIdle) {
        runningPosition = 0;
        note = e.note;
        velocity = e.velocity;
        noteChannel = 0;
        startDelay = int16_t(e.startDelay);
        state = kModuleHeld;
        NoteOn();
        return kNoteAccepted;
      }
      if (noteChannel == 0 && e.note == note && state == kModuleHeld) return kNoteRepeated;
      return kNoteBusy;
    default:
      return kNoteNotANote;
  }
}

void CMIDISynth::BindParams(ParameterValue* block) {
  parameterBlock = block;
  inactive = (block[12] & 0xFF) != 0;  // word 12 is the section's bypass word
}

void CMIDISynth::SetSampleRate(int32_t rate) { sampleRate = rate; }
void CMIDISynth::SetInterpolationPoints(int16_t n) { interpolationPoints = n; }
int CMIDISynth::GetSampleRate() { return sampleRate; }
int CMIDISynth::GetInterpolationPoints() { return interpolationPoints; }

void CMIDISynth::SelectRenderKernels() {
  renderWrite = nullptr;
  renderAdd = nullptr;
}

void CMIDISynth::ClearConnections() {
  for (ModuleInputPort& p : inputs) p = ModuleInputPort{nullptr, nullptr, false};
  for (int i = 0; i < consumerCapacity; ++i) consumers[i] = ModuleConsumer{nullptr, -1};
  consumerCount = 0;
  outputBuffer = nullptr;
}

bool CMIDISynth::ConnectInput(CMIDISynth* source, int port) {
  if (port < 0 || port >= kModuleInputPorts) return false;
  if (source == this) {
    // A self-connection is not entered as a consumer, which is why DisconnectInput skips
    // RemoveConsumer for it.
    inputs[port] = ModuleInputPort{this, kOwnOutputMarker, true};
    return true;
  }
  if (!source->AddConsumer(this, int16_t(port))) return false;
  inputs[port] = ModuleInputPort{source, source->GetOutputBuffer(), true};
  return true;
}

bool CMIDISynth::DisconnectInput(int port) {
  if (port < 0 || port >= kModuleInputPorts) return false;
  ModuleInputPort& p = inputs[port];
  p.buffer = nullptr;
  if (!p.connected) return false;
  p.connected = false;
  if (p.source && p.source != this) p.source->RemoveConsumer(this);
  p.source = nullptr;
  return true;
}

void CMIDISynth::SetConsumerStorage(ModuleConsumer* storage, int32_t capacity) {
  consumers = capacity > 0 ? storage : nullptr;
  consumerCapacity = consumers ? capacity : 0;
  consumerCount = 0;
  for (int i = 0; i < consumerCapacity; ++i) consumers[i] = ModuleConsumer{nullptr, -1};
}

// The consumer list becomes one empty entry: the engine mix or another module's block.
static void SingleEmptyConsumer(ModuleConsumer* consumers, int32_t capacity, int32_t& count) {
  // Entry 0 is always reset, the rest only while in use: with count 3 and capacity 4, entries 0 to
  // 2 are cleared.
  for (int i = 0; consumers && i < capacity && (i == 0 || i < count); ++i) {
    consumers[i] = ModuleConsumer{nullptr, -1};
  }
  count = 1;
}

void CMIDISynth::OutputToEngineMix(bool add) {
  outputBuffer = engine ? engine->GetVoiceMix() : nullptr;
  SingleEmptyConsumer(consumers, consumerCapacity, consumerCount);
  addToOutput = add;
}

bool CMIDISynth::OutputIntoBufferOf(CMIDISynth* module) {
  outputBuffer = module->GetOutputBuffer();
  SingleEmptyConsumer(consumers, consumerCapacity, consumerCount);
  // A later AddConsumer sets this back to false.
  addToOutput = true;
  return true;
}

}  // namespace qv
