/*
 * Runs the preset information dialog and the partial preset picker for real, with a script that
 * reads, types, ticks and clicks inside each window. The fixture fills the engine's preset, the
 * script ends the dialog, and the test then compares the dialog's result and what it left behind.
 * The picker hands back bytes of tab * 16 + section closed by 255, and the last test follows them
 * through the save command into a file that it reads back. The library pointer and the file dialog
 * handler are global, so they are set before a dialog opens and cleared afterwards.
 */
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "DialogTestFixture.h"
#include "params/PresetChunks.h"
#include "params/PresetLibrary.h"
#include "params/SectionFiles.h"
#include "params/win/ContextMenuWin.h"
#include "params/win/DialogIds.h"
#include "params/win/DialogLaunchers.h"
#include "params/win/FileDialogs.h"
#include "params/win/PresetInfoDlg.h"

using namespace qv;
using namespace qvtest;

// ---- preset information ----

class PresetInfoDialog : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The getters return the preset's own character buffers, so strcpy into them changes the
    // preset that the dialog will open on.
    CComplexMidiSynthPreset& p = engine_.preset;
    std::strcpy(p.GetAuthor(), "An Author");
    std::strcpy(p.GetCopyright(), "(c) Someone");
    std::strcpy(p.GetDescription(), "Two lines\r\nof description");
    std::strcpy(p.GetCategory(false), "Pads");
    std::strcpy(p.GetCategory(true), "Evolving");
    // The names go in unsorted and in mixed case on purpose: a plain byte compare would put "bass"
    // after "Pads", while the expected list has it first.
    for (const char* c : {"Pads", "bass", "Leads", "Evolving"}) library_.FindOrAddCategory(c);
    library_.SortByCategory();
    // The launcher is given just the engine, so the dialog's category lists have to come from this
    // global pointer.
    PresetLibrary = &library_;
  }
  void TearDown() override {
    // The global must not outlive library_, which is a member of this fixture and is destroyed
    // with it.
    PresetLibrary = nullptr;
    DialogTest::TearDown();
  }
  // Returns the dialog's own result once the script has ended it. A script therefore has to finish
  // with a click or message that closes the window.
  INT_PTR Run(DialogDriver::Script script) {
    return driver_.RunLauncher([this] { return RunPresetInfoDialog(&engine_); }, std::move(script));
  }
  std::vector<std::string> Texts() {
    CComplexMidiSynthPreset& p = engine_.preset;
    return {p.GetAuthor(), p.GetCopyright(), p.GetDescription(), p.GetCategory(false), p.GetCategory(true)};
  }
  CPresetLibrary library_;
};

