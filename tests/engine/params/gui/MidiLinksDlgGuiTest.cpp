/*
 * Drives the MIDI links dialog through its launcher against an engine whose preset holds a known
 * link table, then checks the controls, the table and the message boxes. The fixture replaces the
 * starting links with kLinks, and Run opens the dialog, lets a script act on it while it is open
 * and returns the dialog's result. Scripts edit fields, change rows and press buttons; because a
 * row is stored when the selection leaves it or on OK, the order of these steps matters. Checks
 * made after Run look at what remained in the preset.
 */
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "DialogTestFixture.h"
#include "params/DialogPresets.h"
#include "params/FileHelpers.h"
#include "params/win/DialogIds.h"
#include "params/win/DialogLaunchers.h"
#include "params/win/MidiLinksDlg.h"

using namespace qv;
using namespace qvtest;

namespace {

// Builds the list text of a link. The head is padded to 20 characters, so "Controller 7" (12
// characters) gets 8 spaces and the names line up.
std::string Row(int controller, int parameter) {
  char head[24];
  std::snprintf(head, sizeof head, "Controller %d", controller);
  std::string text = head;
  text.resize(20, ' ');
  return text + GetParameterName(parameter);
}

// The row of a parameter in the parameter list (the parameters that are not stepped).
int ParameterRow(int parameter) {
  // Each parameter before this one that is not stepped takes a row, so their count is the row. The
  // result has meaning just for a parameter that is itself in the list.
  int row = 0;
  for (int i = 0; i < parameter; ++i)
    if (!IsParameterDiscrete(i)) ++row;
  return row;
}

// The search starts at 1 because the test that uses it already covers parameter 0. A result of 0
// means that none is stepped from 1 on.
int FirstSteppedParameter() {
  for (int p = 1; p < kSynthParamCount; ++p)
    if (IsParameterDiscrete(p)) return p;
  return 0;
}

// A controller value v gives v x scale + minimum, so the far end is 127 x scale + minimum. A
// negative scale makes the parameter fall.
struct Link {
  int controller, parameter;
  float scale, minimum;
};

}  // namespace

class MidiLinksDialog : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    store_ = &engine_.preset;
    // A small table of distinct links, in the order the list shows them.
    store_->ClearMidiLinks();
    for (const Link& l : kLinks) Add(l);
  }
  void Add(const Link& l) {
    MidiLinkData d{l.scale, l.minimum};
    ASSERT_TRUE(store_->AddMidiLink(l.controller, l.parameter, 0, &d)) << l.controller << " " << l.parameter;
  }
  // The parameter is passed plus one, so that 0 can mean none and 1 means parameter 0. The script
  // runs while the launcher is still inside the modal dialog.
  INT_PTR Run(int32_t parameterPlusOne, DialogDriver::Script script) {
    return driver_.RunLauncher([this, parameterPlusOne] { return RunMidiLinksDialog(&engine_, &links_, parameterPlusOne); },
                               std::move(script));
  }
  // FindMidiLink gives a position within the links of that one controller, which indexes its data
  // array, or a negative number for no link. The pointer leads into the preset itself, so fetch it
  // anew after links are added or removed.
  const MidiLinkData* Data(int controller, int parameter) {
    int position = store_->FindMidiLink(controller, parameter);
    return position < 0 ? nullptr : &store_->GetControllerLinks(controller)->data[position];
  }
  std::vector<std::string> ExpectedRows() {
    std::vector<std::string> rows;
    for (const Link& l : kLinks) rows.push_back(Row(l.controller, l.parameter));
    return rows;
  }

  const int f1cf = Index("f1cf"), f2cf = Index("f2cf"), f1re = Index("f1re"), o1vr = Index("o1vr");
  // The indices are declared above the table because members are initialised in order of
  // declaration. Expected row numbers in the tests are positions in this table, so an entry added
  // in the middle shifts them.
  const std::vector<Link> kLinks = {
      {0, Index("cham"), 1.0f, 0.0f},        // 0: controller 0, which the dialog never creates
      {7, f1cf, 1.0f, 0.0f},                 // 1
      {7, f1re, 0.5f, 10.0f},                // 2
      {21, f1cf, -40.0f / 127.0f, 100.0f},   // 3
      {64, o1vr, 36.0f / 127.0f, 64.0f},     // 4
      {121, f2cf, 0.25f, 3.0f},              // 5: above the dialog's 120
      {127, 1034, 1.0f, 0.0f},               // 6: "Easy 1", not in the parameter list
  };
  CComplexMidiSynthPreset* store_ = nullptr;
};

