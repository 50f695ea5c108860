// The standalone's keys in the general settings: clamps at their edges, function keys by type
// name, device and port names through the I/O setup state, and the bytes SaveStandAloneSettings
// writes into a new file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "PlaybackRig.h"
#include "params/ProcessValues.h"
#include "params/SettingsFile.h"
#include "params/TextHelpers.h"
#include "standalone/StandAloneSettings.h"

using namespace qv;
using namespace qvtest;

namespace {

// Each test calls Build() before it uses io_, fills a settings object with a few keys, loads it
// and compares the results. One load writes to several places at once: the dialog's model io_, the
// running choices, the function key rows, the default preset buffer and some process-wide values.
class StandAloneSettingsTest : public PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    // Set after the base class's own set-up, so that nothing done there can replace the fake
    // devices.
    SetMidiDevices(&midi_);
    // The 99 and 98 are marks: a row that still holds them after a load was not written.
    for (auto& r : rows_) r = KeyboardShortcutRow{12, 99, 98, 0};
  }
  void TearDown() override {
    // DefaultPresetName belongs to the whole process and both the tests and SaveStandAloneSettings
    // write to it, so later tests need it put back.
    std::strcpy(DefaultPresetName, "Default");
    PlaybackTest::TearDown();
  }
  void Load(CSettingsFile& s) {
    LoadStandAloneSettings(s, *io_, running_, rows_, defaultPreset_, sizeof defaultPreset_);
  }
  CFakeMidiDevices midi_;
  PlaybackChoices running_;
  char defaultPreset_[256] = "unchanged";
};

// The value is the text as it stands in the settings, want the number after conversion, rounding
// and clamping.
struct ClampCase {
  const char* key;
  const char* value;
  int32_t want;
};

TEST_F(StandAloneSettingsTest, NumbersAreClampedAtTheirEdges) {
  Build();
  // Each entry reads the number that belongs to the key at the same position in keys, so both
  // arrays must keep one order. The channel and rate readers also check that the dialog's model
  // got the same value as the running choices.
  const std::function<int32_t(const PlaybackChoices&, const CIOSetupModel&)> field[] = {
      [](const PlaybackChoices& r, const CIOSetupModel&) { return r.guiRefreshInterval; },
      [](const PlaybackChoices& r, const CIOSetupModel&) { return r.mmeBlockSize; },
      [](const PlaybackChoices& r, const CIOSetupModel&) { return r.mmeBufferCount; },
      [](const PlaybackChoices& r, const CIOSetupModel& io) {
        EXPECT_EQ(int32_t(r.midiChannel), io.midiChannel) << "the dialog's channel follows";
        return int32_t(r.midiChannel);
      },
      [](const PlaybackChoices&, const CIOSetupModel& io) { return io.midiOutputChannel; },
      [](const PlaybackChoices& r, const CIOSetupModel& io) {
        EXPECT_EQ(r.samplingRate, io.samplingRate) << "the dialog's rate follows";
        return r.samplingRate;
      },
  };
  // Each key used in cases has to be in this list, since the lookup in the loop stops only at a
  // match.
  const char* keys[] = {"GUI Refresh Interval", "MME Device Buffer Size", "MME Device Number Of Buffers",
                        "Midi Input Channel", "Midi Output Channel", "Sampling Rate"};
  // Buffer sizes are brought down to a multiple of 128 and kept within 128 to 1024: 700 gives 5 *
  // 128 = 640, 1023 gives 7 * 128 = 896, and 127 is lifted to 128. The input channel is cut to 16
  // bits before its clamp, so 65539 = 65536 + 3 becomes 3, while -3 stays negative and is lifted
  // to 1.
  const ClampCase cases[] = {
      {"GUI Refresh Interval", "10", 25},   {"GUI Refresh Interval", "24", 25},
      {"GUI Refresh Interval", "25", 25},   {"GUI Refresh Interval", "26", 26},
      {"GUI Refresh Interval", "124", 124}, {"GUI Refresh Interval", "125", 125},
      {"GUI Refresh Interval", "126", 125}, {"GUI Refresh Interval", "500", 125},
      {"MME Device Buffer Size", "700", 640},   {"MME Device Buffer Size", "100", 128},
      {"MME Device Buffer Size", "5000", 1024}, {"MME Device Buffer Size", "127", 128},
      {"MME Device Buffer Size", "255", 128},   {"MME Device Buffer Size", "256", 256},
      {"MME Device Buffer Size", "1023", 896},  {"MME Device Buffer Size", "1024", 1024},
      {"MME Device Buffer Size", "1025", 1024},
      {"MME Device Number Of Buffers", "1", 2},   {"MME Device Number Of Buffers", "2", 2},
      {"MME Device Number Of Buffers", "3", 3},   {"MME Device Number Of Buffers", "16", 16},
      {"MME Device Number Of Buffers", "17", 16}, {"MME Device Number Of Buffers", "64", 16},
      {"Midi Input Channel", "0", 1},   {"Midi Input Channel", "-3", 1}, {"Midi Input Channel", "1", 1},
      {"Midi Input Channel", "2", 2},   {"Midi Input Channel", "15", 15}, {"Midi Input Channel", "16", 16},
      {"Midi Input Channel", "17", 16}, {"Midi Input Channel", "65539", 3},
      {"Midi Output Channel", "0", 1},  {"Midi Output Channel", "17", 16}, {"Midi Output Channel", "9", 9},
      {"Sampling Rate", "44099", 44100}, {"Sampling Rate", "44100", 44100}, {"Sampling Rate", "22050", 44100},
      {"Sampling Rate", "50000", 50000}, {"Sampling Rate", "96000", 96000}, {"Sampling Rate", "96001", 96000},
  };
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // A new object for each case holds just the one key. running_ and *io_ are carried over from
    // case to case, so the load has to overwrite the field under test.
    CSettingsFile s("Quillarvent General Settings", nullptr);
    s.SetString(c.key, c.value);
    Load(s);
    int k = 0;
    while (std::strcmp(keys[k], c.key) != 0) ++k;
    EXPECT_EQ(field[k](running_, *io_), c.want);
  }
}

