// The I/O setup dialog on its template, with the test ASIO driver and wine's waveOut (the ALSA
// null device): what each kind of entry shows, device changes, rates, the mouse boxes, Control
// Panel and its failures, OK and Cancel.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../TestDrivers.h"
#include "ModalScript.h"
#include "standalone/StandAlonePlatform.h"
#include "standalone/win/StandAloneDialogs.h"
#include "support/TestSupport.h"
#include "support/win/DialogDriver.h"

using namespace qv;
using namespace qvtest;

namespace {

// Ids from the dialog's template. A changed id there has to be changed here too, as the tests
// reach the controls by number alone.
constexpr int kMidiInput = 1102, kChannel = 1064, kMouseCheck = 1054, kMouseX = 1062, kMouseY = 1063;
constexpr int kDevice = 1103, kInputPort = 1059, kLeft = 1060, kRight = 1061;
// The four rate buttons have consecutive ids from kRate44 on, in the order 44.1, 48, 88.2 and 96
// kHz; the tests count on it when they add 0 to 3.
constexpr int kRate44 = 1003, kControlPanel = 1011, kBufferSize = 1041, kGranularity = 1042;
constexpr int kOk = 1009, kCancel = 1010;
// The ASIO group, Control Panel, the two labels and the two edits.
const int kAsioControls[] = {1043, 1011, 1044, 1045, 1041, 1042};

// Twenty MIDI inputs, so that the box's limit of sixteen shows.
class CManyMidiInputs : public CMidiDevices {
 public:
  int32_t GetInputCount() override { return 20; }
  // A number outside the list returns false and leaves the buffer untouched.
  bool GetInputName(int32_t d, char* name, int32_t size) override {
    if (d < 0 || d >= 20) return false;
    std::snprintf(name, size_t(size), "Midi In %d", d);
    return true;
  }
  int32_t GetOutputCount() override { return 0; }
  bool GetOutputName(int32_t, char*, int32_t) override { return false; }
  // No input can be opened. The tests only need the names the dialog lists.
  bool OpenInput(int32_t) override { return false; }
  void StartInput() override {}
  void StopInput() override {}
  void CloseInput() override {}
};

// Which of the four rate buttons are checked and enabled.
struct Rates {
  // Held as 0 and 1 in int vectors, which compare with a written list and print readably when a
  // test fails.
  std::vector<int> checked, enabled;
};
Rates ReadRates(HWND dialog) {
  Rates r;
  for (int k = 0; k < 4; ++k) {
    r.checked.push_back(IsChecked(dialog, kRate44 + k) ? 1 : 0);
    r.enabled.push_back(IsEnabled(dialog, kRate44 + k) ? 1 : 0);
  }
  return r;
}

// What the port boxes and the ASIO controls show.
struct Ports {
  std::vector<std::string> inputs, lefts, rights;
  // The start value -2 differs from the -1 of a box without a selection, so a script that never
  // ran cannot look like an empty box.
  int input = -2, left = -2, right = -2;
  std::vector<int> asioEnabled;
  std::string bufferSize, granularity;
};
// Call it from a script while the dialog is open: it copies everything out of the controls, which
// are gone once the dialog has closed.
Ports ReadPorts(HWND dialog) {
  Ports p;
  p.inputs = ComboRows(dialog, kInputPort);
  p.lefts = ComboRows(dialog, kLeft);
  p.rights = ComboRows(dialog, kRight);
  p.input = ComboSelection(dialog, kInputPort);
  p.left = ComboSelection(dialog, kLeft);
  p.right = ComboSelection(dialog, kRight);
  // The entries follow the order of kAsioControls.
  for (int id : kAsioControls) p.asioEnabled.push_back(IsEnabled(dialog, id) ? 1 : 0);
  p.bufferSize = Text(dialog, kBufferSize);
  p.granularity = Text(dialog, kGranularity);
  return p;
}

// The fields OK and Cancel touch, in one comparable record.
std::vector<int32_t> Fields(const CIOSetupDialog& d) {
  // The MIDI output and its channel are included so that a cancelled dialog is checked for the
  // fields its boxes in these tests do not reach as well.
  return {d.midiInput,        d.midiChannel,      d.mouseAsController ? 1 : 0,
          d.mouseXController, d.mouseYController, d.outputDevice,
          d.samplingRate,     d.inputChannel,     d.leftOutput,
          d.rightOutput,      d.midiOutput,       d.midiOutputChannel};
}

// A test calls Build(), sets the dialog's fields, and passes Run a script that works the open
// dialog and copies out what it shows. Most checks follow after Run has returned, on those copies
// and on the fields that OK or Cancel left behind.
class IOSetupDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("iosetup");
    // The devices are set before Build() creates the dialog, so that its MIDI list comes from
    // them.
    SetMidiDevices(&midi_);
  }
  void TearDown() override {
    // The dialog goes first, while the MIDI devices and the test drivers it was built with still
    // exist.
    dialog_.reset();
    SetMidiDevices(nullptr);
  }
  // Each slot writes its own log, so a test can tell which driver was called: slot 0 writes
  // driver0.txt.
  std::string Config(int slot, const std::string& extra) const {
    return "log=" + dir_ + "/driver" + std::to_string(slot) + ".txt\n" + extra;
  }
  // Two drivers: "A Quad" (96 kHz, two inputs, four outputs) and "B Stereo" (no 88.2 or 96 kHz).
  void Build() {
    // The names begin with A and B so that the registry's order by name is also the order of the
    // slots. Opening the driver's panel changes the preferred size from 128 to 512, which the
    // Control Panel tests look for.
    drivers_.Add(0, "A Quad",
                 Config(0,
                        "inputs=2\noutputs=4\ninputNames=Mic|Line\noutputNames=Out A|Out B|Out C|Out D\n"
                        "rates=44100,48000,96000\npreferred=128\ngranularity=64\npanelPreferred=512"));
    // The granularity of -1 is there to show that the dialog displays the driver's number as it
    // is.
    drivers_.Add(1, "B Stereo",
                 Config(1,
                        "inputs=1\noutputs=2\ninputNames=In L\noutputNames=Left|Right\n"
                        "rates=44100,48000\npreferred=256\ngranularity=-1"));
    // The list is built after both drivers were added, or they would be missing from it.
    dialog_.reset(new CIOSetupDialog);
    dialog_->BuildDeviceList();
    mme_ = 0;
    // The wave devices come first and their number depends on the machine, so the two test drivers
    // are found from the end. With one wave device the list has three entries, and quad_ is 1 and
    // stereo_ 2.
    quad_ = dialog_->GetDeviceCount() - 2;
    stereo_ = quad_ + 1;
  }
  // DoModal returns only when the dialog closes, so each script has to end with a click on OK or
  // Cancel.
  ModalRun Run(const std::function<void(const ModalUi&)>& script) {
    return RunModal(
        "Quillarvent I/O Setup", [&] { return dialog_->DoModal(); }, script);
  }

  std::string dir_;
  CManyMidiInputs midi_;
  // Declared before dialog_, so it is destroyed after it: the drivers are removed when no dialog
  // can use them any more.
  ScopedTestDrivers drivers_;
  std::unique_ptr<CIOSetupDialog> dialog_;
  // Positions in the device list, which are also the rows of the device box.
  int mme_ = 0, quad_ = 0, stereo_ = 0;
};

