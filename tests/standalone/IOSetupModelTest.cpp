// The output device list and the name conversions of the I/O setup state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PlaybackRig.h"
#include "params/SettingsFile.h"
#include "params/ProcessValues.h"

using namespace qv;
using namespace qvtest;

namespace {

// Drives the I/O setup state through Build and checks the device list it makes from the configured
// test drivers, then the conversions between stored positions and names. Drivers must be added
// before Build, because the list is built there and a later driver would not be in it. ASIO
// entries follow the MME ones, whose number depends on the machine, so tests address them relative
// to FirstAsio. The settings tests also swap a global pointer and put it back before they end.
class IOSetupModelTest : public PlaybackTest {
 protected:
  // Entries past the MME devices the platform lists.
  int32_t FirstAsio() const {
    // Without an ASIO entry the result equals the device count, and the tests below use that
    // equality to mean that no driver was listed.
    for (int32_t i = 0; i < io_->GetDeviceCount(); ++i)
      if (io_->GetDevice(i)->kind == kDeviceKindAsio) return i;
    return io_->GetDeviceCount();
  }
};

TEST_F(IOSetupModelTest, AsioEntriesCarryRatesChannelsAndSizes) {
  // The two rates are the ends of the four rate flags: 44100 sets the first and 96000 the fourth,
  // so {1, 0, 0, 1} is expected.
  drivers_.Add(0, "A Two By Four", Config(0, "inputs=2\noutputs=4\ninputNames=Mic|Line\noutputNames=A|B|C|D\n"
                                           "rates=44100,96000\npreferred=128\ngranularity=64"));
  // The failing driver sits between two good ones so that list position and driver index differ
  // afterwards: the mono driver is entry first + 1 but keeps deviceId 2.
  drivers_.Add(1, "B Broken", Config(1, "fail=init"));
  drivers_.Add(2, "C Mono Out", Config(2, "inputs=0\noutputs=1\npreferred=512"));
  Build();
  const int32_t first = FirstAsio();
  // Fatal on purpose: the checks below dereference entries first and first + 1 without testing for
  // null.
  ASSERT_EQ(io_->GetDeviceCount(), first + 2) << "the driver that cannot initialise is left out";
  const OutputDeviceEntry* a = io_->GetDevice(first);
  EXPECT_STREQ(a->name, "A Two By Four");
  EXPECT_EQ(a->kind, kDeviceKindAsio);
  EXPECT_EQ(a->deviceId, 0);
  EXPECT_EQ(std::vector<int>(a->rateFlags, a->rateFlags + 4), (std::vector<int>{1, 0, 0, 1}));
  EXPECT_EQ(a->inputCount, 2);
  EXPECT_EQ(a->outputCount, 4);
  EXPECT_STREQ(a->inputNames[1], "Line");
  EXPECT_STREQ(a->outputNames[3], "D");
  EXPECT_EQ(a->bufferSize, 128);
  EXPECT_EQ(a->granularity, 64);
  const OutputDeviceEntry* b = io_->GetDevice(first + 1);
  EXPECT_STREQ(b->name, "C Mono Out");
  EXPECT_EQ(b->deviceId, 2) << "the index in the driver list, counting the left-out driver";
  EXPECT_EQ(b->inputCount, 0);
  EXPECT_EQ(b->outputCount, 1);
  EXPECT_EQ(b->bufferSize, 512);
  // One past the last entry and a negative index both give null, so callers can test the pointer
  // instead of the range.
  EXPECT_EQ(io_->GetDevice(first + 2), nullptr);
  EXPECT_EQ(io_->GetDevice(-1), nullptr);
}

// Channel names of 32 characters or more (no NUL in the driver's field) and more than 16 channels.
TEST_F(IOSetupModelTest, SixteenNamesPerDirectionEachNulEnded) {
  std::string names;
  // Twenty names are given, more than the sixteen slots. Name 3 has 31 characters, the longest
  // that fits 32 bytes with its NUL; the others have 40 and must be cut.
  for (int i = 0; i < 20; ++i) {
    if (i) names += "|";
    names += i == 3 ? std::string(31, 'x') : std::string(40, char('A' + i));
  }
  drivers_.Add(0, "Wide", Config(0, "inputs=20\noutputs=17\ninputNames=" + names + "\noutputNames=" + names));
  Build();
  const OutputDeviceEntry* e = io_->GetDevice(FirstAsio());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->inputCount, 16);
  EXPECT_EQ(e->outputCount, 16);
  for (int i = 0; i < 16; ++i) {
    // A 40-character name comes back as its first 31 characters, while name 3 comes back whole.
    const std::string want = i == 3 ? std::string(31, 'x') : std::string(31, char('A' + i));
    // Building a string reads up to the NUL, so a missing terminator would run into the next name
    // and fail the comparison.
    EXPECT_EQ(std::string(e->inputNames[i]), want) << i;
    EXPECT_EQ(std::string(e->outputNames[i]), want) << i;
  }
}