TEST_F(StandAloneSettingsTest, AbsentNumbersReadAsZeroBeforeTheClamp) {
  Build();
  CSettingsFile s("Quillarvent General Settings", nullptr);
  Load(s);
  // A missing number is taken as 0 and lifted to the lower edge of its range. The mouse
  // controllers have no clamp and stay 0.
  EXPECT_EQ(running_.guiRefreshInterval, 25);
  EXPECT_EQ(running_.mmeBlockSize, 128);
  EXPECT_EQ(running_.mmeBufferCount, 2);
  EXPECT_EQ(running_.midiChannel, 1);
  EXPECT_EQ(running_.samplingRate, 44100);
  EXPECT_EQ(running_.mouseXController, 0);
  EXPECT_EQ(running_.mouseYController, 0);
}

// The text written back differs from the text loaded where the type name's case, an unknown type,
// a missing number or a number above 255 changed the row.
struct ShortcutCase {
  const char* value;
  KeyboardShortcutRow want;
  const char* written;
};

TEST_F(StandAloneSettingsTest, FunctionKeysLoadByTypeNameAndWriteTheTablesCase) {
  Build();
  // Type names match in any case, and an unknown name gives type 0 but keeps its numbers, so
  // "Bogus,5,6" is written back as "No Message,5,6". The numbers keep only their low eight bits:
  // 300 - 256 = 44, and 256 becomes 0. Numbers left out read as 0.
  const ShortcutCase cases[] = {
      {"Program Change,4,0", {12, 4, 0, 0}, "Program Change,4,0"},
      {"program change,7,0", {12, 7, 0, 0}, "Program Change,7,0"},
      {"NOTE ON,60,100", {9, 60, 100, 0}, "Note On,60,100"},
      {"Note Off,61,0", {8, 61, 0, 0}, "Note Off,61,0"},
      {"Control Change,7,127", {11, 7, 127, 0}, "Control Change,7,127"},
      {"Poly Aftertouch,1,2", {10, 1, 2, 0}, "Poly Aftertouch,1,2"},
      {"Channel Aftertouch,3,0", {13, 3, 0, 0}, "Channel Aftertouch,3,0"},
      {"Pitch Wheel,3,70", {14, 3, 70, 0}, "Pitch Wheel,3,70"},
      {"System Message,5,6", {15, 5, 6, 0}, "System Message,5,6"},
      {"No Message,1,2", {0, 1, 2, 0}, "No Message,1,2"},
      {"Bogus,5,6", {0, 5, 6, 0}, "No Message,5,6"},
      {"Note On,300,2", {9, 44, 2, 0}, "Note On,44,2"},
      {"Note On,256,255", {9, 0, 255, 0}, "Note On,0,255"},
      {"Control Change", {11, 0, 0, 0}, "Control Change,0,0"},
      {"Note Off,7", {8, 7, 0, 0}, "Note Off,7,0"},
  };
  for (const ShortcutCase& c : cases) {
    SCOPED_TRACE(c.value);
    CSettingsFile s("Quillarvent General Settings", nullptr);
    s.SetString("Shift-F5", c.value);
    // The row under test still holds the previous case's values; the marks are set again so that a
    // load that skips it cannot pass by chance.
    for (auto& r : rows_) r = KeyboardShortcutRow{12, 99, 98, 0};
    Load(s);
    // F2 to F11 take rows 0 to 9 and Shift-F2 starts at row 10, which puts Shift-F5 at 13.
    const KeyboardShortcutRow& r = rows_[13];
    EXPECT_EQ(int(r.type), int(c.want.type));
    EXPECT_EQ(int(r.data1), int(c.want.data1));
    EXPECT_EQ(int(r.data2), int(c.want.data2));
    EXPECT_EQ(int(rows_[12].data1), 99) << "a missing key leaves its row";
    // Saving into the object that was just loaded replaces the key, so the text read back below is
    // the one built from the row, not the one set above.
    SaveStandAloneSettings(s, *io_, running_, rows_, false, "Default");
    char joined[256];
    // The settings keep the parts of a value apart; joining them with commas gives the text in the
    // form it was set in.
    JoinStrings(s.GetValues("Shift-F5"), ',', joined, sizeof joined);
    EXPECT_STREQ(joined, c.written);
  }
}