TEST_F(IOSetupDialogTest, MmeEntryShowsFixedPortsAndNoAsioControls) {
  Build();
  // With no wave device, entry 0 would be the first test driver and the checks below would look at
  // the wrong kind.
  ASSERT_GE(quad_, 1) << "wine's waveOut lists no device";
  ASSERT_EQ(dialog_->GetDevice(mme_)->kind, kDeviceKindMme);
  dialog_->outputDevice = mme_;
  std::vector<std::string> devices;
  Ports ports;
  const ModalRun run = Run([&](const ModalUi& ui) {
    devices = ComboRows(ui.dialog, kDevice);
    ports = ReadPorts(ui.dialog);
    PostClick(ui, kCancel);
  });
  ASSERT_TRUE(run.shown);
  EXPECT_EQ(run.result, IDCANCEL);
  ASSERT_EQ(devices.size(), size_t(dialog_->GetDeviceCount()));
  // The same index works for the box and the device list, because the box shows the entries in
  // list order and leaves none out.
  EXPECT_EQ(devices[quad_], "A Quad");
  EXPECT_EQ(devices[stereo_], "B Stereo");
  // The entry offers no input, and its two outputs have fixed names instead of names from a
  // driver.
  EXPECT_EQ(ports.inputs, std::vector<std::string>{"No Input"});
  EXPECT_EQ(ports.lefts, (std::vector<std::string>{"Output 1", "Output 2"}));
  EXPECT_EQ(ports.rights, (std::vector<std::string>{"Output 1", "Output 2"}));
  EXPECT_EQ(ports.input, 0);
  EXPECT_EQ(ports.left, 0);
  EXPECT_EQ(ports.right, 1);
  EXPECT_EQ(ports.asioEnabled, (std::vector<int>{0, 0, 0, 0, 0, 0}));
  // The two edits are emptied, not just disabled, so no number of an ASIO device can stay visible.
  EXPECT_EQ(ports.bufferSize, "");
  EXPECT_EQ(ports.granularity, "");
}

