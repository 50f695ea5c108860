/*
 * Drives the module base class directly, through small subclasses that expose its hooks and
 * storage. Note events enter through HandleMidiEvent, whose result code and the module's state are
 * checked together. Connections start at the consumer: ConnectInput on it also registers it with
 * the source, so both ends are checked after each change. The render tests count calls in two
 * file-level counters, which have to be zeroed before use.
 */
#include <gtest/gtest.h>

#include "../synth/EngineTestVoice.h"
#include "core/MIDISynth.h"

using namespace qv;

namespace {

// The low four bits of the status byte are the MIDI channel, so 0x90 is a note-on on channel 0 and
// 0x91 one on channel 1.
NoteEvent Ev(uint8_t status, uint8_t note, uint8_t vel = 100, int32_t delay = 0) {
  return NoteEvent{status, note, vel, 0, delay};
}

// Counts the subclass hooks the state machine calls.
class HookModule : public CMIDISynth {
 public:
  HookModule() : CMIDISynth(44100, 8, kModuleTypeMath, nullptr) {}
  void NoteOn() override { ++ons; }
  // A state set in this hook outlasts the note-off handling: with keepSounding the module ends up
  // released, without it idle.
  void NoteOff() override { ++offs; if (keepSounding) state = kModuleReleased; }
  int ons = 0, offs = 0;
  bool keepSounding = false;
};

// A module that keeps its consumers, as the kernel-selecting modules do.
class ListingModule : public CMIDISynth {
 public:
  // The capacity is given apart from the array size so that a test can declare a shorter list and
  // inspect the entry just past it. It must not exceed 8.
  explicit ListingModule(int capacity) : CMIDISynth(44100, 8, kModuleTypeMath, nullptr) {
    SetConsumerStorage(storage, capacity);
  }
  ModuleConsumer storage[8] = {};
};

// Kernels are plain function pointers without state of their own, so their calls are counted here.
int writes = 0, adds = 0;
void CountWrite(CMIDISynth*) { ++writes; }
void CountAdd(CMIDISynth*) { ++adds; }

}  // namespace

TEST(ModuleBase, ConstructionDefaults) {
  CMIDISynth m(48000, 2, kModuleTypeAudioInput, nullptr);
  EXPECT_EQ(m.channelMode, 1);
  EXPECT_EQ(m.GetSampleRate(), 48000);
  EXPECT_EQ(m.GetInterpolationPoints(), 2);
  EXPECT_EQ(m.noteChannel, -1);
  EXPECT_EQ(m.GetState(), kModuleIdle);
  EXPECT_EQ(m.hardState, kModuleIdle);
  EXPECT_FALSE(m.IsInactive());
  EXPECT_FALSE(m.HasBlockRateOutput());
  EXPECT_EQ(m.GetConsumerCount(), 0);
  EXPECT_EQ(m.GetOutputBuffer(), nullptr);
  for (int p = 0; p < kModuleInputPorts; ++p) EXPECT_FALSE(m.inputs[p].connected);
}

TEST(ModuleBase, NoteStateMachineResults) {
  HookModule m;
  EXPECT_EQ(m.HandleMidiEvent(Ev(0x90, 60, 90, 3)), kNoteAccepted);
  EXPECT_EQ(m.GetState(), kModuleHeld);
  EXPECT_EQ(m.GetNote(), 60);
  EXPECT_EQ(m.velocity, 90);
  EXPECT_EQ(m.startDelay, 3);
  EXPECT_EQ(m.noteChannel, 0);
  EXPECT_EQ(m.ons, 1);
  // A repeated note-on of the held note and a note-on of another note change nothing.
  EXPECT_EQ(m.HandleMidiEvent(Ev(0x90, 60)), kNoteRepeated);
  // Differs from the held note in both channel and number, and is refused without running the
  // NoteOn hook: ons stays 1.
  EXPECT_EQ(m.HandleMidiEvent(Ev(0x91, 62)), kNoteBusy);
  EXPECT_EQ(m.GetNote(), 60);
  EXPECT_EQ(m.ons, 1);
  // A note-off for another note is ignored.
  EXPECT_EQ(m.HandleMidiEvent(Ev(0x80, 61)), kNoteOffIgnored);
  EXPECT_EQ(m.GetState(), kModuleHeld);
  EXPECT_EQ(m.HandleMidiEvent(Ev(0xB0, 7)), kNoteNotANote);
  EXPECT_EQ(m.HandleMidiEvent(Ev(0x80, 60, 0, 5)), kNoteAccepted);
  EXPECT_EQ(m.GetState(), kModuleIdle);
  // The note-off's delay replaces the 3 stored by the note-on.
  EXPECT_EQ(m.startDelay, 5);
  EXPECT_EQ(m.offs, 1);
  // Not held any more: a second note-off is ignored.
  EXPECT_EQ(m.HandleMidiEvent(Ev(0x80, 60)), kNoteOffIgnored);
}