TEST_F(StandAloneSettingsTest, EachKeyNamesItsRow) {
  const char* names[kShortcutRows] = {"F2",       "F3",       "F4",       "F5",        "F6",       "F7",      "F8",
                                      "F9",       "F10",      "F11",      "Shift-F2",  "Shift-F3", "Shift-F4",
                                      "Shift-F5", "Shift-F6", "Shift-F7", "Shift-F8",  "Shift-F9", "Shift-F10",
                                      "Shift-F11"};
  Build();
  CSettingsFile s("Quillarvent General Settings", nullptr);
  // Each row gets its own first number, 30 to 49, so two exchanged rows would show.
  for (int r = 0; r < kShortcutRows; ++r) s.SetString(names[r], ("Note On," + std::to_string(r + 30) + ",1").c_str());
  Load(s);
  for (int r = 0; r < kShortcutRows; ++r) {
    EXPECT_STREQ(ShortcutKeyName(r), names[r]);
    EXPECT_EQ(int(rows_[r].data1), r + 30) << names[r];
  }
}

TEST_F(StandAloneSettingsTest, DeviceAndPortNamesBecomePositions) {
  // The drivers are added before Build(), so that the device list contains them when the names are
  // looked up.
  drivers_.Add(0, "Alpha", Config(0, "inputs=3\noutputs=4\ninputNames=In A|In B|In C\noutputNames=O1|O2|O3|O4"));
  drivers_.Add(1, "Beta", Config(1, "inputs=2\noutputs=2\ninputNames=X|Y\noutputNames=L|R"));
  Build();
  CSettingsFile s("Quillarvent General Settings", nullptr);
  // Position 0 of the inputs is the PC keyboard, so "Pads In" is found at 2. Among the outputs 0
  // stands for "No Output", and "Synth Out" is 1.
  s.SetString("Midi Input Device", "Pads In");
  s.SetString("Midi Output Device", "Synth Out");
  s.SetString("Audio Output Device", "Alpha");
  // Port names are looked up among the ports of the device chosen above and become positions from
  // 0: "In C" is 2, "O3" is 2 and "O2" is 1.
  s.SetString("Side Chain Input Port", "In C");
  s.SetString("Audio Output Port 1", "O3");
  s.SetString("Audio Output Port 2", "O2");
  s.SetInt("Mouse X Controller", 7);
  s.SetInt("Mouse Y Controller", 200);
  Load(s);
  // The position is asked for by name, so the test need not know how many other devices the list
  // holds.
  const int32_t alpha = io_->SelectOutputDeviceByName("Alpha");
  EXPECT_EQ(running_.midiInput, 2);
  EXPECT_EQ(io_->midiOutput, 1);
  EXPECT_EQ(running_.outputDevice, alpha);
  EXPECT_EQ(running_.inputPort, 2);
  EXPECT_EQ(running_.leftOutput, 2);
  EXPECT_EQ(running_.rightOutput, 1);
  EXPECT_EQ(running_.mouseXController, 7);
  EXPECT_EQ(io_->mouseYController, 200) << "mouse controllers are not clamped";
  // Besides the two models, a load sets the process-wide controller numbers.
  EXPECT_EQ(MouseXController, 7);
  EXPECT_EQ(MouseYController, 200);

  // Names that are not there leave the positions as they were.
  CSettingsFile unknown("Quillarvent General Settings", nullptr);
  // Device names are compared with their case, unlike the type names of the function keys, so
  // "pads in" does not find "Pads In".
  unknown.SetString("Midi Input Device", "pads in");
  unknown.SetString("Audio Output Device", "Gamma");
  // "L" is a port of Beta. Since "Gamma" is unknown, Alpha stays the device, and it has no port of
  // that name.
  unknown.SetString("Audio Output Port 1", "L");
  Load(unknown);
  EXPECT_EQ(running_.midiInput, 2);
  EXPECT_EQ(running_.outputDevice, alpha);
  EXPECT_EQ(running_.leftOutput, 2);

  CSettingsFile keyboard("Quillarvent General Settings", nullptr);
  // The keyboard is no MIDI device, yet its name is accepted and leads to position 0.
  keyboard.SetString("Midi Input Device", "PC Keyboard");
  Load(keyboard);
  EXPECT_EQ(running_.midiInput, 0);
  // The loads above changed these values for the whole process, so they get fixed numbers again
  // before another test runs.
  MouseXController = 29;
  MouseYController = 30;
}