TEST_F(IOSetupDialogTest, AsioEntryShowsItsChannelsSizeAndGranularity) {
  Build();
  dialog_->outputDevice = quad_;
  // Positions other than the first ones, so that a dialog that ignored the stored fields would
  // fail.
  dialog_->inputChannel = 1;
  dialog_->leftOutput = 3;
  dialog_->rightOutput = 2;
  Ports ports;
  Rates rates;
  const ModalRun run = Run([&](const ModalUi& ui) {
    ports = ReadPorts(ui.dialog);
    rates = ReadRates(ui.dialog);
    PostClick(ui, kOk);
  });
  ASSERT_TRUE(run.shown);
  EXPECT_EQ(run.result, IDOK);
  EXPECT_EQ(ports.inputs, (std::vector<std::string>{"Mic", "Line"}));
  EXPECT_EQ(ports.lefts, (std::vector<std::string>{"Out A", "Out B", "Out C", "Out D"}));
  EXPECT_EQ(ports.rights, ports.lefts);
  EXPECT_EQ(ports.input, 1);
  EXPECT_EQ(ports.left, 3);
  EXPECT_EQ(ports.right, 2);
  EXPECT_EQ(ports.asioEnabled, (std::vector<int>{1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(ports.bufferSize, "128");
  EXPECT_EQ(ports.granularity, "64");
  EXPECT_EQ(rates.checked, (std::vector<int>{1, 0, 0, 0}));
  // The driver's list has no 88200, yet its button is enabled: the two high-rate buttons go
  // together, and this driver has 96000.
  EXPECT_EQ(rates.enabled, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(dialog_->inputChannel, 1);
  EXPECT_EQ(dialog_->leftOutput, 3);
  EXPECT_EQ(dialog_->rightOutput, 2);
}

TEST_F(IOSetupDialogTest, DeviceChangeChecks44AndSelectsFirstPorts) {
  Build();
  dialog_->outputDevice = quad_;
  // Rate and ports start away from what a device change selects, so each reset can be seen.
  dialog_->samplingRate = 96000;
  dialog_->inputChannel = 1;
  dialog_->leftOutput = 2;
  dialog_->rightOutput = 3;
  Rates before, afterStereo, afterQuad;
  Ports stereo, quad;
  const ModalRun run = Run([&](const ModalUi& ui) {
    before = ReadRates(ui.dialog);
    // The pick must act at once, without OK: rates and ports are read again right after it.
    PickComboRow(ui.dialog, kDevice, stereo_);
    afterStereo = ReadRates(ui.dialog);
    stereo = ReadPorts(ui.dialog);
    PickComboRow(ui.dialog, kDevice, quad_);
    afterQuad = ReadRates(ui.dialog);
    quad = ReadPorts(ui.dialog);
    PostClick(ui, kOk);
  });
  ASSERT_TRUE(run.shown);
  EXPECT_EQ(before.checked, (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(afterStereo.checked, (std::vector<int>{1, 0, 0, 0}));
  // B Stereo stops at 48 kHz, so both high-rate buttons are disabled.
  EXPECT_EQ(afterStereo.enabled, (std::vector<int>{1, 1, 0, 0}));
  EXPECT_EQ(stereo.inputs, std::vector<std::string>{"In L"});
  // A new device starts with its first input, the first output on the left and the second on the
  // right.
  EXPECT_EQ((std::vector<int>{stereo.input, stereo.left, stereo.right}), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(stereo.bufferSize, "256");
  EXPECT_EQ(stereo.granularity, "-1");
  // Going back to the first device does not bring its 96 kHz or its old ports back; each change
  // starts from the same defaults.
  EXPECT_EQ(afterQuad.checked, (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ(afterQuad.enabled, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ((std::vector<int>{quad.input, quad.left, quad.right}), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(dialog_->outputDevice, quad_);
  // OK stores what the buttons show after the last change, so the 96000 set above is lost.
  EXPECT_EQ(dialog_->samplingRate, 44100);
  EXPECT_EQ((std::vector<int32_t>{dialog_->inputChannel, dialog_->leftOutput, dialog_->rightOutput}),
            (std::vector<int32_t>{0, 0, 1}));
}

// The rate a stored value opens with, on a device with and without 96 kHz, and what OK stores.
TEST_F(IOSetupDialogTest, StoredRatesOpenAsTheDeviceAllows) {
  Build();
  // With high rates, a value that is none of the four opens at 44.1 kHz, as 50000 does. Without
  // them anything from 48000 up opens at 48 kHz, so 48001 and 96000 both end there, while 47999
  // falls to 44.1. OK then stores the rate of the checked button in place of the original value.
  const struct {
    bool highRates;
    int32_t stored;
    std::vector<int> checked;
    int32_t afterOk;
  } cases[] = {
      {true, 44100, {1, 0, 0, 0}, 44100},  {true, 48000, {0, 1, 0, 0}, 48000},  {true, 88200, {0, 0, 1, 0}, 88200},
      {true, 96000, {0, 0, 0, 1}, 96000},  {true, 50000, {1, 0, 0, 0}, 44100},  {false, 48000, {0, 1, 0, 0}, 48000},
      {false, 88200, {0, 1, 0, 0}, 48000}, {false, 96000, {0, 1, 0, 0}, 48000}, {false, 48001, {0, 1, 0, 0}, 48000},
      {false, 47999, {1, 0, 0, 0}, 44100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored) + (c.highRates ? " quad" : " stereo"));
    // One dialog object serves all cases, so device and rate are set anew each time; OK has
    // overwritten the rate of the case before.
    dialog_->outputDevice = c.highRates ? quad_ : stereo_;
    dialog_->samplingRate = c.stored;
    Rates rates;
    const ModalRun run = Run([&](const ModalUi& ui) {
      rates = ReadRates(ui.dialog);
      PostClick(ui, kOk);
    });
    ASSERT_TRUE(run.shown);
    EXPECT_EQ(rates.checked, c.checked);
    EXPECT_EQ(rates.enabled, (std::vector<int>{1, 1, c.highRates ? 1 : 0, c.highRates ? 1 : 0}));
    EXPECT_EQ(dialog_->samplingRate, c.afterOk);
  }
}

TEST_F(IOSetupDialogTest, MidiAndMouseBoxes) {
  Build();
  dialog_->outputDevice = mme_;
  // Input 16 is the last row, after the keyboard at 0 and sixteen devices. Channel 16 is the last
  // row too, but row 15, since channels count from 1.
  dialog_->midiInput = 16;
  dialog_->midiChannel = 16;
  dialog_->mouseAsController = false;
  dialog_->mouseXController = 127;
  dialog_->mouseYController = 1;
  std::vector<std::string> inputs, channels, mouseX, mouseY;
  std::vector<int> selections, enabledOff, enabledOn;
  const ModalRun run = Run([&](const ModalUi& ui) {
    inputs = ComboRows(ui.dialog, kMidiInput);
    channels = ComboRows(ui.dialog, kChannel);
    mouseX = ComboRows(ui.dialog, kMouseX);
    mouseY = ComboRows(ui.dialog, kMouseY);
    selections = {ComboSelection(ui.dialog, kMidiInput), ComboSelection(ui.dialog, kChannel),
                  ComboSelection(ui.dialog, kMouseX), ComboSelection(ui.dialog, kMouseY)};
    // Ids 1062 and 1063 are the controller boxes; 1055 and 1056 are two more controls that must
    // follow the check box with them.
    for (int id : {1062, 1063, 1055, 1056}) enabledOff.push_back(IsEnabled(ui.dialog, id) ? 1 : 0);
    // The box starts unchecked, so this click checks it. The controls have to be enabled at once,
    // before OK.
    Click(ui.dialog, kMouseCheck);
    for (int id : {1062, 1063, 1055, 1056}) enabledOn.push_back(IsEnabled(ui.dialog, id) ? 1 : 0);
    PickComboRow(ui.dialog, kMouseX, 0);
    // A row of the controller boxes is the controller number itself, so row 64 stores 64. In the
    // channel box row 0 stores channel 1.
    PickComboRow(ui.dialog, kMouseY, 64);
    PickComboRow(ui.dialog, kChannel, 0);
    PickComboRow(ui.dialog, kMidiInput, 0);
    PostClick(ui, kOk);
  });
  ASSERT_TRUE(run.shown);
  ASSERT_EQ(inputs.size(), 17u) << "the keyboard and sixteen of the twenty devices";
  EXPECT_EQ(inputs[0], "PC Keyboard");
  EXPECT_EQ(inputs[1], "Midi In 0");
  EXPECT_EQ(inputs[16], "Midi In 15");
  ASSERT_EQ(channels.size(), 16u);
  EXPECT_EQ(channels[0], "1");
  EXPECT_EQ(channels[15], "16");
  ASSERT_EQ(mouseX.size(), 128u);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(mouseX[i], i == 0 ? std::string("None") : std::to_string(i)) << i;
  EXPECT_EQ(mouseY, mouseX);
  EXPECT_EQ(selections, (std::vector<int>{16, 15, 127, 1}));
  EXPECT_EQ(enabledOff, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(enabledOn, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(dialog_->mouseAsController, true);
  EXPECT_EQ(dialog_->mouseXController, 0) << "\"None\" stores controller 0";
  EXPECT_EQ(dialog_->mouseYController, 64);
  EXPECT_EQ(dialog_->midiChannel, 1);
  EXPECT_EQ(dialog_->midiInput, 0);
}

// A stored position outside its box leaves the box without a selection; OK keeps the field
// instead of storing -1 (a MIDI channel of 0, a port -1, no input device).
TEST_F(IOSetupDialogTest, BoxWithoutSelectionKeepsItsFieldOnOk) {
  Build();
  dialog_->outputDevice = mme_;
  dialog_->midiInput = 17;  // past the sixteenth device
  // Channel 17 would be row 16, one past the last row 15.
  dialog_->midiChannel = 17;
  // The MME entry has one input row and two output rows, so 5, 7 and 9 all lie outside.
  dialog_->inputChannel = 5;
  dialog_->leftOutput = 7;
  dialog_->rightOutput = 9;
  // The controller rows end at 127.
  dialog_->mouseXController = 128;
  std::vector<int> selections;
  const ModalRun run = Run([&](const ModalUi& ui) {
    for (int id : {kMidiInput, kChannel, kInputPort, kLeft, kRight, kMouseX})
      selections.push_back(ComboSelection(ui.dialog, id));
    PostClick(ui, kOk);
  });
  ASSERT_TRUE(run.shown);
  // Checked first, because the fields below prove something only if each box really was without a
  // selection when OK was clicked.
  EXPECT_EQ(selections, (std::vector<int>{-1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(dialog_->midiInput, 17);
  EXPECT_EQ(dialog_->midiChannel, 17);
  EXPECT_EQ(dialog_->inputChannel, 5);
  EXPECT_EQ(dialog_->leftOutput, 7);
  EXPECT_EQ(dialog_->rightOutput, 9);
  EXPECT_EQ(dialog_->mouseXController, 128);
}

TEST_F(IOSetupDialogTest, CancelChangesNoField) {
  Build();
  dialog_->outputDevice = quad_;
  dialog_->samplingRate = 96000;
  dialog_->midiInput = 3;
  dialog_->midiChannel = 7;
  dialog_->mouseAsController = true;
  dialog_->mouseXController = 11;
  dialog_->mouseYController = 12;
  dialog_->inputChannel = 1;
  dialog_->leftOutput = 2;
  dialog_->rightOutput = 3;
  dialog_->midiOutput = 1;
  dialog_->midiOutputChannel = 9;
  // Taken before the dialog opens, so the comparison also catches a field that is changed while
  // the dialog is set up.
  const std::vector<int32_t> before = Fields(*dialog_);
  const ModalRun run = Run([&](const ModalUi& ui) {
    // Changing the device also resets the rate and the port boxes. Those resets must stay in the
    // controls and not reach the fields before OK.
    PickComboRow(ui.dialog, kDevice, stereo_);
    PickComboRow(ui.dialog, kMidiInput, 5);
    PickComboRow(ui.dialog, kChannel, 2);
    PickComboRow(ui.dialog, kMouseX, 40);
    // The mouse box was checked by the field above, so this click unchecks it.
    Click(ui.dialog, kMouseCheck);
    // The 48 kHz button, which both drivers support.
    Click(ui.dialog, kRate44 + 1);
    PostClick(ui, kCancel);
  });
  ASSERT_TRUE(run.shown);
  EXPECT_EQ(run.result, IDCANCEL);
  EXPECT_EQ(Fields(*dialog_), before);
}

TEST_F(IOSetupDialogTest, ControlPanelRefreshesTheBufferSize) {
  Build();
  // The first driver is used, since its configuration gives a new preferred size once its panel
  // was shown.
  dialog_->outputDevice = quad_;
  std::string sizeAfter, granularityAfter;
  std::vector<BoxSeen> boxes;
  const ModalRun run = Run([&](const ModalUi& ui) {
    PostClick(ui, kControlPanel);
    // The driver's panel returns at once; the edit then shows its new preferred size.
    WaitUntil([&] { return Text(ui.dialog, kBufferSize) == "512"; });
    sizeAfter = Text(ui.dialog, kBufferSize);
    granularityAfter = Text(ui.dialog, kGranularity);
    PostClick(ui, kCancel);
  });
  ASSERT_TRUE(run.shown);
  EXPECT_EQ(sizeAfter, "512");
  // Only the size changes; the granularity has to survive the refresh.
  EXPECT_EQ(granularityAfter, "64");
  // The new size stays in the device list although Cancel closed the dialog: it describes the
  // driver's state and is not one of the user's choices that Cancel drops.
  EXPECT_EQ(dialog_->GetDevice(quad_)->bufferSize, 512);
  // The driver's log proves that its own panel was called, and that the size did not change for
  // another reason.
  const std::vector<std::string> record = ReadRecord(dir_ + "/driver0.txt");
  EXPECT_NE(std::find(record.begin(), record.end(), "controlPanel"), record.end());
}

TEST_F(IOSetupDialogTest, ControlPanelFailuresAreShownAndChangeNothing) {
  // The first text names the driver call that is made to fail, the second the message the user
  // must see for it.
  const struct {
    const char* fail;
    const char* text;
  } cases[] = {{"init", "Could not initialize the current ASIO device!"},
               {"controlPanel", "Could not show the control panel for the current ASIO device!"}};
  Build();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fail);
    // The list was built with a working driver; the one the button reaches now fails.
    drivers_.Configure(0,
                       Config(0, std::string("inputs=2\noutputs=4\npreferred=128\ngranularity=64\npanelPreferred=512\n"
                                             "fail=") +
                                     c.fail));
    dialog_->outputDevice = quad_;
    BoxSeen box;
    std::string sizeAfter;
    bool openAfter = false;
    const ModalRun run = Run([&](const ModalUi& ui) {
      PostClick(ui, kControlPanel);
      // The message box has to be answered before the dialog is read, so that the values below
      // show the state after the failure was handled.
      box = AnswerBox(ui);
      sizeAfter = Text(ui.dialog, kBufferSize);
      // The dialog has to stay open after the message, so that the user can pick another device.
      openAfter = IsWindowVisible(ui.dialog) != FALSE;
      PostClick(ui, kCancel);
    });
    ASSERT_TRUE(run.shown);
    EXPECT_EQ(box, (BoxSeen{"Quillarvent", c.text}));
    EXPECT_TRUE(openAfter);
    // The configuration still has 512 as the size after the panel, so a refresh in spite of the
    // failure would show up here.
    EXPECT_EQ(sizeAfter, "128");
    // The entry in the device list keeps its size too, not just the text in the edit.
    EXPECT_EQ(dialog_->GetDevice(quad_)->bufferSize, 128);
  }
}

}  // namespace