TEST(ModuleBase, ReleasedModuleAcceptsNoNoteUntilStopped) {
  HookModule m;
  m.keepSounding = true;
  m.HandleMidiEvent(Ev(0x90, 60));
  m.runningPosition = 77;
  m.HandleMidiEvent(Ev(0x80, 60));
  EXPECT_EQ(m.GetState(), kModuleReleased);
  // The same note number counts as repeated only while it is held; once released, the module
  // answers busy even to its own note.
  EXPECT_EQ(m.HandleMidiEvent(Ev(0x90, 60)), kNoteBusy);
  m.hardState = kModuleReleased;  // as a voice sets it while it renders
  m.Stop(false);
  EXPECT_EQ(m.GetState(), kModuleIdle);
  EXPECT_EQ(m.runningPosition, 0);
  EXPECT_NE(m.hardState, kModuleIdle);  // hardState only changes at a hard stop
  EXPECT_EQ(m.HandleMidiEvent(Ev(0x90, 64)), kNoteAccepted);
  m.hardState = kModuleHeld;
  m.Stop(true);
  EXPECT_EQ(m.hardState, kModuleIdle);
  m.ResetNoteState();
  EXPECT_EQ(m.GetNote(), -1);
  EXPECT_EQ(m.noteChannel, -1);
  EXPECT_EQ(m.velocity, 0);
}

TEST(ModuleBase, ConnectionsAndConsumers) {
  ListingModule a(8);
  CMIDISynth b(44100, 8, 1, nullptr), c(44100, 8, 1, nullptr);
  float bufA[256], bufA2[256];
  a.SetOutputBuffer(bufA);
  // Ports run from 0 to 7. A refused port must leave the source's list untouched, hence the count
  // of 0.
  EXPECT_FALSE(b.ConnectInput(&a, 8));
  EXPECT_EQ(a.GetConsumerCount(), 0);
  ASSERT_TRUE(b.ConnectInput(&a, 2));
  ASSERT_TRUE(c.ConnectInput(&a, 0));
  EXPECT_EQ(a.GetConsumerCount(), 2);
  EXPECT_EQ(b.InputBuffer(2), bufA);
  // The buffer is taken when the port is connected.
  a.SetOutputBuffer(bufA2);
  EXPECT_EQ(b.InputBuffer(2), bufA);
  // Removing b keeps c's entry in place.
  EXPECT_TRUE(b.DisconnectInput(2));
  EXPECT_FALSE(b.inputs[2].connected);
  EXPECT_EQ(a.GetConsumerCount(), 1);
  // b registered first and c second, yet c is now at index 0 and index 1 is cleared: the list
  // stays packed from the front.
  EXPECT_EQ(a.GetConsumers()[0].module, &c);
  EXPECT_EQ(a.GetConsumers()[0].port, 0);
  EXPECT_EQ(a.GetConsumers()[1].module, nullptr);
  EXPECT_FALSE(b.DisconnectInput(2));
  EXPECT_FALSE(a.RemoveConsumer(&b));
}

TEST(ModuleBase, SelfConnectionReadsOwnOutput) {
  CMIDISynth m(44100, 8, 1, nullptr);
  float out[256];
  m.SetOutputBuffer(out);
  ASSERT_TRUE(m.ConnectInput(&m, 1));
  // A self-connection stores a marker instead of an address, and InputBuffer turns it into the
  // module's own output when asked. It is not counted as a consumer.
  EXPECT_EQ(m.inputs[1].buffer, CMIDISynth::kOwnOutputMarker);
  EXPECT_EQ(m.InputBuffer(1), out);
  EXPECT_EQ(m.GetConsumerCount(), 0);
  EXPECT_TRUE(m.DisconnectInput(1));
  EXPECT_EQ(m.GetConsumerCount(), 0);
}

TEST(ModuleBase, ConsumerListFullRefusesConnectionButActivates) {
  ListingModule src(3);
  std::vector<std::unique_ptr<CMIDISynth>> users;
  for (int i = 0; i < 3; ++i) {
    users.emplace_back(new CMIDISynth(44100, 8, 1, nullptr));
    ASSERT_TRUE(users.back()->ConnectInput(&src, i));
  }
  CMIDISynth extra(44100, 8, 1, nullptr);
  // Set after the three successful connections, so only the refused one below can clear it.
  src.SetInactive(true);
  EXPECT_FALSE(extra.ConnectInput(&src, 0));
  EXPECT_FALSE(extra.inputs[0].connected);
  EXPECT_FALSE(src.IsInactive());
  EXPECT_EQ(src.GetConsumerCount(), 3);
  EXPECT_EQ(src.GetConsumers()[2].port, 2);
  EXPECT_EQ(src.storage[3].module, nullptr);  // nothing written past the capacity
}

