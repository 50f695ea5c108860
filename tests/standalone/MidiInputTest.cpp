// The event list the render routine hands the engine, fed through MidiInProc and the computer
// keyboard: one table of cases, each a fresh start of playback on the test driver (one block per
// request) and one block pulled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlaybackRig.h"

using namespace qv;
using namespace qvtest;

namespace {

// The MIDI device list and input calls, recorded (wine offers no MIDI device here).
class CFakeMidiDevices : public CMidiDevices {
 public:
  int32_t GetInputCount() override { return 2; }
  bool GetInputName(int32_t d, char* name, int32_t size) override {
    if (d < 0 || d > 1) return false;
    std::snprintf(name, size_t(size), "%s", d == 0 ? "Keys In" : "Pads In");
    return true;
  }
  int32_t GetOutputCount() override { return 1; }
  bool GetOutputName(int32_t d, char* name, int32_t size) override {
    if (d != 0) return false;
    std::snprintf(name, size_t(size), "Synth Out");
    return true;
  }
  bool OpenInput(int32_t device) override {
    // The zero-based device index is recorded, so a test can see how the position in the setup was
    // converted.
    calls.push_back("open " + std::to_string(device));
    return true;
  }
  void StartInput() override { calls.push_back("start"); }
  void StopInput() override { calls.push_back("stop"); }
  void CloseInput() override { calls.push_back("close"); }
  std::vector<std::string> calls;
};

// Selects the way an input enters: the MIDI callback, the computer keyboard handler, a program
// change request, or an edit of the shortcut table in the middle of a case.
enum Kind { kMidi, kKey, kProgram, kRows };
struct Input {
  Kind kind;
  uint32_t a;  // MIDI message (status | d1 << 8 | d2 << 16), window message, program
  uint32_t b;  // virtual key; for kRows the row whose type becomes 0
  // The input is delivered this many times in a row before the next one, which is how a case
  // overfills a queue or imitates key auto-repeat.
  int repeat;
};
// Packs a short message the way the callback receives it: 0x90, 40, 90 becomes 0x5A2890. Data
// bytes are not masked here, so a case can pass 0xBC and check that the playback cuts it to 0x3C.
Input Midi(uint32_t status, uint32_t d1, uint32_t d2, int repeat = 1) {
  return Input{kMidi, status | d1 << 8 | d2 << 16, 0, repeat};
}
Input Down(uint32_t vk, int repeat = 1) { return Input{kKey, kMessageKeyDown, vk, repeat}; }
Input Up(uint32_t vk) { return Input{kKey, kMessageKeyUp, vk, 1}; }
Input Key(uint32_t message, uint32_t vk) { return Input{kKey, message, vk, 1}; }
Input Program(int p) { return Input{kProgram, uint32_t(p), 0, 1}; }
// The row counts from 0. F2 uses row 0, so row 9 belongs to F11.
Input Unassign(int row) { return Input{kRows, 0, uint32_t(row), 1}; }

// Holds just the bytes that differ between cases; offset and data3 are expected to be 0 in each
// record and are checked directly in the test.
struct Rec {
  uint8_t status, d1, d2;
};

struct EventCase {
  const char* name;
  int32_t midiInput;  // 0 the computer keyboard
  // Counts from 1, while the status byte counts from 0: channel 3 accepts 0x92 and channel 16
  // accepts 0x9F.
  int16_t channel;
  std::vector<Input> inputs;
  std::vector<Rec> expected;
};

std::vector<Rec> Join(std::vector<Rec> a, const std::vector<Rec>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<Rec> Times(Rec r, size_t n) { return std::vector<Rec>(n, r); }

constexpr uint32_t kSysKeyDown = 0x0104;  // keys pressed with Alt
constexpr uint32_t kSysKeyUp = 0x0105;
constexpr uint32_t kOemMinus = 0xBD;
constexpr uint32_t kF5 = 0x74;

std::vector<EventCase> Cases() {
  // Nine neighbouring keys pressed without a release. The first eight give notes 48 to 55; the
  // ninth, H, finds no room, and its release must not send a note-off for a note that was not
  // started.
  std::vector<Input> eightThenNinth;
  for (char c : std::string("ZSXDCVGBH")) eightThenNinth.push_back(Down(uint32_t(c)));
  eightThenNinth.push_back(Up('H'));
  // Notes are a key's base plus the transposition, which moves by 12 and stops at 36 either way: Z
  // is 48, so four steps down give 12. The transposition in force at the moment of release counts,
  // so Z pressed at 48 and released after one step up sends 60. Keyboard notes and channel 1
  // messages share one queue of 255, so after 254 messages Z fits and X is lost. A requested
  // program change is held outside that queue, which makes 256 records possible.
  return {
      {"Z plays 48", 0, 1, {Down('Z')}, {{0x90, 48, 127}}},
      {"character code 0x2D plays 77", 0, 1, {Down(0x2D)}, {{0x90, 77, 127}}},
      {"the minus key's own code plays nothing", 0, 1, {Down(kOemMinus)}, {}},
      {"P plays 76, digit 9 plays 73", 0, 1, {Down('P'), Down('9')}, {{0x90, 76, 127}, {0x90, 73, 127}}},
      {"transposition stops at -36: Z plays 12", 0, 1,
       {Down(kKeyDown), Down(kKeyDown), Down(kKeyDown), Down(kKeyDown), Down('Z')}, {{0x90, 12, 127}}},
      {"transposition stops at 36: the top key plays 113", 0, 1,
       {Down(kKeyUp), Down(kKeyUp), Down(kKeyUp), Down(kKeyUp), Down(0x2D)}, {{0x90, 113, 127}}},
      {"left and right move by one", 0, 1, {Down(kKeyLeft), Down(kKeyLeft), Down(kKeyRight), Down('Z')},
       {{0x90, 47, 127}}},
      {"Z held across Up, then released", 0, 1, {Down('Z'), Down(kKeyUp), Up('Z')}, {{0x90, 48, 127}, {0x80, 60, 0}}},
      {"a ninth key plays nothing and its release sends nothing", 0, 1, eightThenNinth,
       {{0x90, 48, 127}, {0x90, 49, 127}, {0x90, 50, 127}, {0x90, 51, 127}, {0x90, 52, 127}, {0x90, 53, 127},
        {0x90, 54, 127}, {0x90, 55, 127}}},
      {"auto-repeat sends one note-on", 0, 1, {Down('Q', 4), Up('Q')}, {{0x90, 60, 127}, {0x80, 60, 0}}},
      {"keys with Alt are ignored", 0, 1, {Key(kSysKeyDown, 'Z'), Key(kSysKeyUp, 'Z')}, {}},
      {"F5 sends program 4", 0, 1, {Down(kF5)}, {{0xC0, 4, 0}}},
      {"right Shift + F5 sends program 14", 0, 1, {Down(kKeyRightShift), Down(kF5)}, {{0xC0, 14, 0}}},
      {"released right Shift selects the first rows again", 0, 1,
       {Down(kKeyRightShift), Up(kKeyRightShift), Down(kF5)}, {{0xC0, 4, 0}}},
      {"F5 released sends nothing; pressed again it sends again", 0, 1, {Down(kF5), Up(kF5), Down(kF5)},
       {{0xC0, 4, 0}, {0xC0, 4, 0}}},
      {"an unassigned row sends nothing", 0, 1, {Unassign(9), Down(kKeyF11), Down(kKeyF2)}, {{0xC0, 1, 0}}},
      {"channel 1 from the MIDI callback plays with the keyboard", 0, 1, {Midi(0x90, 40, 90), Midi(0x91, 41, 91)},
       {{0x90, 40, 90}}},
      {"a device on channel 3 hides the other queues and the function keys", 1, 3,
       {Midi(0x92, 64, 80), Midi(0x90, 65, 81), Down('Z'), Down(kF5), Midi(0xB2, 7, 100), Midi(0x93, 66, 82)},
       {{0x92, 64, 80}, {0xB2, 7, 100}}},
      {"a device on channel 16", 2, 16, {Midi(0x9F, 60, 1), Midi(0xCF, 9, 0)}, {{0x9F, 60, 1}, {0xCF, 9, 0}}},
      {"clock and active sensing are dropped", 0, 1, {Midi(0xF8, 0, 0), Midi(0xFE, 0, 0), Midi(0x80, 60, 64)},
       {{0x80, 60, 64}}},
      {"data bytes are kept to 7 bits", 0, 1, {Midi(0x90, 0xBC, 0xFF)}, {{0x90, 0x3C, 0x7F}}},
      {"a queue keeps 255 messages", 0, 1, {Midi(0xB0, 1, 2, 300)}, Times({0xB0, 1, 2}, 255)},
      {"254 messages and a key fill the queue", 0, 1, {Midi(0xB0, 1, 2, 254), Down('Z'), Down('X')},
       Join(Times({0xB0, 1, 2}, 254), {{0x90, 48, 127}})},
      {"a pending program change comes first: 256 records", 0, 1, {Midi(0xB0, 5, 6, 260), Program(5)},
       Join({{0xC0, 5, 0}}, Times({0xB0, 5, 6}, 255))},
  };
}

class EventListTest : public PlaybackTest {};

TEST_F(EventListTest, RecordsAfterOneBlock) {
  CFakeMidiDevices midi;
  // Installed before playback starts, because the cases with a non-zero midiInput open a device at
  // that point.
  SetMidiDevices(&midi);
  drivers_.Add(0, "Event Driver", Config(0, "type=16\nquiet=1"));
  Build();
  Choose("Event Driver");
  for (const EventCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole table, so whatever a case can change is reset here: a
    // transposition or a held right Shift would otherwise carry over into the next case.
    KeyboardTransposition = 0;
    RightShiftFlag = false;
    // Row i sends program i + 1, so F5 on row 3 sends 4 and, with right Shift, row 13 sends 14.
    // Rewriting the rows also undoes an Unassign.
    for (int i = 0; i < kShortcutRows; ++i) rows_[i] = KeyboardShortcutRow{12, uint8_t(i + 1), 0, 0};
    // Source and channel must be set before StartPlayback, which decides there whether a device or
    // the keyboard feeds the queues.
    playback_->running.midiInput = c.midiInput;
    playback_->running.midiChannel = c.channel;
    ASSERT_TRUE(playback_->StartPlayback());
    for (const Input& in : c.inputs) {
      for (int r = 0; r < in.repeat; ++r) {
        // Called directly on the test's thread, so the inputs of a case are queued in table order
        // before the block is pulled.
        if (in.kind == kMidi) MidiInProc(nullptr, kMidiInData, 0, in.a, 0);
        else if (in.kind == kKey) playback_->OnComputerKeyboardKey(in.a, in.b);
        else if (in.kind == kProgram) playback_->RequestProgramChange(int16_t(in.a));
        else rows_[in.b].type = 0;
      }
    }
    // The result is compared as a running count: at least 1 after this pull and at least 2 after
    // the next.
    ASSERT_GE(drivers_.Pull(0, 1), 1);
    const int32_t count = int32_t(c.expected.size());
    // Fatal on a mismatch, since the loop below reads as many records as are expected and would
    // otherwise run past the list.
    ASSERT_EQ(playback_->GetEventCount(), count);
    const MidiEventRecord* list = playback_->GetEventList();
    for (int32_t i = 0; i < count; ++i) {
      const Rec& want = c.expected[size_t(i)];
      // Events carry no position inside the block; they take effect at its start.
      EXPECT_EQ(list[i].offset, 0) << i;
      EXPECT_EQ(list[i].status, want.status) << i;
      EXPECT_EQ(list[i].data1, want.d1) << i;
      EXPECT_EQ(list[i].data2, want.d2) << i;
      EXPECT_EQ(list[i].data3, 0) << i;
    }
    // The next block carries nothing: every queue was emptied by the swap.
    ASSERT_GE(drivers_.Pull(0, 1), 2);
    EXPECT_EQ(playback_->GetEventCount(), 0);
    // Stopping here gives the next case its own StartPlayback, with its own source and channel.
    ASSERT_TRUE(playback_->StopPlayback());
  }
}

TEST_F(EventListTest, MidiDeviceOpensWithPlaybackAndClosesWithIt) {
  CFakeMidiDevices midi;
  SetMidiDevices(&midi);
  drivers_.Add(0, "Event Driver", Config(0, "quiet=1"));
  Build();
  Choose("Event Driver");
  // Position 0 is the keyboard, so position 2 means device 1, as the recorded "open 1" shows.
  playback_->running.midiInput = 2;
  ASSERT_TRUE(playback_->StartPlayback());
  EXPECT_FALSE(KeyboardSourceFlag);
  EXPECT_EQ(midi.calls, (std::vector<std::string>{"open 1", "start"}));
  playback_->StopPlayback();
  // Input is stopped before the device is closed, and this order is part of the check.
  EXPECT_EQ(midi.calls, (std::vector<std::string>{"open 1", "start", "stop", "close"}));
  // The computer keyboard as source opens no device.
  midi.calls.clear();
  playback_->running.midiInput = 0;
  ASSERT_TRUE(playback_->StartPlayback());
  EXPECT_TRUE(KeyboardSourceFlag);
  playback_->StopPlayback();
  EXPECT_TRUE(midi.calls.empty());
}

// A key reaches a voice: the note sounds and the level is measured.
TEST_F(EventListTest, KeyboardNoteSoundsInTheEngine) {
  drivers_.Add(0, "Event Driver", Config(0, "type=16\nquiet=1"));
  Build();
  Choose("Event Driver");
  ASSERT_TRUE(playback_->StartPlayback());
  // Nothing has been rendered yet, so the level must start at zero, not at a value left from
  // earlier.
  EXPECT_EQ(playback_->GetPeakLevel(), 0.0f);
  // E lies four semitones above Q, which is 60, so note 64 is expected.
  playback_->OnComputerKeyboardKey(kMessageKeyDown, 'E');
  ASSERT_GE(drivers_.Pull(0, 1), 1);
  EXPECT_EQ(rig_->ActiveNotes(), std::vector<int>{64});
  EXPECT_EQ(rig_->engine->GetActiveVoiceCount(), 1);
  EXPECT_EQ(playback_->GetPeakLevel(), 1.0f);  // the test voice's level
  playback_->OnComputerKeyboardKey(kMessageKeyUp, 'E');
  // Four more blocks after the first make five, enough for the released test voice to end and free
  // its slot.
  ASSERT_GE(drivers_.Pull(0, 4), 5);
  EXPECT_EQ(rig_->engine->GetActiveVoiceCount(), 0);
}

}  // namespace