TEST_F(IOSetupModelTest, AtMostSixteenDevices) {
  // Two digits keep the names equal in length, for example 7 gives "Driver 07".
  const auto name = [](int i) { return std::string("Driver ") + char('0' + i / 10) + char('0' + i % 10); };
  // Eighteen drivers overfill the list even on a machine with no MME device, so the limit is
  // reached whatever the platform adds.
  for (int slot = 0; slot < 18; ++slot) drivers_.Add(slot, name(slot), Config(slot));
  Build();
  ASSERT_EQ(io_->GetDeviceCount(), kMaxOutputDevices);
  const int32_t first = FirstAsio();
  // MME entries use up part of the limit. With two of them first is 2, and entry 5 must be driver
  // 3: driver order is kept and the tail is dropped.
  for (int32_t i = first; i < kMaxOutputDevices; ++i)
    EXPECT_EQ(std::string(io_->GetDevice(i)->name), name(i - first));
  // Drivers past the list are not even loaded.
  EXPECT_TRUE(ReadRecord(RecordPath(17)).empty());
}

TEST_F(IOSetupModelTest, UseMmeDevicesOnlyWarnsOnceAndListsNoDriver) {
  drivers_.Add(0, "Driver A", Config(0));
  drivers_.Add(1, "Driver B", Config(1));
  CSettingsFile settings("Quillarvent General Settings", nullptr);
  // The global will point at a local object, so the old pointer is kept and restored before that
  // object goes out of scope.
  CSettingsFile* saved = GeneralSettings;
  GeneralSettings = &settings;
  // The first field is false because the box is expected without the main window as its owner.
  const BoxRecord warning{false,
                          "You chose to disable ASIO devices, therefore real-time audio input will not be available.",
                          "Quillarvent", kBoxOk | kBoxIconWarning};
  struct Row {
    const char* value;
    bool mmeOnly;
  };
  // Case does not matter, but the whole value must match: "yes please" starts with yes and still
  // leaves the drivers listed.
  const Row rows[] = {{"Yes", true}, {"tRUE", true}, {"1", true}, {"No", false}, {"yes please", false}, {"0", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    settings.SetString("Use MME Devices Only", r.value);
    // Warnings pile up in a shared list; without clearing it, the second row would see the first
    // row's box as well.
    Boxes().clear();
    Build();
    EXPECT_EQ(FirstAsio() == io_->GetDeviceCount(), r.mmeOnly);
    // Two drivers are present, yet one warning is expected, not one for each driver.
    EXPECT_EQ(Boxes(), r.mmeOnly ? std::vector<BoxRecord>{warning} : std::vector<BoxRecord>{});
  }
  GeneralSettings = saved;
}

// With no driver there is nothing to disable, so the setting stays silent even when it is on.
TEST_F(IOSetupModelTest, NoWarningWithoutDrivers) {
  CSettingsFile settings("Quillarvent General Settings", nullptr);
  settings.SetString("Use MME Devices Only", "Yes");
  CSettingsFile* saved = GeneralSettings;
  GeneralSettings = &settings;
  Build();
  GeneralSettings = saved;
  EXPECT_TRUE(Boxes().empty());
}

// The names are chosen for matching: one is the beginning of another, so a prefix match would pick
// the wrong device. Position 0 stands for the keyboard or no output, so device d has position d +
// 1.
class CNamedMidiDevices : public CMidiDevices {
 public:
  int32_t GetInputCount() override { return 3; }
  bool GetInputName(int32_t d, char* name, int32_t size) override {
    static const char* names[] = {"USB Keys", "Pads", "USB Keys 2"};
    if (d < 0 || d > 2) return false;
    std::snprintf(name, size_t(size), "%s", names[d]);
    return true;
  }
  int32_t GetOutputCount() override { return 2; }
  bool GetOutputName(int32_t d, char* name, int32_t size) override {
    static const char* names[] = {"GM Synth", "Port B"};
    if (d < 0 || d > 1) return false;
    std::snprintf(name, size_t(size), "%s", names[d]);
    return true;
  }
  bool OpenInput(int32_t) override { return false; }
  void StartInput() override {}
  void StopInput() override {}
  void CloseInput() override {}
};

TEST_F(IOSetupModelTest, NamesConvertToPositionsAndBack) {
  CNamedMidiDevices midi;
  SetMidiDevices(&midi);
  drivers_.Add(0, "Card", Config(0, "inputs=3\noutputs=3\ninputNames=In L|In R|SPDIF\noutputNames=Out L|Out R|Phones"));
  Build();
  char name[32];

  // Each row: a name, the position it gives (found) or the field left as it was (not found).
  struct Row {
    const char* name;
    int32_t expected;
  };
  io_->midiInput = 2;
  // Row order matters, because a miss must leave the position of the row before. "usb keys"
  // differs in case, is not found and keeps the 3 from "USB Keys 2"; "Nothing" keeps the 0 from
  // "PC Keyboard".
  for (const Row& r : {Row{"Pads", 2}, Row{"USB Keys 2", 3}, Row{"usb keys", 3}, Row{"PC Keyboard", 0},
                       Row{"Nothing", 0}, Row{"USB Keys", 1}}) {
    EXPECT_EQ(io_->SelectMidiInputByName(r.name), r.expected) << r.name;
    EXPECT_EQ(io_->midiInput, r.expected) << r.name;
  }
  io_->GetMidiInputName(name, sizeof name);
  EXPECT_STREQ(name, "USB Keys");
  io_->midiInput = 0;
  io_->GetMidiInputName(name, sizeof name);
  EXPECT_STREQ(name, "PC Keyboard");

  // "GM synth" misses on case and keeps 0, then the exact spelling gives 1.
  for (const Row& r : {Row{"Port B", 2}, Row{"No Output", 0}, Row{"GM synth", 0}, Row{"GM Synth", 1}}) {
    EXPECT_EQ(io_->SelectMidiOutputByName(r.name), r.expected) << r.name;
  }
  io_->GetMidiOutputName(name, sizeof name);
  EXPECT_STREQ(name, "GM Synth");
  io_->midiOutput = 0;
  io_->GetMidiOutputName(name, sizeof name);
  EXPECT_STREQ(name, "No Output");

  const int32_t card = io_->SelectOutputDeviceByName("Card");
  ASSERT_EQ(io_->GetDevice(card)->kind, kDeviceKindAsio);
  EXPECT_EQ(io_->SelectOutputDeviceByName("card"), card);
  io_->GetOutputDeviceName(name, sizeof name);
  EXPECT_STREQ(name, "Card");

  // Port names belong to the chosen device, so "Card" had to be selected first. Ports count from
  // 0, unlike MIDI positions: SPDIF is the third input and gives 2.
  EXPECT_EQ(io_->SelectInputPortByName("SPDIF"), 2);
  // "Out L" is an output name, so the input search misses it and the 2 stays.
  EXPECT_EQ(io_->SelectInputPortByName("Out L"), 2);
  io_->GetInputPortName(name, sizeof name);
  EXPECT_STREQ(name, "SPDIF");
  // The last argument picks the side, 0 for leftOutput and 1 for rightOutput, and the two are
  // stored independently.
  EXPECT_EQ(io_->SelectOutputPortByName("Phones", 0), 2);
  EXPECT_EQ(io_->SelectOutputPortByName("Out L", 1), 0);
  EXPECT_EQ(io_->leftOutput, 2);
  EXPECT_EQ(io_->rightOutput, 0);
  io_->GetOutputPortName(name, sizeof name, 0);
  EXPECT_STREQ(name, "Phones");
  io_->GetOutputPortName(name, sizeof name, 1);
  EXPECT_STREQ(name, "Out L");

  // Positions that name nothing (a box left without selection gives -1) give empty names.
  io_->rightOutput = 3;
  io_->GetOutputPortName(name, sizeof name, 1);
  EXPECT_STREQ(name, "");
  io_->inputChannel = -1;
  io_->GetInputPortName(name, sizeof name);
  EXPECT_STREQ(name, "");
  io_->outputDevice = -1;
  io_->GetOutputDeviceName(name, sizeof name);
  EXPECT_STREQ(name, "");
  // The same name was found above, but with no device chosen there are no ports to search, so the
  // -1 set before stays.
  EXPECT_EQ(io_->SelectInputPortByName("SPDIF"), -1);
  // Valid positions here run from 0 to 3, the keyboard and three devices.
  io_->midiInput = 9;
  io_->GetMidiInputName(name, sizeof name);
  EXPECT_STREQ(name, "");
}

}  // namespace