TEST_F(StandAloneSettingsTest, DefaultPresetTravelsThroughTheProcessWideText) {
  Build();
  // The settings object stays empty here: the load copies the preset name from this process-wide
  // text and not from a key.
  std::strcpy(DefaultPresetName, "Pads\\Warm.tfx");
  CSettingsFile s("Quillarvent General Settings", nullptr);
  Load(s);
  EXPECT_STREQ(defaultPreset_, "Pads\\Warm.tfx");
  // 255 characters and the end mark fill 256 bytes. The "q" added below is one character too many
  // and must be cut off without touching the rest.
  const std::string longest(255, 'p');
  SaveStandAloneSettings(s, *io_, running_, rows_, false, (longest + "q").c_str());
  EXPECT_EQ(std::string(DefaultPresetName), longest);
}

// A new file gets the keys in the written order, with the texts of each conversion.
TEST_F(StandAloneSettingsTest, SavedKeysInANewFile) {
  drivers_.Add(0, "Alpha", Config(0, "inputs=3\noutputs=4\ninputNames=In A|In B|In C\noutputNames=O1|O2|O3|O4"));
  Build();
  // Devices, channels, rate and ports are saved from the dialog's model, as names or numbers:
  // input 1 is written as "Keys In", left output 3 as "O4" and right output 0 as "O1".
  io_->midiInput = 1;
  io_->midiChannel = 3;
  io_->midiOutput = 0;
  io_->midiOutputChannel = 16;
  io_->outputDevice = io_->SelectOutputDeviceByName("Alpha");
  io_->samplingRate = 48000;
  io_->inputChannel = 1;
  io_->leftOutput = 3;
  io_->rightOutput = 0;
  // The controllers are saved from the running choices; different numbers in the two models show
  // which one was used.
  running_.mouseXController = 41;
  running_.mouseYController = 42;
  io_->mouseXController = 1;  // the dialog's field is not what is written
  // Type and numbers depend on the row, so each line of the expected file belongs to exactly one
  // row. The largest number is 19 * 2 = 38.
  for (int r = 0; r < kShortcutRows; ++r) rows_[r] = KeyboardShortcutRow{uint8_t(r < 10 ? 12 : 9), uint8_t(r), uint8_t(r * 2), 0};
  // Type 3 has no name in the table. It is written as "No Message" but keeps its two numbers.
  rows_[4] = KeyboardShortcutRow{3, 5, 6, 0};
  const std::string path = Path("QuillarventConfig.txt");
  CSettingsFile s("Quillarvent General Settings", path.c_str());
  // This call only fills the settings object; the file is written by Save() below.
  SaveStandAloneSettings(s, *io_, running_, rows_, true, "Default");
  ASSERT_EQ(s.Save(), kSettingsOk);
  // Type and version come first, then the keys in the order they were set. The refresh interval,
  // the MME buffer values and the default preset get no line here, although a load handles them.
  std::string want =
      "Type=Quillarvent General Settings\nVersion=1.0\n"
      "Midi Input Device=Keys In\nMidi Output Device=No Output\nAudio Output Device=Alpha\n"
      "Midi Input Channel=3\nMidi Output Channel=16\nSampling Rate=48000\nSide Chain Input Port=In B\n"
      "Audio Output Port 1=O4\nAudio Output Port 2=O1\nMouse X Controller=41\nMouse Y Controller=42\n"
      "F2=Program Change,0,0\nF3=Program Change,1,2\nF4=Program Change,2,4\nF5=Program Change,3,6\n"
      "F6=No Message,5,6\nF7=Program Change,5,10\nF8=Program Change,6,12\nF9=Program Change,7,14\n"
      "F10=Program Change,8,16\nF11=Program Change,9,18\nShift-F2=Note On,10,20\nShift-F3=Note On,11,22\n"
      "Shift-F4=Note On,12,24\nShift-F5=Note On,13,26\nShift-F6=Note On,14,28\nShift-F7=Note On,15,30\n"
      "Shift-F8=Note On,16,32\nShift-F9=Note On,17,34\nShift-F10=Note On,18,36\nShift-F11=Note On,19,38\n"
      "Enable Mouse As Midi Controller=True\n";
#ifdef _WIN32
  // The settings file's lines end as the platform's text files do.
  for (size_t at = want.find('\n'); at != std::string::npos; at = want.find('\n', at + 2)) want.insert(at, "\r");
#endif
  // The whole file is compared byte by byte, so order, spelling and line ends all count.
  EXPECT_EQ(ReadFileBytes(path), want);
  SaveStandAloneSettings(s, *io_, running_, rows_, false, "Default");
  EXPECT_STREQ(s.GetString("Enable Mouse As Midi Controller"), "False");
  // Eleven device, port and controller keys, twenty function keys and the mouse switch make 32.
  // Type and version are not counted.
  EXPECT_EQ(s.GetKeyCount(), 32) << "a second save replaces the keys in place";
}

}  // namespace