TEST_F(PresetInfoDialog, ShowsTheTextsAndTheLibrarysCategories) {
  INT_PTR result = Run([&](HWND dialog) {
    EXPECT_EQ(Text(dialog, IDC_INFO_AUTHOR), "An Author");
    EXPECT_EQ(Text(dialog, IDC_INFO_COPYRIGHT), "(c) Someone");
    EXPECT_EQ(Text(dialog, IDC_INFO_DESCRIPTION), "Two lines\r\nof description");
    EXPECT_EQ(Text(dialog, IDC_INFO_CATEGORY1), "Pads");
    EXPECT_EQ(Text(dialog, IDC_INFO_CATEGORY2), "Evolving");
    // Sorting ignores case, so "bass" leads. Both combo boxes list the same rows, whichever
    // category each one has selected.
    const std::vector<std::string> sorted = {"bass", "Evolving", "Leads", "Pads"};
    EXPECT_EQ(ComboRows(dialog, IDC_INFO_CATEGORY1), sorted);
    EXPECT_EQ(ComboRows(dialog, IDC_INFO_CATEGORY2), sorted);
    Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(result, 0);
}

TEST_F(PresetInfoDialog, OkStoresTheTextsCutToTheirLimits) {
  const struct {
    int id;
    std::string typed;
    std::string stored;
  } cases[] = {
      {IDC_INFO_AUTHOR, std::string(62, 'a'), std::string(62, 'a')},
      {IDC_INFO_AUTHOR, std::string(63, 'b'), std::string(62, 'b')},
      {IDC_INFO_COPYRIGHT, std::string(70, 'c'), std::string(62, 'c')},
      {IDC_INFO_DESCRIPTION, std::string(4094, 'd'), std::string(4094, 'd')},
      {IDC_INFO_DESCRIPTION, std::string(4095, 'e'), std::string(4094, 'e')},
      {IDC_INFO_CATEGORY1, "Brand New", "Brand New"},  // a category the library does not know
      {IDC_INFO_CATEGORY1, std::string(31, 'f'), std::string(30, 'f')},
      {IDC_INFO_CATEGORY2, std::string(30, 'g'), std::string(30, 'g')},
  };
  // Same order as Texts(), so index i names the same field in both.
  const int ids[] = {IDC_INFO_AUTHOR, IDC_INFO_COPYRIGHT, IDC_INFO_DESCRIPTION, IDC_INFO_CATEGORY1, IDC_INFO_CATEGORY2};
  for (const auto& c : cases) {
    // Read afresh for each case because the cases build on one another: the 62 letters 'a' of the
    // first case are still stored when the second one opens the dialog.
    std::vector<std::string> want = Texts();
    Run([&](HWND dialog) {
      Type(dialog, c.id, c.typed);
      Click(dialog, IDOK);
    });
    // Just the typed field gets a new expected value. The other four keep what they held, so a
    // text stored in the wrong field shows as a difference.
    for (size_t i = 0; i < 5; ++i)
      if (ids[i] == c.id) want[i] = c.stored;
    EXPECT_EQ(Texts(), want) << c.id << " " << c.typed.size();
  }
  // Four is the number of categories added in SetUp. The typed "Brand New" is stored in the preset
  // without becoming a fifth.
  EXPECT_EQ(library_.GetCategoryCount(), 4) << "the library is not changed";
}

TEST_F(PresetInfoDialog, CancelAndTheCloseBoxChangeNothing) {
  const std::vector<std::string> before = Texts();
  // Both ways of leaving are tried after one edit field and one category have been altered, so a
  // dialog that wrote while typing would be caught.
  for (bool closeBox : {false, true}) {
    Run([&](HWND dialog) {
      Type(dialog, IDC_INFO_AUTHOR, "Someone Else");
      Type(dialog, IDC_INFO_CATEGORY2, "Keys");
      if (closeBox) SendMessageA(dialog, WM_CLOSE, 0, 0);
      else Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(Texts(), before) << closeBox;
  }
}

// ---- partial preset section picker ----

namespace {

// One tree view item with everything below it. The data value is tab * 16 + section for a section
// and tab * 16 + 15 for the tab itself, so 15 can't serve as a section number.
struct TreeItem {
  std::string text;
  LPARAM data;
  std::vector<TreeItem> children;
};

// Walks the siblings from the given item on and calls itself for the children of each. A null
// first item gives an empty list, which is how the recursion stops below a section.
std::vector<TreeItem> ReadTree(HWND tree, HTREEITEM first) {
  std::vector<TreeItem> items;
  for (HTREEITEM item = first; item; item = TreeView_GetNextSibling(tree, item)) {
    // Texts of up to 63 characters fit. The buffer is declared inside the loop, so an item that
    // returns no text can't show its predecessor's.
    char text[64] = "";
    TVITEMA tv = {};
    tv.mask = TVIF_TEXT | TVIF_PARAM;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = sizeof text;
    // The message is sent by its ANSI name because the struct is the ANSI one. The
    // TreeView_GetItem macro would follow the build's character set instead.
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
    items.push_back({text, tv.lParam, ReadTree(tree, TreeView_GetChild(tree, item))});
  }
  return items;
}

// Ticks the box of a tab (section -1) or of one section of a tab.
void Tick(HWND dialog, int tab, int section) {
  HWND tree = GetDlgItem(dialog, IDC_PARTIAL_TREE);
  HTREEITEM item = TreeView_GetRoot(tree);
  for (int t = 0; t < tab; ++t) item = TreeView_GetNextSibling(tree, item);
  // With section -1 the walk ends here and the tab's own item is ticked. Otherwise it goes down to
  // the first child and on by section steps.
  if (section >= 0) {
    item = TreeView_GetChild(tree, item);
    for (int s = 0; s < section; ++s) item = TreeView_GetNextSibling(tree, item);
  }
  TreeView_SetCheckState(tree, item, TRUE);
}

// Copies the picker's bytes up to and including the closing 255, so an expected list has to end in
// 255 as well. The bound of 60 leaves room for the longest result, 54 sections and the terminator,
// and stops the loop if the terminator is absent.
std::vector<int> Sections(const CPartialPresetDlg& picker) {
  std::vector<int> out;
  const uint8_t* s = picker.GetSections();
  for (int i = 0; i < 60; ++i) {
    out.push_back(s[i]);
    if (s[i] == 255) break;
  }
  return out;
}

}  // namespace

class PartialPresetDialog : public DialogTest {};

TEST_F(PartialPresetDialog, OneItemPerTabAndPerSection) {
  CPartialPresetDlg picker;
  driver_.Run(picker, [&](HWND dialog) {
    HWND tree = GetDlgItem(dialog, IDC_PARTIAL_TREE);
    EXPECT_TRUE(GetWindowLongPtrA(tree, GWL_STYLE) & TVS_CHECKBOXES);
    std::vector<TreeItem> tabs = ReadTree(tree, TreeView_GetRoot(tree));
    const char* titles[] = {"Common", "Arpeggiator", "Patterns", "MIDI LFO", "FX",       "Osc 1", "Osc 2", "Osc 3",
                            "Filter 1", "Filter 2", "Filter 3", "Mod 1",    "Mod 2", "Mod 3", "Mod 4"};
    // Number of sections under each title at the same index. They add up to 54, which is checked
    // after the loop.
    const size_t sections[] = {3, 4, 2, 2, 7, 5, 5, 5, 3, 3, 3, 3, 3, 3, 3};
    ASSERT_EQ(tabs.size(), 15u);
    size_t total = 0;
    for (size_t t = 0; t < 15; ++t) {
      EXPECT_EQ(tabs[t].text, titles[t]);
      // For FX, tab 4, this is 4 * 16 + 15 = 79.
      EXPECT_EQ(tabs[t].data, LPARAM(t * 16 + 15));
      ASSERT_EQ(tabs[t].children.size(), sections[t]) << titles[t];
      for (size_t s = 0; s < sections[t]; ++s) {
        EXPECT_EQ(tabs[t].children[s].data, LPARAM(t * 16 + s)) << titles[t] << " " << s;
        // Section infos are numbered straight through all tabs, so the tabs before this one count
        // first. FX's third section has index 3 + 4 + 2 + 2 + 2 = 13.
        EXPECT_EQ(tabs[t].children[s].text, GetSectionInfo(int32_t(total + s))->displayName);
      }
      total += sections[t];
    }
    EXPECT_EQ(total, 54u);
    EXPECT_EQ(tabs[4].children[2].text, "Parametric EQ");
    Click(dialog, IDCANCEL);
  });
}

TEST_F(PartialPresetDialog, TickedSectionsInTabAndSectionOrder) {
  // Expected values are tab * 16 + section: section 1 of tab 5 gives 81, section 2 of tab 14 gives
  // 226. Results come in tree order whatever the order of ticking, and a tab ticked along with one
  // of its sections lists that section once.
  const struct {
    const char* what;
    std::vector<std::pair<int, int>> ticks;  // (tab, section or -1)
    std::vector<int> want;
  } cases[] = {
      {"nothing", {}, {255}},
      {"FX alone", {{4, -1}}, {64, 65, 66, 67, 68, 69, 70, 255}},
      {"one section of Osc 1", {{5, 1}}, {81, 255}},
      {"ticked in reverse order", {{14, 2}, {5, 1}, {0, 2}}, {2, 81, 226, 255}},
      {"a tab and one of its own sections", {{8, -1}, {8, 1}}, {128, 129, 130, 255}},
      {"every tab", {{0, -1}, {1, -1}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {6, -1}, {7, -1},
                     {8, -1}, {9, -1}, {10, -1}, {11, -1}, {12, -1}, {13, -1}, {14, -1}}, {}},
  };
  for (const auto& c : cases) {
    CPartialPresetDlg picker;
    INT_PTR result = driver_.Run(picker, [&](HWND dialog) {
      for (const auto& t : c.ticks) Tick(dialog, t.first, t.second);
      Click(dialog, IDOK);
    });
    EXPECT_EQ(result, 1) << c.what;
    std::vector<int> got = Sections(picker);
    // An empty list marks the case with every tab ticked, since even "nothing" expects a 255. Its
    // 54 sections are checked by count, first value, last value (226) and terminator rather than
    // one by one.
    if (c.want.empty()) {
      ASSERT_EQ(got.size(), 55u) << c.what;
      EXPECT_EQ(got[0], 0);
      EXPECT_EQ(got[53], 14 * 16 + 2);
      EXPECT_EQ(got[54], 255);
    } else {
      EXPECT_EQ(got, c.want) << c.what;
    }
  }
}

TEST_F(PartialPresetDialog, CancelAndTheCloseBoxGiveZero) {
  for (bool closeBox : {false, true}) {
    CPartialPresetDlg picker;
    INT_PTR result = driver_.Run(picker, [&](HWND dialog) {
      Tick(dialog, 4, -1);
      if (closeBox) SendMessageA(dialog, WM_CLOSE, 0, 0);
      else Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(result, 0) << closeBox;
    // The picker still holds a valid, terminated list after a cancel, even though a whole tab was
    // ticked.
    EXPECT_EQ(Sections(picker), std::vector<int>{255}) << "nothing collected";
  }
}

// Save > Multiple Sections through the Win32 user of the file commands: the picker first, then
// the save dialog in the partial presets folder; the file holds the ticked sections and no other,
// up to every section of every tab.
namespace {

// The file dialog handler is a plain function without a context argument, so its answer and its
// record have to be globals.
std::string g_savePath;
std::vector<std::string> g_saveFolders;
// Stands in for the user in the file dialog: notes whether it was a save or an open and in which
// folder, then answers with g_savePath. lstrcpynA cuts the path to the buffer and terminates it.
bool AnswerSave(bool save, HWND, const char*, const char*, const char* folder, char* out, size_t size) {
  g_saveFolders.push_back(std::string(save ? "save " : "open ") + folder);
  lstrcpynA(out, g_savePath.c_str(), int(size));
  return true;
}

}  // namespace

TEST_F(PartialPresetDialog, MultipleSectionsSaveHoldsThePickedSections) {
  // The smallest shell the file commands accept. Saving needs the store alone, so the two calls
  // that would take loaded data do nothing.
  struct Shell final : CPresetFileShell {
    CComplexMidiSynthPreset* store;
    CComplexMidiSynthPreset* GetFileStore() override { return store; }
    void StageWholePreset(const uint8_t*, int32_t) override {}
    void ApplyFileValues(const SectionFileValues&) override {}
  } shell;
  shell.store = &engine_.preset;
  CWinPresetFileUi ui(nullptr);
  CPresetFileCommands files(shell, ui);
  SetFileDialogHandler(&AnswerSave);
  g_savePath = Join(folders_.root(), "multi.tfx");
  // Built from kTabCount rather than typed out, so this case follows a change in the number of
  // tabs.
  std::vector<std::pair<int, int>> everyTab;
  for (int t = 0; t < kTabCount; ++t) everyTab.push_back({t, -1});
  const struct {
    const char* what;
    std::vector<std::pair<int, int>> ticks;  // (tab, section or -1)
  } cases[] = {
      {"Osc 1's volume envelope and Filter 1's envelope", {{5, 3}, {8, 1}}},
      {"Mod 4 and the master controls", {{14, -1}, {0, 0}}},
      {"every tab", everyTab},
  };
  char partial[256] = "";
  GetFolderPath(partial, 255, PathKind::PartialPresetsFolder);
  for (const auto& c : cases) {
    g_saveFolders.clear();
    // Removes the previous case's file, so that the parser below can't succeed on old contents. On
    // the first pass there may be nothing to delete, and the result is ignored.
    DeleteFileA(g_savePath.c_str());
    // The script sees the picker, while the save dialog that follows is answered by AnswerSave
    // within the same call. The result is the command's own, 0 for a completed save.
    const INT_PTR result = driver_.RunLauncher([&] { return INT_PTR(files.SaveMultipleSectionsFile()); },
                                               [&](HWND dialog) {
                                                 for (const auto& t : c.ticks) Tick(dialog, t.first, t.second);
                                                 Click(dialog, IDOK);
                                               });
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_EQ(g_saveFolders, std::vector<std::string>{std::string("save ") + partial}) << c.what;
    ChunkDataParser parser;
    parser.SetKind(kChunkKindPartial, 1);
    ASSERT_EQ(parser.LoadFromFile(g_savePath.c_str(), true), kChunkOk) << c.what;
    std::vector<int16_t> words(kSynthParamCount);
    ReadPresetWords(parser, true, words.data());
    // A word that is zero or more counts as present in the file, a negative one as absent. Each
    // grouped parameter is checked in both directions, so a section saved without being ticked
    // fails too.
    for (int p = 1; p < kSynthParamCount; ++p) {
      const uint16_t g = GetParameterGroup(p);
      // Parameters outside the tab and section scheme have no tick to compare with.
      if (g == kNoGroup) continue;
      bool ticked = false;
      // A group is coded like the picker's bytes: group 83 is tab 5, section 3. A tick with
      // section -1 matches all groups of its tab.
      for (const auto& t : c.ticks) ticked = ticked || (g / 16 == t.first && (t.second < 0 || g % 16 == t.second));
      EXPECT_EQ(words[p] >= 0, ticked) << c.what << ": " << GetParameterName(p);
    }
  }
  // Cancelling the picker shows no save dialog.
  g_saveFolders.clear();
  const INT_PTR cancelled = driver_.RunLauncher([&] { return INT_PTR(files.SaveMultipleSectionsFile()); },
                                                [&](HWND dialog) { Click(dialog, IDCANCEL); });
  EXPECT_EQ(cancelled, kNothingSaved);
  EXPECT_TRUE(g_saveFolders.empty());
  // The handler is global and would otherwise go on answering file dialogs in later tests.
  SetFileDialogHandler(nullptr);
}