TEST_F(MidiLinksDialog, ListsEveryLinkInControllerOrder) {
  INT_PTR result = Run(0, [&](HWND dialog) {
    EXPECT_EQ(ListRows(dialog, IDC_LINKS_LIST), ExpectedRows());
    // The row data packs both numbers: row 6 holds 127 x 65536 + 1034 = 8324106.
    for (size_t i = 0; i < kLinks.size(); ++i)
      EXPECT_EQ(ListRowData(dialog, IDC_LINKS_LIST, int(i)), kLinks[i].parameter + kLinks[i].controller * 65536) << i;
    EXPECT_EQ(ListSelection(dialog, IDC_LINKS_LIST), 0);
    EXPECT_TRUE(engine_.linksDialogOpen);
    // The parameter list: every parameter that is not stepped, data its number.
    EXPECT_EQ(ComboRowText(dialog, IDC_LINKS_PARAMETER, ParameterRow(f1cf)), GetParameterName(f1cf));
    EXPECT_EQ(ComboRowData(dialog, IDC_LINKS_PARAMETER, ParameterRow(f1cf)), f1cf);
    EXPECT_NE(SendDlgItemMessageA(dialog, IDC_SAVE_PRESET, BM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(engine_.linksDialogOpen);
}

TEST_F(MidiLinksDialog, OpensOnTheLinkOfTheControlUnderTheMouse) {
  // A link that has both the last controller and the parameter wins; failing that, the last row
  // with the parameter, and failing that, row 0. With controller 50 and f1cf, rows 1 and 3 qualify
  // and 3 is chosen.
  const struct {
    int lastController;
    int parameter;
    int row;
  } cases[] = {
      {21, f1cf, 3},   // a link on the last controller
      {7, f1cf, 1},    // likewise, the earlier one
      {50, f1cf, 3},   // links on other controllers: the last of them
      {0, f1re, 2},
      {64, f2cf, 5},
      {64, Index("mvlm"), 0},  // no link: row 0
      {64, -1, 0},             // no parameter
  };
  for (const auto& c : cases) {
    engine_.lastController = int16_t(c.lastController);
    Run(c.parameter + 1, [&](HWND dialog) {
      EXPECT_EQ(ListSelection(dialog, IDC_LINKS_LIST), c.row) << c.lastController << " " << c.parameter;
      Click(dialog, IDCANCEL);
    });
  }
}

TEST_F(MidiLinksDialog, AnExistingLinkShowsItsRange) {
  // The maximum is worked out from the scale: row 3 gives 127 x (-40 / 127) + 100 = 60 and row 4
  // gives 36 + 64 = 100.
  const struct {
    int row;
    const char* controller;
    const char* minimum;
    const char* maximum;
    int parameterRow;
  } cases[] = {
      {1, "7", "0", "127", ParameterRow(f1cf)},
      {2, "7", "10", "74", ParameterRow(f1re)},    // 0.5 x 127 + 10 + 0.5 = 74
      {3, "21", "100", "60", ParameterRow(f1cf)},  // the range falls
      {4, "64", "64", "100", ParameterRow(o1vr)},
      {6, "127", "0", "127", -1},                  // "Easy 1" has no row
  };
  Run(0, [&](HWND dialog) {
    for (const auto& c : cases) {
      PickListRow(dialog, IDC_LINKS_LIST, c.row);
      EXPECT_EQ(Text(dialog, IDC_LINKS_CONTROLLER), c.controller) << c.row;
      EXPECT_EQ(Text(dialog, IDC_LINKS_MINIMUM), c.minimum) << c.row;
      EXPECT_EQ(Text(dialog, IDC_LINKS_MAXIMUM), c.maximum) << c.row;
      EXPECT_EQ(ComboSelection(dialog, IDC_LINKS_PARAMETER), c.parameterRow) << c.row;
      // The controller and parameter identify a stored link, so for such a row both fields are
      // locked and just the range can be edited.
      EXPECT_FALSE(IsEnabled(dialog, IDC_LINKS_CONTROLLER)) << c.row;
      EXPECT_FALSE(IsEnabled(dialog, IDC_LINKS_PARAMETER)) << c.row;
    }
    Click(dialog, IDCANCEL);
  });
}

TEST_F(MidiLinksDialog, EditedRangesAreStoredWhenTheRowChanges) {
  Run(0, [&](HWND dialog) {
    PickListRow(dialog, IDC_LINKS_LIST, 1);
    Type(dialog, IDC_LINKS_MINIMUM, "100");
    Type(dialog, IDC_LINKS_MAXIMUM, "20");
    // Leaving row 1 is what stores its range: the scale becomes (20 - 100) / 127. Row 4 is stored
    // by OK instead, as (5 - 127) / 127 after its minimum is cut to 127.
    PickListRow(dialog, IDC_LINKS_LIST, 4);
    EXPECT_EQ(ListSelection(dialog, IDC_LINKS_LIST), 4);
    EXPECT_EQ(Text(dialog, IDC_LINKS_MINIMUM), "64");
    Type(dialog, IDC_LINKS_MINIMUM, "300");  // clamped to 127
    Type(dialog, IDC_LINKS_MAXIMUM, "5");
    Click(dialog, IDOK);
  });
  const MidiLinkData* d = Data(7, f1cf);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->minimum, 100.0f);
  EXPECT_FLOAT_EQ(d->scale, -80.0f / 127.0f) << "the parameter falls as the controller rises";
  d = Data(64, o1vr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->minimum, 127.0f);
  EXPECT_FLOAT_EQ(d->scale, -122.0f / 127.0f);
  EXPECT_TRUE(driver_.messageBoxes.empty());
  EXPECT_EQ(store_->GetMidiLinkCount(), int(kLinks.size()));
}

// Links on controllers the model allows but the dialog would not create (0, 121..127), and on
// parameters the list does not hold, keep their controller and parameter when stored.
TEST_F(MidiLinksDialog, StoringAnExistingLinkNeverMovesIt) {
  // Row 0 has controller 0, row 5 controller 121 and row 6 a parameter without a list row. Reading
  // them back from the fields by the rules for new links would alter them, so these rows show that
  // the link's identity is kept.
  for (int row : {0, 5, 6}) {
    Run(0, [&](HWND dialog) {
      PickListRow(dialog, IDC_LINKS_LIST, row);
      Type(dialog, IDC_LINKS_MINIMUM, "9");
      Click(dialog, IDOK);
      EXPECT_EQ(ListRows(dialog, IDC_LINKS_LIST), ExpectedRows()) << row;
    });
    const Link& l = kLinks[size_t(row)];
    const MidiLinkData* d = Data(l.controller, l.parameter);
    ASSERT_NE(d, nullptr) << row;
    EXPECT_EQ(d->minimum, 9.0f) << row;
    EXPECT_EQ(store_->GetMidiLinkCount(), int(kLinks.size())) << row;
  }
  EXPECT_TRUE(driver_.messageBoxes.empty());
}

TEST_F(MidiLinksDialog, NewLinkFromTheLastController) {
  engine_.lastController = 5;
  INT_PTR result = Run(f2cf + 1, [&](HWND dialog) {
    // The New button must use the controller current at the click, 33, and not the 5 seen when the
    // dialog opened. The parameter comes from the launcher's argument.
    engine_.lastController = 33;  // moved while the dialog is open
    Click(dialog, IDC_LINKS_NEW);
    std::vector<std::string> rows = ListRows(dialog, IDC_LINKS_LIST);
    ASSERT_EQ(rows.size(), kLinks.size() + 1);
    EXPECT_EQ(rows.back(), "New Link");
    EXPECT_EQ(ListSelection(dialog, IDC_LINKS_LIST), int(kLinks.size()));
    EXPECT_EQ(Text(dialog, IDC_LINKS_CONTROLLER), "33");
    EXPECT_EQ(Text(dialog, IDC_LINKS_MINIMUM), "0");
    EXPECT_EQ(Text(dialog, IDC_LINKS_MAXIMUM), "127");
    EXPECT_EQ(ComboSelection(dialog, IDC_LINKS_PARAMETER), ParameterRow(f2cf));
    EXPECT_TRUE(IsEnabled(dialog, IDC_LINKS_CONTROLLER));
    EXPECT_TRUE(IsEnabled(dialog, IDC_LINKS_PARAMETER));
    EXPECT_EQ(store_->FindMidiLink(33, f2cf), -1) << "not in the table before it is stored";
    Type(dialog, IDC_LINKS_MAXIMUM, "64");
    Click(dialog, IDOK);
    // Storing turns the "New Link" row into the link's own text where it stands, at the end,
    // although 33 would come before 64 in controller order.
    EXPECT_EQ(ListRows(dialog, IDC_LINKS_LIST).back(), Row(33, f2cf));
  });
  EXPECT_EQ(result, 0);
  const MidiLinkData* d = Data(33, f2cf);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->minimum, 0.0f);
  EXPECT_FLOAT_EQ(d->scale, 64.0f / 127.0f);
  EXPECT_FALSE(engine_.linksDialogOpen);
}

TEST_F(MidiLinksDialog, NewLinkControllerIsValidated) {
  // Out-of-range input is pulled to the nearer limit and stored, with one message; empty input
  // counts as too small. So "500" leaves a link on controller 120.
  const struct {
    const char* typed;
    int controller;
    const char* message;
  } cases[] = {
      {"0", 1, "Controller Number can not be smaller than 1!"},
      {"", 1, "Controller Number can not be smaller than 1!"},
      {"1", 1, nullptr},
      {"120", 120, nullptr},
      {"121", 120, "Controller Number can not be greater than 120!"},
      {"500", 120, "Controller Number can not be greater than 120!"},
  };
  for (const auto& c : cases) {
    store_->ClearMidiLinks();
    driver_.messageBoxes.clear();
    Run(f2cf + 1, [&](HWND dialog) {
      Click(dialog, IDC_LINKS_NEW);
      Type(dialog, IDC_LINKS_CONTROLLER, c.typed);
      Click(dialog, IDOK);
    });
    EXPECT_EQ(store_->GetMidiLinkCount(), 1) << c.typed;
    EXPECT_EQ(store_->FindMidiLink(c.controller, f2cf), 0) << c.typed;
    if (c.message) {
      ASSERT_EQ(driver_.messageBoxes.size(), 1u) << c.typed;
      EXPECT_EQ(driver_.messageBoxes[0].caption, "Validation Error");
      EXPECT_EQ(driver_.messageBoxes[0].text, c.message);
    } else {
      EXPECT_TRUE(driver_.messageBoxes.empty()) << c.typed;
    }
  }
}

// A new link opened from a stepped parameter (the editor passes "Master Bypass" when no control
// is under the mouse) has no parameter until one is chosen; without one nothing is stored.
TEST_F(MidiLinksDialog, ANewLinkWithoutAParameterIsNotStored) {
  // Run gets 1, a stepped parameter's number plus one, and 0; none of them gives a parameter with
  // a row in the list. The new row is dropped without a message.
  for (int preselect : {0, FirstSteppedParameter(), -1}) {
    Run(preselect + 1, [&](HWND dialog) {
      Click(dialog, IDC_LINKS_NEW);
      EXPECT_EQ(ComboSelection(dialog, IDC_LINKS_PARAMETER), -1) << preselect;
      PickListRow(dialog, IDC_LINKS_LIST, 2);  // storing on the way to another row
      EXPECT_EQ(ListRows(dialog, IDC_LINKS_LIST), ExpectedRows()) << preselect;
      EXPECT_EQ(ListSelection(dialog, IDC_LINKS_LIST), 2);
      EXPECT_EQ(Text(dialog, IDC_LINKS_MINIMUM), "10");
      Click(dialog, IDC_LINKS_NEW);
      Click(dialog, IDOK);  // and on OK
    });
    EXPECT_EQ(store_->GetMidiLinkCount(), int(kLinks.size())) << preselect;
  }
  EXPECT_TRUE(driver_.messageBoxes.empty());
}

TEST_F(MidiLinksDialog, ANewLinkThatExistsUpdatesItsRow) {
  engine_.lastController = 7;
  Run(f1re + 1, [&](HWND dialog) {
    // The new row names controller 7 and f1re, which row 2 already links. Its range replaces the
    // old one: minimum 20 and the default maximum 127 give (127 - 20) / 127.
    Click(dialog, IDC_LINKS_NEW);
    Type(dialog, IDC_LINKS_MINIMUM, "20");
    PickListRow(dialog, IDC_LINKS_LIST, 4);
    EXPECT_EQ(ListRows(dialog, IDC_LINKS_LIST), ExpectedRows()) << "no second row for the same link";
    EXPECT_EQ(ListSelection(dialog, IDC_LINKS_LIST), 4);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(store_->GetMidiLinkCount(), int(kLinks.size()));
  EXPECT_EQ(Data(7, f1re)->minimum, 20.0f);
  EXPECT_FLOAT_EQ(Data(7, f1re)->scale, 107.0f / 127.0f);
}

TEST_F(MidiLinksDialog, ASeventeenthLinkOnAControllerIsRefused) {
  store_->ClearMidiLinks();
  std::vector<int> sixteen;
  // Sixteen links fill the controller. f1cf must not be among these parameters, or the new link
  // would update an existing one instead of being refused.
  for (int p = 300; sixteen.size() < 16; ++p)
    if (!IsParameterDiscrete(p)) sixteen.push_back(p);
  for (int p : sixteen) Add({9, p, 1.0f, 0.0f});
  engine_.lastController = 9;
  Run(f1cf + 1, [&](HWND dialog) {
    Click(dialog, IDC_LINKS_NEW);
    Click(dialog, IDOK);
    EXPECT_EQ(ListRows(dialog, IDC_LINKS_LIST).size(), 16u);
  });
  EXPECT_EQ(store_->GetMidiLinkCount(), 16);
  EXPECT_EQ(store_->FindMidiLink(9, f1cf), -1);
  ASSERT_EQ(driver_.messageBoxes.size(), 1u);
  EXPECT_EQ(driver_.messageBoxes[0].caption, "Validation Error");
}

TEST_F(MidiLinksDialog, DeleteRemovesOnlyWhatWasStored) {
  Run(0, [&](HWND dialog) {
    PickListRow(dialog, IDC_LINKS_LIST, 3);
    // Delete acts on the preset at once, so the Cancel below does not bring the link back. It
    // leaves no current row, which is why a second press does nothing.
    Click(dialog, IDC_LINKS_DELETE);
    EXPECT_EQ(ListRows(dialog, IDC_LINKS_LIST).size(), kLinks.size() - 1);
    EXPECT_EQ(ListSelection(dialog, IDC_LINKS_LIST), -1);
    EXPECT_EQ(Text(dialog, IDC_LINKS_CONTROLLER), "");
    EXPECT_EQ(Text(dialog, IDC_LINKS_MINIMUM), "");
    EXPECT_EQ(Text(dialog, IDC_LINKS_MAXIMUM), "");
    Click(dialog, IDC_LINKS_DELETE);  // no current row: nothing
    EXPECT_EQ(ListRows(dialog, IDC_LINKS_LIST).size(), kLinks.size() - 1);
    Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(store_->FindMidiLink(21, f1cf), -1) << "Cancel keeps what was done";
  EXPECT_EQ(store_->GetMidiLinkCount(), int(kLinks.size()) - 1);
  // Deleting a new link that was never stored leaves the stored link of the same controller and
  // parameter alone.
  engine_.lastController = 7;
  // The new row names the same controller and parameter as stored row 1. Delete has to discard the
  // new row without removing that pair from the table.
  Run(f1cf + 1, [&](HWND dialog) {
    Click(dialog, IDC_LINKS_NEW);
    Click(dialog, IDC_LINKS_DELETE);
    Click(dialog, IDOK);
  });
  EXPECT_NE(Data(7, f1cf), nullptr);
  EXPECT_EQ(store_->GetMidiLinkCount(), int(kLinks.size()) - 1);
}

TEST_F(MidiLinksDialog, CancelDoesNotStoreTheShownRow) {
  Run(0, [&](HWND dialog) {
    PickListRow(dialog, IDC_LINKS_LIST, 1);
    Type(dialog, IDC_LINKS_MINIMUM, "50");
    // The row is still selected, so its edit has not been stored yet; Cancel drops it, unlike a
    // change of row or OK.
    Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(Data(7, f1cf)->minimum, 0.0f);
}

TEST_F(MidiLinksDialog, TheLearningFlagIsClearedHoweverTheDialogEnds) {
  const struct {
    const char* how;
    UINT message;
    WPARAM wParam;
  } ends[] = {
      {"OK", WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED)},
      {"Cancel", WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED)},
      {"close box", WM_CLOSE, 0},
  };
  for (const auto& end : ends) {
    // The history is emptied for each way of closing, so front() shows that the flag was raised in
    // this run and not in an earlier one.
    engine_.openHistory.clear();
    INT_PTR result = Run(0, [&](HWND dialog) {
      EXPECT_TRUE(engine_.linksDialogOpen) << end.how;
      SendMessageA(dialog, end.message, end.wParam, 0);
      SendMessageA(dialog, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(result, 0) << end.how;
    EXPECT_FALSE(engine_.linksDialogOpen) << end.how;
    ASSERT_FALSE(engine_.openHistory.empty());
    EXPECT_TRUE(engine_.openHistory.front()) << end.how;
  }
}

TEST_F(MidiLinksDialog, SaveAndLoadPresets) {
  std::string folder = Folder("Midi Links Presets");
  store_->SetDefaultMidiLinks();
  driver_.nextFilePath = folder + "\\Defaults.qvl";
  Run(0, [&](HWND dialog) {
    Click(dialog, IDC_SAVE_PRESET);
    EXPECT_EQ(ComboRows(dialog, IDC_LINKS_PRESET), std::vector<std::string>{"Defaults"});
    Click(dialog, IDOK);
  });
  ASSERT_EQ(driver_.fileDialogs.size(), 1u);
  EXPECT_EQ(driver_.fileDialogs[0].extension, "qvl");
  EXPECT_EQ(driver_.fileDialogs[0].title, "Quillarvent Midi Links Settings");
  EXPECT_EQ(driver_.fileDialogs[0].folder, folder);
  EXPECT_EQ(ReadFileBytes(folder + "\\Defaults.qvl").size(), 1096u);

  // A file without "Mnum" leaves the links; "Mnum" 0 restores the defaults.
  ChunkDataParser file;
  file.SetKind(kChunkKindLinks);
  file.SetInt16("Other", 1);
  ASSERT_EQ(file.SaveToFile((folder + "\\Empty.qvl").c_str()), 0);
  file.SetInt16("Mnum", 0);
  ASSERT_EQ(file.SaveToFile((folder + "\\Zero.qvl").c_str()), 0);
  store_->ClearMidiLinks();
  // A single link, unlike the default table, lets the two files be told apart: "Empty" must keep
  // it and "Zero" must replace it.
  Add({9, f1cf, 1.0f, 0.0f});
  Run(0, [&](HWND dialog) {
    std::vector<std::string> rows = ComboRows(dialog, IDC_LINKS_PRESET);
    ASSERT_EQ(std::set<std::string>(rows.begin(), rows.end()), (std::set<std::string>{"Defaults", "Empty", "Zero"}));
    auto pick = [&](const std::string& name) {
      for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == name) PickComboRow(dialog, IDC_LINKS_PRESET, int(i));
    };
    pick("Empty");
    EXPECT_EQ(ListRows(dialog, IDC_LINKS_LIST), std::vector<std::string>{Row(9, f1cf)});
    pick("Zero");
    EXPECT_EQ(ListRows(dialog, IDC_LINKS_LIST).size(), size_t(kDefaultMidiLinkCount));
    EXPECT_EQ(ListSelection(dialog, IDC_LINKS_LIST), 0);
    Click(dialog, IDCANCEL);
  });
  // A loaded preset goes straight into the table, so Cancel does not undo it.
  EXPECT_EQ(store_->GetMidiLinkCount(), kDefaultMidiLinkCount);
  EXPECT_EQ(store_->FindMidiLink(9, f1cf), -1);
}