// Engine-level sources only count their consumers: every voice of every ring node may read them.
TEST(ModuleBase, CountingSourceNeverRefuses) {
  // Without consumer storage the source keeps just a number, so there is no capacity to run out of
  // and GetConsumers returns null.
  CMIDISynth src(44100, 2, kModuleTypeAudioInput, nullptr);
  std::vector<std::unique_ptr<CMIDISynth>> users;
  for (int i = 0; i < 3000; ++i) {
    users.emplace_back(new CMIDISynth(44100, 8, 1, nullptr));
    ASSERT_TRUE(users.back()->ConnectInput(&src, i & 7));
  }
  EXPECT_EQ(src.GetConsumerCount(), 3000);
  EXPECT_EQ(src.GetConsumers(), nullptr);
  // User i sits on port i & 7, so disconnecting port 0 succeeds just for multiples of 8: 3000 / 8
  // = 375 users, leaving 2625.
  for (size_t i = 0; i < users.size(); ++i) EXPECT_EQ(users[i]->DisconnectInput(0), (i & 7) == 0);
  EXPECT_EQ(src.GetConsumerCount(), 3000 - 375);  // the users on port 0 let go
  EXPECT_FALSE(CMIDISynth(44100, 2, 7, nullptr).RemoveConsumer(&src));
}

TEST(ModuleBase, BindParamsReadsBypassWord) {
  CMIDISynth m(44100, 8, 1, nullptr);
  // The module keeps this pointer rather than a copy of the words, so the block has to stay alive
  // as long as it is bound.
  ParameterValue block[32] = {};
  block[12] = 1 << 7;  // step 1: low byte 0x80
  m.BindParams(block);
  EXPECT_TRUE(m.IsInactive());
  EXPECT_EQ(m.parameterBlock, block);
  // A consumer makes it active again.
  CMIDISynth user(44100, 8, 1, nullptr);
  user.ConnectInput(&m, 0);
  // Word 12 still holds 0x80 here, so the inactive flag is taken from it at binding and then
  // changes independently.
  EXPECT_FALSE(m.IsInactive());
  block[12] = 0;
  m.BindParams(block);
  EXPECT_FALSE(m.IsInactive());
}

TEST(ModuleBase, RenderPicksKernelByAddFlag) {
  CMIDISynth m(44100, 8, 1, nullptr), target(44100, 8, 1, nullptr);
  float buf[256];
  target.SetOutputBuffer(buf);
  m.renderWrite = CountWrite;
  m.renderAdd = CountAdd;
  writes = adds = 0;
  m.Render();
  EXPECT_EQ(writes, 1);
  // Sharing another module's buffer switches m to the adding kernel, so its output is mixed into
  // the buffer instead of overwriting it.
  EXPECT_TRUE(m.OutputIntoBufferOf(&target));
  EXPECT_EQ(m.GetOutputBuffer(), buf);
  EXPECT_EQ(m.GetConsumerCount(), 1);
  m.Render();
  EXPECT_EQ(adds, 1);
  // A new consumer turns adding off again.
  CMIDISynth user(44100, 8, 1, nullptr);
  user.ConnectInput(&m, 0);
  m.Render();
  EXPECT_EQ(writes, 2);
  // The base version leaves no write kernel, which Render must tolerate.
  m.SelectRenderKernels();
  EXPECT_EQ(m.renderWrite, nullptr);
  m.Render();  // no kernel: nothing happens
  EXPECT_EQ(writes, 2);
}

TEST(ModuleBase, OutputToEngineMixCountsAsConsumer) {
  qvtest::EngineRig rig;
  ListingModule m(4);
  CMIDISynth user(44100, 8, 1, nullptr);
  user.ConnectInput(&m, 5);
  m.SetEngine(rig.engine.get());
  m.SetInactive(true);
  m.OutputToEngineMix(true);
  EXPECT_EQ(m.GetOutputBuffer(), rig.engine->GetVoiceMix());
  EXPECT_TRUE(m.addToOutput);
  // The engine mix replaces the earlier consumer on port 5 instead of joining it, so the count is
  // 1, not 2.
  EXPECT_EQ(m.GetConsumerCount(), 1);
  // The mix entry has no module, so code walking the list must expect null even within the count.
  EXPECT_EQ(m.GetConsumers()[0].module, nullptr);
  m.OutputToEngineMix(false);
  EXPECT_FALSE(m.addToOutput);
}
