// The main window as a user meets it: template 108 and the editor's child window, the first
// start, the preset tree (levels, menus, loads by kind, saves, stepping, relabelling, deleting,
// folders, the default and the last preset), the program combo and the status bar.
#include "MainWindowTestRig.h"

#include <cstring>

#include "mfc/Application.h"
#include "params/ContextMenu.h"
#include "params/DialogPresets.h"
#include "params/FileHelpers.h"
#include "params/MidiLinks.h"
#include "params/MouseHook.h"
#include "params/ParameterTable.h"
#include "params/PresetChunks.h"
#include "params/PresetLibrary.h"
#include "params/ProgramBank.h"
#include "params/win/MenuHelpers.h"
#include "standalone/win/StandAloneApp.h"
#include "support/win/DialogDriver.h"
#include "support/win/ScreenPictures.h"
#include "vst/ControlTable.h"
#include "vst/win/QuillarventEffectEditor.h"

using namespace qv;
using namespace qvtest;

namespace {

// Kind given to WritePreset when a test makes a complete preset file, and to a ChunkDataParser
// before it reads or writes one. Partial, tuning, links, arpeggiator and pattern files use the
// other kChunkKind constants.
constexpr uint32_t kWhole = kChunkKindPreset;

// The program's application object: its name (the program file's, without extension) is the
// caption of the window's own boxes.
mfc::CWinApp application;
// Must equal the name of the test executable without its extension, so renaming the build target
// breaks the caption checks that use it. Other boxes in these tests carry "Quillarvent" or
// "Warning" as their caption and are compared with those texts instead.
constexpr char kProgramName[] = "test_standalone_gui";

// Gives the chunk entry name of a parameter index. Returning a std::string copies the 8-byte
// buffer before it goes out of scope. A caller that takes c_str() of the result must use it within
// the same full expression, as the WritePreset call in PresetTreeTest::SetUp does.
std::string EntryName(int32_t parameter) {
  char name[8];
  MakeParameterEntryName(GetParameterCode(parameter), name);
  return name;
}

// The menu tracker is a plain function pointer and can capture nothing, so the command it should
// pretend the user chose travels through this variable. Set it before SetPopupMenuTracker installs
// AnswerMenu.
int g_menuAnswer = 0;
int AnswerMenu(HMENU, HWND, int, int) { return g_menuAnswer; }

// True for folders as well as files, since a folder has attributes too. The relabel and delete
// tests rely on that when they ask about "Leads", "Solo" and "Empty".
bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

// ---- the window ----

TEST_F(MainWindowTest, EditorChildSitsRightOfTheTreeAndSizesTheWindow) {
  // Settings are written before Open because a start without a settings file runs the I/O setup
  // first. Tests that aren't about the first start therefore begin with this pair of calls, in
  // this order.
  WriteSettings();
  Open();
  RECT tree, child;
  GetWindowRect(Item(IDC_PRESET_TREE), &tree);
  // A RECT is two POINTs in a row, so a count of 2 converts both corners from screen to client
  // coordinates of the main window. The same conversion recurs wherever a test compares positions
  // inside the window.
  MapWindowPoints(nullptr, Main(), reinterpret_cast<POINT*>(&tree), 2);
  HWND editor = Item(IDC_EDITOR_WINDOW);
  ASSERT_NE(editor, nullptr);
  GetWindowRect(editor, &child);
  MapWindowPoints(nullptr, Main(), reinterpret_cast<POINT*>(&child), 2);
  // The gap between the tree and the child is twice the tree's left margin. With a tree from x = 3
  // to x = 228, the child has to start at 2 * 3 + 228 = 234.
  EXPECT_EQ(child.left, 2 * tree.left + tree.right);
  EXPECT_EQ(child.top, tree.top);
  EXPECT_EQ(child.right - child.left, 760);
  EXPECT_EQ(child.bottom - child.top, 584);

  // The client area: the tree's left margin once more right of the child, and the status bar
  // below the child (which reaches lower than the tree).
  RECT client, bar;
  GetClientRect(Main(), &client);
  GetWindowRect(window_->GetStatusBar().m_hWnd, &bar);
  EXPECT_GE(child.bottom, tree.bottom);
  EXPECT_EQ(client.right, child.right + tree.left);
  EXPECT_EQ(client.bottom, child.bottom + (bar.bottom - bar.top));

  EXPECT_TRUE(window_->IsEditorOpen());
  ASSERT_NE(window_->GetEditor(), nullptr);
  EXPECT_EQ(GetParent(window_->GetEditor()->GetWindow()), editor) << "the editor's frame lives in child 1001";

  char caption[128] = "";
  GetWindowTextA(Main(), caption, sizeof caption);
  EXPECT_STREQ(caption, "Quillarvent StandAlone SoftSynth / FX Processor");
}

// The window as the display shows it: the editor whole, with the pictures of the program's picture
// library, and below it the status bar whole, whatever the frame around the window takes.
TEST_F(MainWindowTest, TheWholeEditorShowsItsPicturesAboveTheWholeStatusBar) {
  // What the program does before it makes its window (the application's start).
  ASSERT_NE(LoadPictureLibrary(), nullptr) << "no picture library beside the program";
  WriteSettings();
  Open();
  Pixels reference;
  // Page 2 ("Osc 2") with every parameter at its default, as a new window shows it.
  ASSERT_TRUE(ReadReferencePicture(std::string("Z:") + QV_SOURCE_DIR + "/tests/vst/references/page_2.bmp", reference));
  ASSERT_NE(window_->GetEditor(), nullptr);
  // The page shown has to be the one in the reference picture, or the pixel comparison below fails
  // however well the window is laid out.
  window_->GetEditor()->GetTabView()->selectTab(2);
  // Above the windows other tests open on the same display meanwhile.
  SetWindowPos(Main(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

  // One way of framing the window before the layout is measured. The changes add up over the rows:
  // the style is OR-ed in and not taken off again, so the row with left = -40 still has the sizing
  // frame of the row before it.
  struct Frame {
    const char* what;
    LONG_PTR addStyle;
    int left;  // the window's left edge on the screen
  };
  for (const Frame& f : {Frame{"the template's frame", 0, 0}, Frame{"a sizing frame", WS_THICKFRAME, 0},
                         Frame{"a window whose left edge lies left of the screen", 0, -40}}) {
    SCOPED_TRACE(f.what);
    // The row with no change is skipped here, so it measures the layout as Open left it. The other
    // rows change the frame or the position first and then ask the window to fit itself again.
    if (f.addStyle || f.left) {
      SetWindowLongPtrA(Main(), GWL_STYLE, GetWindowLongPtrA(Main(), GWL_STYLE) | f.addStyle);
      // SWP_FRAMECHANGED makes Windows recalculate the non-client area for the new style. Without
      // it FitWindowToEditor could work from the old border widths, and the sizing frame would go
      // untested.
      SetWindowPos(Main(), nullptr, f.left, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
      window_->FitWindowToEditor();
    }
    RECT client, editor, bar;
    GetClientRect(Main(), &client);
    GetWindowRect(Item(IDC_EDITOR_WINDOW), &editor);
    GetWindowRect(window_->GetStatusBar().m_hWnd, &bar);
    MapWindowPoints(nullptr, Main(), reinterpret_cast<POINT*>(&editor), 2);
    MapWindowPoints(nullptr, Main(), reinterpret_cast<POINT*>(&bar), 2);
    EXPECT_EQ(editor.right - editor.left, kEditorWidth);
    EXPECT_EQ(editor.bottom - editor.top, kEditorHeight);
    EXPECT_LE(editor.right, client.right) << "the editor's right edge is cut off";
    EXPECT_LE(editor.bottom, bar.top) << "the editor covers the status bar";
    EXPECT_EQ(bar.left, 0);
    EXPECT_EQ(bar.right, client.right);
    EXPECT_EQ(bar.bottom, client.bottom) << "the status bar is cut off";
    EXPECT_GT(bar.bottom - bar.top, 10);

    // The display: the editor to the pixel (what is cut off or covered shows something else).
    if (f.left < 0) continue;  // part of it lies off the screen
    // RDW_UPDATENOW paints before the call returns and RDW_ALLCHILDREN takes the editor and the
    // status bar along, so the capture doesn't depend on paint messages still waiting in the
    // queue.
    RedrawWindow(Main(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT onScreen = {0, 0, kEditorWidth, kEditorHeight};
    MapWindowPoints(Item(IDC_EDITOR_WINDOW), nullptr, reinterpret_cast<POINT*>(&onScreen), 2);
    PictureComparison c;
    // The display may show a window's drawing a little later.
    PumpUntil(
        [&] {
          // The result goes into the outer variable, so after a timeout the checks below describe
          // the last comparison made and not an empty one.
          c = ComparePictures(CaptureScreen(onScreen), reference);
          return c.mismatches == 0;
        });
    EXPECT_EQ(c.mismatches, 0) << c.Describe();
    // Guards against a match that compared too little: zero mismatches would also come from an
    // empty capture. For an editor of 760 by 584 pixels the count has to be 443840.
    EXPECT_EQ(c.compared, kEditorWidth * kEditorHeight);

    // The status bar: its own face along its middle row, and its last pane's text inside.
    RECT barOnScreen = bar;
    MapWindowPoints(Main(), nullptr, reinterpret_cast<POINT*>(&barOnScreen), 2);
    const Pixels shown = CaptureScreen(barOnScreen);
    const uint32_t face = uint32_t(GetSysColor(COLOR_BTNFACE));
    // GetSysColor returns 0x00BBGGRR while the captured pixels are 0xRRGGBB, so red and blue
    // change places. For example 0x00C8D0D4 becomes 0xD4D0C8.
    const uint32_t faceRgb = (face & 0xFF) << 16 | (face & 0xFF00) | (face >> 16 & 0xFF);
    int faceCount = 0;
    // Adds one for each pixel of row 1 that has the face colour. The check asks for more than
    // three quarters of the width, not the full width, which leaves room for pane borders: of 800
    // pixels, at least 601 must match.
    for (int x = 0; x < shown.w; ++x) faceCount += shown.At(x, 1) == faceRgb;
    EXPECT_GT(faceCount, shown.w * 3 / 4) << "the status bar's top row shows something else";
  }
  // The window is closed and destroyed here and not left to the fixture, because the picture
  // library is freed next and the editor must not outlive the pictures it draws.
  window_->OnExit();
  window_.reset();
  FreePictureLibrary();
}

TEST_F(MainWindowTest, ControlsSitWhereTheTemplatePutsThem) {
  WriteSettings();
  Open();
  struct Place {
    int id;
    RECT units;  // left, top, width, height in dialog units; a size 0 is not compared
  };
  const Place places[] = {
      {IDC_PRESET_TREE, {2, 22, 150, 357}}, {IDC_PRESET_NAME, {2, 5, 138, 14}},   {IDC_PRESET_SPIN, {140, 5, 0, 14}},
      {IDC_PROGRAM, {197, 6, 132, 0}},      {IDC_TEMPO, {373, 5, 24, 14}},        {IDC_TEMPO_SPIN, {397, 5, 0, 14}},
      {IDC_OUTPUT_FILE, {487, 5, 121, 14}}, {IDC_CHOOSE_OUTPUT_FILE, {608, 5, 17, 15}}, {IDC_RECORD, {630, 5, 28, 15}},
  };
  for (const Place& p : places) {
    // Position and size are mapped each on its own, as the dialog manager places a control.
    RECT mapped = p.units;
    // MapDialogRect scales and rounds each of the four numbers separately, so a width put in the
    // right field comes back as a width in pixels. Mapping the sum of left and width could be a
    // pixel off: with a horizontal base unit of 6, 5 units give 8 pixels, twice that is 16, but 10
    // units give 15.
    MapDialogRect(Main(), &mapped);
    const RECT want = {mapped.left, mapped.top, mapped.left + mapped.right, mapped.top + mapped.bottom};
    RECT got;
    GetWindowRect(Item(p.id), &got);
    MapWindowPoints(nullptr, Main(), reinterpret_cast<POINT*>(&got), 2);
    EXPECT_EQ(got.left, want.left) << p.id;
    EXPECT_EQ(got.top, want.top) << p.id;
    // An up-down control rounds its own width.
    if (p.units.right) {
      EXPECT_EQ(got.right, want.right) << p.id;
    }
    if (p.units.bottom) {
      EXPECT_EQ(got.bottom, want.bottom) << p.id;
    }
  }
  // The record button waits for an output file. RecordingShowsItsFileInTheLastPane follows it
  // through being enabled and disabled again.
  EXPECT_FALSE(IsWindowEnabled(Item(IDC_RECORD))) << "no file chosen yet";
  EXPECT_NE(GetMenu(Main()), nullptr);
}

// The program list drops down 16 of its rows (the template's height alone leaves it one): the
// list the box shows when it drops is read back, its height and its last whole row; the closed
// box keeps the template's place and height.
TEST_F(MainWindowTest, TheProgramListDropsSixteenRows) {
  WriteSettings();
  Open();
  HWND combo = Item(IDC_PROGRAM);
  RECT closed;
  GetWindowRect(combo, &closed);
  // Index 0 asks for the height of a list row. An index of -1 would give the height of the closed
  // selection field, which can differ.
  const int row = int(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(row, 0);
  ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 128);
  // Starts from the first of the 128 rows, which leaves plenty of rows below the top one for the
  // 16th and 17th to be measured.
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
  Pump(20);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(combo, &info));
  EXPECT_TRUE(IsWindowVisible(info.hwndList));
  RECT list;
  GetClientRect(info.hwndList, &list);
  // The two bounds allow part of a 17th row but not a whole one. With rows 13 pixels high the list
  // must be from 208 to 220 pixels high.
  EXPECT_GE(list.bottom - list.top, 16 * row) << "a row is " << row;
  EXPECT_LT(list.bottom - list.top, 17 * row) << "a row is " << row;
  // The 16th row lies whole inside the list, the 17th does not.
  const LRESULT top = SendMessageA(info.hwndList, LB_GETTOPINDEX, 0, 0);
  RECT r16{}, r17{};
  // Item rectangles are in the list's own client coordinates, so they compare directly with its
  // client rectangle. Counting from the top index makes top + 15 the 16th visible row, whatever
  // the scroll position.
  SendMessageA(info.hwndList, LB_GETITEMRECT, WPARAM(top + 15), reinterpret_cast<LPARAM>(&r16));
  SendMessageA(info.hwndList, LB_GETITEMRECT, WPARAM(top + 16), reinterpret_cast<LPARAM>(&r17));
  EXPECT_LE(r16.bottom, list.bottom);
  EXPECT_GT(r17.bottom, list.bottom);
  SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
  Pump(20);
  RECT after;
  GetWindowRect(combo, &after);
  EXPECT_EQ(after.bottom - after.top, closed.bottom - closed.top);
  EXPECT_EQ(after.left, closed.left);
  EXPECT_EQ(after.top, closed.top);
}

TEST_F(MainWindowTest, EnterAndEscapeLeaveTheWindowOpen) {
  WriteSettings();
  Open();
  // IsDialogMessage turns Enter into a command for the default button or IDOK, and Escape into
  // IDCANCEL, which in an ordinary dialog would close it. The message has to name the focused
  // control, as a real key press does, hence the change of hwnd. The loop after this one sends the
  // two commands directly, without the key translation.
  for (UINT key : {VK_RETURN, VK_ESCAPE}) {
    SetFocus(Item(IDC_PROGRAM));
    MSG m = {Main(), WM_KEYDOWN, key, 0, 0, {0, 0}};
    m.hwnd = GetFocus();
    IsDialogMessageA(Main(), &m);
    Pump(50);
    EXPECT_TRUE(IsWindow(Main())) << key;
    EXPECT_TRUE(IsWindowVisible(Main())) << key;
  }
  for (int id : {IDOK, IDCANCEL}) {
    Command(id);
    Pump(20);
    EXPECT_TRUE(IsWindowVisible(Main())) << id;
  }
}

TEST_F(MainWindowTest, SystemMenuEndsWithAboutAndTheIconIsSet) {
  WriteSettings();
  Open();
  // FALSE returns the window's own copy of the system menu, which holds the added items. TRUE
  // would reset it to the standard menu and discard them.
  HMENU system = GetSystemMenu(Main(), FALSE);
  ASSERT_NE(system, nullptr);
  const int count = GetMenuItemCount(system);
  ASSERT_GE(count, 2);
  // Items are looked up by position from the end, because the number of standard items before them
  // isn't fixed. The entry before the last one must be the separator.
  EXPECT_EQ(GetMenuItemID(system, count - 1), UINT(IDM_ABOUTBOX));
  char text[64] = "";
  GetMenuStringA(system, UINT(count - 1), text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&About Quillarvent...");
  MENUITEMINFOA separator = {};
  separator.cbSize = sizeof separator;
  separator.fMask = MIIM_FTYPE;
  GetMenuItemInfoA(system, UINT(count - 2), TRUE, &separator);
  EXPECT_TRUE(separator.fType & MFT_SEPARATOR);

  ASSERT_NE(window_->GetProgramIcon(), nullptr);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(Main(), WM_GETICON, ICON_BIG, 0)), window_->GetProgramIcon());
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(Main(), WM_QUERYDRAGICON, 0, 0)), window_->GetProgramIcon());
}

TEST_F(MainWindowTest, CommandsOpenTheSharedDialogs) {
  WriteSettings();
  Open();
  // CommandAnswering sends the command, closes the boxes that appear with the listed answers and
  // returns what it saw. A size of exactly 1 therefore also shows that closing the dialog brought
  // up no second box.
  for (int id : {ID_HELP_ABOUT, ID_EDIT_PRESET_INFO, ID_EDIT_MIDI_LINKS, ID_EDIT_TUNING}) {
    std::vector<ModalAnswerer::Seen> seen = CommandAnswering(id, {{IDCANCEL, ""}});
    EXPECT_EQ(seen.size(), 1u) << id;
    EXPECT_TRUE(IsWindowVisible(Main())) << id;
  }
  // The system menu's item opens the about box too.
  ModalAnswerer answerer(Main(), {{IDCANCEL, ""}});
  // SendMessage returns only when the about box has closed, so the answerer has to be waiting
  // before this call. Created afterwards, it would never get its turn.
  SendMessageA(Main(), WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
  answerer.Join();
  EXPECT_EQ(answerer.seen.size(), 1u);
}

TEST_F(MainWindowTest, TempoStepsReachTheEngine) {
  WriteSettings();
  Open();
  EXPECT_EQ(EditText(IDC_TEMPO), "120");
  struct Step {
    int position, delta;
    float beatsPerSecond;
  };
  // The requested tempo is position plus delta, held between 60 and 240 beats per minute, and the
  // engine receives it divided by 60. So 200 - 60 gives 140 / 60, 240 + 1 stays at 240 and gives
  // 4, and 60 - 1 stays at 60 and gives 1.
  for (const Step& s : {Step{120, 1, 121.0f / 60}, Step{200, -60, 140.0f / 60}, Step{240, 1, 4.0f}, Step{60, -1, 1.0f}}) {
    // The notification is built by hand, so each row chooses the position it starts from. Clicking
    // the arrows would make a row depend on where the row before it ended.
    NMUPDOWN change = {};
    change.hdr.hwndFrom = Item(IDC_TEMPO_SPIN);
    change.hdr.idFrom = IDC_TEMPO_SPIN;
    change.hdr.code = UDN_DELTAPOS;
    change.iPos = s.position;
    change.iDelta = s.delta;
    SendMessageA(Main(), WM_NOTIFY, IDC_TEMPO_SPIN, reinterpret_cast<LPARAM>(&change));
    EXPECT_FLOAT_EQ(window_->GetEngine()->GetBeatsPerSecond(), s.beatsPerSecond) << s.position << " " << s.delta;
  }
}

TEST_F(MainWindowTest, IoSetupStopsPlayingAndARateChangeWaitsForTheNextStart) {
  WriteSettings();
  Open();
  ASSERT_TRUE(window_->IsPlaying());
  struct Case {
    int32_t rate;
    size_t boxes;
  };
  // The first rate equals the running one and brings no box; the second differs and brings the
  // warning. The setup itself is filled in by the callback and doesn't show up among the boxes
  // seen, so the count is that of the warnings.
  for (const Case& c : {Case{44100, 0}, Case{48000, 1}}) {
    window_->onIoSetup = [&](CIOSetupDialog& io) {
      io.samplingRate = c.rate;
      io.midiChannel = 9;
    };
    std::vector<ModalAnswerer::Seen> seen = CommandAnswering(ID_EDIT_IO_SETUP, {{IDOK, ""}});
    // Playback has to stop while the setup runs and be on again once the command returns, which
    // the last check of the loop covers.
    EXPECT_FALSE(window_->playingDuringIoSetup);
    ASSERT_EQ(seen.size(), c.boxes) << c.rate;
    if (c.boxes) {
      EXPECT_EQ(seen[0].caption, "Warning");
      EXPECT_EQ(seen[0].text, "Sampling rate change requires Quillarvent to be restarted!");
    }
    // Only the rate waits for a restart. The MIDI channel chosen in the same dialog takes effect
    // at once, as the next line checks.
    EXPECT_EQ(window_->running.samplingRate, 44100) << "the running rate stays until the next start";
    EXPECT_EQ(window_->running.midiChannel, 9);
    EXPECT_TRUE(window_->IsPlaying());
  }
  // The new rate is what the settings keep.
  window_->OnExit();
  bool found = false;
  // The comparison binds tighter than |=, so found becomes true once one line equals the text and
  // stays true for the remaining lines.
  for (const std::string& line : ReadLines(config_)) found |= line == "Sampling Rate=48000";
  EXPECT_TRUE(found);
}

TEST_F(MainWindowTest, AnIssueReportSavesFirst) {
  WriteSettings();
  Open();
  // The last-preset file must be absent at first, otherwise finding it after the command wouldn't
  // show that the command wrote it.
  ASSERT_FALSE(FileExists(lastPreset_));
  Command(ID_HELP_REPORT_ISSUE);
  EXPECT_EQ(window_->issueReports, 1);
  EXPECT_FALSE(window_->issueReportAfterError);
  EXPECT_TRUE(FileExists(lastPreset_));
  EXPECT_TRUE(IsWindowVisible(Main()));
}

TEST_F(MainWindowTest, ManualDoesNothing) {
  WriteSettings();
  Open();
  Command(ID_HELP_MANUAL);
  Pump(50);
  EXPECT_TRUE(IsWindowVisible(Main()));
}

// ---- first start and settings ----

TEST_F(MainWindowTest, FirstStartAsksForTheDevicesAndWritesTheKeysInOrder) {
  // No settings file at all.
  Open();
  // Counts runs of the setup, and exactly one is expected: the missing settings file triggers it,
  // and nothing after that may ask again.
  EXPECT_EQ(window_->ioSetupRuns, 1);
  const CIOSetupDialog& io = window_->GetIoSetup();
  // Device and port names differ from machine to machine, so the expected lines further down are
  // built from what the dialog holds. They are read before OnExit, which destroys the window.
  char output[64] = "", inPort[64] = "", left[64] = "", right[64] = "";
  io.GetOutputDeviceName(output, sizeof output);
  io.GetInputPortName(inPort, sizeof inPort);
  io.GetOutputPortName(left, sizeof left, 0);
  io.GetOutputPortName(right, sizeof right, 1);
  window_->OnExit();
  EXPECT_FALSE(IsWindow(Main()));
  Pump(20);

  // The complete file in its written order. The comparison is line by line, so a key added,
  // dropped or moved in the settings code has to be changed here as well.
  std::vector<std::string> want = {"Type=Quillarvent General Settings", "Version=1.0",
                                   "Internal Buffer Size=64", "Use MME Devices Only=No", "GUI Refresh Interval=50",
                                   "MME Device Buffer Size=512", "MME Device Number Of Buffers=8",
                                   "Oversample=False", "Filter Table=Exponential", "Log Level=None",
                                   "Plug-in Presets Folder=Default", "Midi Program Bank=Default",
                                   "Mouse X Controller=29", "Mouse Y Controller=30"};
  // F2 to F11 select programs 1 to 10 and, in the next loop, Shift-F2 to Shift-F11 select 11 to
  // 20. So f = 2 gives "F2=Program Change,1,0" and "Shift-F2=Program Change,11,0", and f = 11
  // gives 10 and 20.
  for (int f = 2; f <= 11; ++f) want.push_back("F" + std::to_string(f) + "=Program Change," + std::to_string(f - 1) + ",0");
  for (int f = 2; f <= 11; ++f)
    want.push_back("Shift-F" + std::to_string(f) + "=Program Change," + std::to_string(f + 9) + ",0");
  for (const auto& e : kDefaultEasySettings) want.push_back(std::string(e[0]) + "=" + e[1]);
  for (const char* line : {"Default Preset=Default", "Enable Mouse As Midi Controller=False", "Log Stack Level=3",
                           "Restart Playback HostName=Cubase VST", "Restart Playback HostVersion=6060",
                           "Last VST Host Name=", "Last VST Host Version=0"})
    want.push_back(line);
  // The standalone's own keys that no default names, in the written order.
  for (const std::string& line :
       {std::string("Midi Input Device=PC Keyboard"), std::string("Midi Output Device=No Output"),
        "Audio Output Device=" + std::string(output), std::string("Midi Input Channel=1"),
        std::string("Midi Output Channel=1"), std::string("Sampling Rate=44100"),
        "Side Chain Input Port=" + std::string(inPort), "Audio Output Port 1=" + std::string(left),
        "Audio Output Port 2=" + std::string(right)})
    want.push_back(line);
  const std::vector<std::string> lines = ReadLines(config_);
  EXPECT_EQ(lines.size(), want.size());
  // Runs to the end of the longer list and puts an empty text in place of what the shorter one
  // lacks, so a missing or surplus line is reported with its index and content.
  for (size_t i = 0; i < lines.size() || i < want.size(); ++i)
    EXPECT_EQ(i < lines.size() ? lines[i] : "", i < want.size() ? want[i] : "") << "line " << i;
}

// The mouse box ticked at the first start: the hook runs from then on, and the settings say so.
TEST_F(MainWindowTest, FirstStartWithTheMouseBoxTickedInstallsTheHook) {
  // The flag belongs to the whole process and not to a window. Had an earlier test left the hook
  // installed, the checks below would pass without this start doing anything.
  ASSERT_FALSE(MouseHookInstalled.load());
  window_.reset(new TestMainWindow);
  window_->onIoSetup = [](CIOSetupDialog& io) { io.mouseAsController = true; };
  ASSERT_TRUE(window_->Create(IDD_STANDALONE_MAIN, nullptr));
  // The setup need not have run by the time Create returns, so messages are pumped until both it
  // and the hook have happened. The window is built by hand above because the callback has to be
  // in place before Create.
  PumpUntil([&] { return window_->ioSetupRuns >= 1 && MouseHookInstalled.load(); });
  EXPECT_EQ(window_->ioSetupRuns, 1);
  EXPECT_TRUE(MouseHookInstalled.load());
  window_->OnExit();
  window_.reset();
  // The bytes are searched with the line ending included, which pins the complete value "True" and
  // the CR LF that ends the line.
  const std::string written = ReadFileBytes(config_);
  EXPECT_NE(written.find("Enable Mouse As Midi Controller=True\r\n"), std::string::npos);
  // Takes the hook out if it is still there, so that it doesn't reach into the tests that follow.
  if (MouseHookInstalled.load()) RemoveMouseHook();
}

TEST_F(MainWindowTest, AStartWithSettingsAsksNothing) {
  // The channel is counted from 1 in the file and from 0 while running, so 17 becomes 16. A
  // refresh interval of 10 comes out as 25: too short an interval is raised, not used as it
  // stands.
  WriteSettings({"Midi Input Channel=17", "GUI Refresh Interval=10"});
  Open();
  EXPECT_EQ(window_->ioSetupRuns, 0);
  EXPECT_EQ(window_->running.midiChannel, 16);
  EXPECT_EQ(window_->running.guiRefreshInterval, 25);
}

// ---- the preset tree ----

class PresetTreeTest : public MainWindowTest {
 protected:
  // Builds the folder that the tree reads at Open, so tests call it before the window exists. Each
  // loadable file carries its own value (1111, 2222, 3333, 4444), which lets a test tell from one
  // parameter word which file was loaded. The files under "Partial Presets", the pattern and the
  // text file are there to be left out of the tree.
  void SetUp() override {
    MainWindowTest::SetUp();
    WritePreset("Bass\\Round.tfx", kWhole, {{"f1cf", 1111}});
    WritePreset("Bass\\Deep\\Sub.preset", kWhole, {{"f1cf", 2222}});
    WritePreset("Bass\\Partial Presets\\Hidden.tfx", kWhole);
    WritePreset("Leads\\Saw.tfx", kWhole, {{"f1cf", 3333}});
    WritePreset("Leads\\Filter.qvp", kChunkKindPartial, {{"f2cf", 4444}});
    WritePreset("Partial Presets\\AlsoHidden.tfx", kChunkKindPartial);
    // Gives the first and the last of the 128 tuning words only. The ones between are missing on
    // purpose, so that the load test can see them take the default. "Pattern.qvt" below has the
    // same extension but another kind, which shows that the header decides what is listed.
    WritePreset("Just.qvt", kChunkKindTuning, {{EntryName(kFirstTuningParam).c_str(), 1000},
                                               {EntryName(kFirstTuningParam + 127).c_str(), 2000}});
    WritePreset("NoNumber.qvl", kChunkKindLinks);
    WritePreset("Defaults.qvl", kChunkKindLinks, {{"Mnum", 0}});
    WritePreset("Arp.qva", kChunkKindArpeggiator);
    WritePreset("Pattern.qvt", kChunkKindPattern);
    ASSERT_TRUE(WriteFileBytes(Join(presets_, "Readme.txt"), "not a preset"));
    MakeFolders(Join(presets_, "Empty"));
  }
};

TEST_F(PresetTreeTest, LevelsListFoldersAndPresetsByTheirHeader) {
  WriteSettings();
  Open();
  // Levels are compared as sets because the order of the items isn't part of this test. Absent
  // from the top level are "Partial Presets", "Pattern.qvt" and "Readme.txt"; the empty folder is
  // listed although it holds nothing.
  EXPECT_EQ(Level(nullptr), (std::set<std::string>{"Bass", "Leads", "Just.qvt", "NoNumber.qvl", "Defaults.qvl",
                                                   "Arp.qva", "Empty"}));
  EXPECT_EQ(Level(Find("Bass")), (std::set<std::string>{"Round.tfx", "Deep"}));
  EXPECT_EQ(Level(Find("Bass\\Deep")), (std::set<std::string>{"Sub.preset"}));
  EXPECT_EQ(Level(Find("Leads")), (std::set<std::string>{"Saw.tfx", "Filter.qvp"}));
  EXPECT_EQ(Level(Find("Empty")), (std::set<std::string>{}));
  for (const char* folder : {"Bass", "Bass\\Deep", "Leads", "Empty"}) EXPECT_TRUE(IsBold(Find(folder))) << folder;
  for (const char* leaf : {"Bass\\Round.tfx", "Just.qvt", "Arp.qva"}) EXPECT_FALSE(IsBold(Find(leaf))) << leaf;
}

TEST_F(PresetTreeTest, SelectionGreysThePresetCommandsOrNewFolder) {
  WriteSettings();
  Open();
  const UINT presetCommands[] = {ID_FILE_OPEN_PRESET, ID_FILE_SAVE_PRESET, ID_FILE_SAVE_PRESET_AS,
                                 ID_FILE_SAVE_SECTIONS, ID_FILE_DELETE_PRESET, ID_FILE_SET_DEFAULT};
  struct Case {
    const char* item;
    bool presetCommandsGrey;
  };
  // What counts is whether the item has children, not whether it is a folder. "Empty" has none, so
  // it gets the preset commands like a file and "New Folder" is greyed. The two groups are exact
  // opposites in each row.
  for (const Case& c : {Case{"Bass", true}, Case{"Bass\\Round.tfx", false}, Case{"Empty", false},
                        Case{"Bass\\Deep", true}, Case{"Just.qvt", false}}) {
    Select(c.item);
    Pump(20);
    HMENU menu = GetMenu(Main());
    for (UINT id : presetCommands)
      EXPECT_EQ((GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0, c.presetCommandsGrey) << c.item << " " << id;
    EXPECT_EQ((GetMenuState(menu, ID_FILE_NEW_FOLDER, MF_BYCOMMAND) & MF_GRAYED) != 0, !c.presetCommandsGrey) << c.item;
  }
}

TEST_F(PresetTreeTest, OpeningLoadsEachKindItsWay) {
  WriteSettings();
  Open();
  // A whole preset: staged, applied by the audio thread; the name without folder and extension.
  EXPECT_FALSE(window_->editorRefresh.load());
  Select("Bass\\Deep\\Sub.preset");
  Command(ID_FILE_OPEN_PRESET);
  EXPECT_TRUE(window_->editorRefresh.load()) << "the editor follows the load from now on";
  // The load is only staged by the command, so the word is waited for. The name and the path, by
  // contrast, are set by the time the command returns and are read straight away.
  EXPECT_TRUE(WaitForWord("f1cf", 2222));
  EXPECT_EQ(EditText(IDC_PRESET_NAME), "Sub");
  EXPECT_EQ(window_->GetCurrentPresetPath(), Join(presets_, "Bass", "Deep", "Sub.preset"));

  // A partial preset changes only its own words.
  Select("Leads\\Filter.qvp");
  Command(ID_FILE_OPEN_PRESET);
  EXPECT_TRUE(WaitForWord("f2cf", 4444));
  // Still the value of "Sub", loaded before. It shows that the partial preset left a word alone
  // that its file doesn't hold.
  EXPECT_EQ(Store().GetParameterWord(Index("f1cf")), 2222);
  EXPECT_EQ(EditText(IDC_PRESET_NAME), "Filter");

  // A tuning preset writes the 128 tuning words at once; missing entries take the default.
  Select("Just.qvt");
  Command(ID_FILE_OPEN_PRESET);
  // Read without waiting, unlike the two loads before, because tuning words are written directly
  // and don't pass through the audio thread.
  EXPECT_EQ(Store().GetParameterWord(kFirstTuningParam), 1000);
  EXPECT_EQ(Store().GetParameterWord(kFirstTuningParam + 127), 2000);
  EXPECT_EQ(Store().GetParameterWord(kFirstTuningParam + 1), kTuningDefaultWord);
  EXPECT_EQ(EditText(IDC_PRESET_NAME), "Filter") << "only preset loads name the preset";
  EXPECT_EQ(window_->GetCurrentPresetPath(), Join(presets_, "Leads", "Filter.qvp"));
}

// A file that was a preset when the tree was filled and no longer loads: the user is told, and
// the preset loaded before stays the one "Save Preset" writes, to its own file.
TEST_F(PresetTreeTest, APresetThatCannotBeLoadedSaysSoAndSaveKeepsItsFile) {
  // Whole and partial presets and a tuning preset, each cut after its header and ten bytes.
  for (const char* name : {"Bass\\Round.tfx", "Leads\\Filter.qvp", "Just.qvt"}) {
    const std::string bytes = ReadFileBytes(Join(presets_, name));
    // The file must be longer than the 66 bytes kept, or the cut would leave it whole and it would
    // still load.
    ASSERT_GT(bytes.size(), 66u) << name;
    // Replaces the last dot with " Cut.", so "Bass\\Round.tfx" becomes "Bass\\Round Cut.tfx".
    // Folder and extension stay the same, and the intact original stays beside the damaged copy.
    const std::string cut = std::string(name).replace(std::string(name).rfind('.'), 1, " Cut.");
    ASSERT_TRUE(WriteFileBytes(Join(presets_, cut), bytes.substr(0, 66))) << cut;
  }
  WriteSettings();
  Open();
  const std::string saw = Join(presets_, "Leads", "Saw.tfx");
  Select("Leads\\Saw.tfx");
  Command(ID_FILE_OPEN_PRESET);
  ASSERT_TRUE(WaitForWord("f1cf", 3333));
  Store().WriteParameterWord(Index("f1cf"), 1234, false);  // the user goes on editing
  // Remembered because one of the damaged files is a tuning preset, and its failed load must not
  // change a single tuning word it would have set.
  const int16_t tuning = Store().GetParameterWord(kFirstTuningParam);

  for (const char* item : {"Bass\\Round Cut.tfx", "Leads\\Filter Cut.qvp", "Just Cut.qvt"}) {
    SCOPED_TRACE(item);
    const std::string damaged = Join(presets_, item);
    const std::string before = ReadFileBytes(damaged);
    const std::string name = EditText(IDC_PRESET_NAME);  // "Saw", then "Saw.tfx" after a save
    Select(item);
    const std::vector<ModalAnswerer::Seen> seen = CommandAnswering(ID_FILE_OPEN_PRESET, {{IDOK, ""}});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "Quillarvent");
    EXPECT_EQ(seen[0].text, "The preset could not be loaded:\n" + damaged);
    EXPECT_EQ(window_->GetCurrentPresetPath(), saw);
    EXPECT_EQ(EditText(IDC_PRESET_NAME), name);
    // Gives the audio thread time to apply something a failed load might have staged. Comparing at
    // once could miss a change that arrives a moment later.
    Pump(100);
    EXPECT_EQ(Store().GetParameterWord(Index("f1cf")), 1234);
    EXPECT_EQ(Store().GetParameterWord(kFirstTuningParam), tuning);

    // "Save Preset" writes the edited preset over the file it came from, without asking.
    ModalAnswerer none(Main(), {});
    // The answerer above has no answers to give and merely records. A box opened by this save
    // would appear in its list, which has to be empty after Join.
    Command(ID_FILE_SAVE_PRESET);
    none.Join();
    EXPECT_TRUE(none.seen.empty());
    EXPECT_EQ(ReadFileBytes(damaged), before);
    // The saved file is read back with a fresh parser. The value 1234 exists nowhere but in the
    // live preset, so finding it shows that the edited state was written and not the 3333 the file
    // began with.
    ChunkDataParser file;
    file.SetKind(kWhole);
    ASSERT_EQ(file.LoadFromFile(saw.c_str(), true), 0);
    int16_t word = 0;
    ASSERT_TRUE(file.GetInt16("f1cf", &word));
    EXPECT_EQ(word, 1234);
  }
}

TEST_F(PresetTreeTest, LinksPresetsFollowTheirNumberThroughTheStaging) {
  WriteSettings();
  Open();
  // Leaves exactly one known link. A load that wrongly replaced the links would then show in both
  // the count and the lookup.
  Store().ClearMidiLinks();
  ASSERT_TRUE(Store().AddMidiLink(7, Index("f1cf"), 0, nullptr));
  ASSERT_EQ(Store().GetMidiLinkCount(), 1);

  // No "Mnum": the links stay as they are.
  Select("NoNumber.qvl");
  Command(ID_FILE_OPEN_PRESET);
  // Nothing is expected to happen, so there is no condition to wait for. The time lets a staged
  // change come through before the link is checked.
  Pump(200);
  EXPECT_EQ(Store().GetMidiLinkCount(), 1);
  EXPECT_GE(Store().FindMidiLink(7, Index("f1cf")), 0);

  // "Mnum" 0: the default links replace them, applied by the audio thread.
  Select("Defaults.qvl");
  Command(ID_FILE_OPEN_PRESET);
  // Waits for the test's own link to disappear. This works because the default links don't contain
  // that pair; adding it to them would make the wait run out.
  EXPECT_TRUE(PumpUntil([&] { return Store().FindMidiLink(7, Index("f1cf")) < 0; }));
  EXPECT_EQ(Store().GetMidiLinkCount(), kDefaultMidiLinkCount);
}

TEST_F(PresetTreeTest, ArpeggiatorPresetsAndFoldersLoadNothing) {
  WriteSettings();
  Open();
  Select("Bass\\Round.tfx");
  Command(ID_FILE_OPEN_PRESET);
  ASSERT_TRUE(WaitForWord("f1cf", 1111));
  // Three items that must not load: a file of a kind that isn't loaded, a folder with children and
  // a folder without. "Round" is loaded first, so that a lost name, path or word would show.
  for (const char* item : {"Arp.qva", "Bass", "Empty"}) {
    Select(item);
    Command(ID_FILE_OPEN_PRESET);
    Pump(100);
    EXPECT_EQ(Store().GetParameterWord(Index("f1cf")), 1111) << item;
    EXPECT_EQ(EditText(IDC_PRESET_NAME), "Round") << item;
    EXPECT_EQ(window_->GetCurrentPresetPath(), Join(presets_, "Bass", "Round.tfx")) << item;
  }
}

TEST_F(PresetTreeTest, SaveAsWritesTheLivePresetAndAddsItToTheTree) {
  WriteSettings();
  Open();
  // Nothing loaded or saved yet: "Save Preset" asks for a file.
  const std::string path = Join(presets_, "Leads", "Mine");
  // The path is given without an extension and the save adds ".tfx" itself. That completed path is
  // what later saves use and what the tree shows.
  std::vector<ModalAnswerer::Seen> seen = CommandAnswering(ID_FILE_SAVE_PRESET, {{IDOK, path}});
  ASSERT_EQ(seen.size(), 1u);
  const std::string saved = path + ".tfx";
  ASSERT_TRUE(FileExists(saved));
  EXPECT_EQ(window_->GetCurrentPresetPath(), saved);
  EXPECT_EQ(EditText(IDC_PRESET_NAME), "Mine.tfx") << "after a save the name keeps its extension";
  EXPECT_EQ(Level(Find("Leads")), (std::set<std::string>{"Saw.tfx", "Filter.qvp", "Mine.tfx"}));

  // The file holds the live preset: loading it back gives the same words.
  ChunkDataParser live, file;
  // Captures the live preset a second time through the parser and compares the bytes. Nothing may
  // change a parameter between the save and this capture, or the two files would differ.
  live.SetKind(kWhole);
  file.SetKind(kWhole);
  Store().SavePresetToChunk(live);
  ASSERT_EQ(live.SaveToFile(Join(folders_.root(), "live.tfx").c_str()), 0);
  EXPECT_EQ(ReadFileBytes(saved), ReadFileBytes(Join(folders_.root(), "live.tfx")));

  // A second "Save Preset" writes the same path without asking.
  Store().WriteParameterWord(Index("f1cf"), 5555, false);
  ModalAnswerer none(Main(), {});
  Command(ID_FILE_SAVE_PRESET);
  none.Join();
  EXPECT_TRUE(none.seen.empty());
  ASSERT_EQ(file.LoadFromFile(saved.c_str(), true), 0);
  int16_t word = 0;
  ASSERT_TRUE(file.GetInt16("f1cf", &word));
  EXPECT_EQ(word, 5555);

  // Cancelled: nothing changes.
  seen = CommandAnswering(ID_FILE_SAVE_PRESET_AS, {{IDCANCEL, ""}});
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(window_->GetCurrentPresetPath(), saved);

  // A file outside the presets folder is saved but stays out of the tree.
  const std::set<std::string> top = Level(nullptr);
  // The folder above the presets folder. The current path still moves there, so a following "Save
  // Preset" would write this file although the tree has no item for it.
  const std::string outside = Join(folders_.root(), "Elsewhere.tfx");
  seen = CommandAnswering(ID_FILE_SAVE_PRESET_AS, {{IDOK, outside}});
  EXPECT_TRUE(FileExists(outside));
  EXPECT_EQ(window_->GetCurrentPresetPath(), outside);
  EXPECT_EQ(Level(nullptr), top);
  EXPECT_EQ(EditText(IDC_PRESET_NAME), "Elsewhere.tfx");
}

TEST_F(PresetTreeTest, SectionsSaveWithoutSectionsSaysSo) {
  WriteSettings();
  Open();
  // The section picker closed with OK and nothing ticked, then the box.
  std::vector<ModalAnswerer::Seen> seen = CommandAnswering(ID_FILE_SAVE_SECTIONS, {{IDOK, ""}, {IDOK, ""}});
  // Box 0 is the section picker and box 1 the message that the save was cancelled, so the text and
  // caption are read from the second. The path stays empty because nothing was written.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].text, "You did not select any sections, save preset cancelled!");
  EXPECT_EQ(seen[1].caption, kProgramName);
  EXPECT_TRUE(window_->GetCurrentPresetPath().empty());
}

TEST_F(PresetTreeTest, StepsThroughTheLeavesAndWraps) {
  WriteSettings();
  Open();
  // A tree in a known order.
  Tree().DeleteAllItems();
  for (const char* relative : {"Bass\\Round.tfx", "Bass\\Deep\\Sub.preset", "Leads\\Saw.tfx", "Leads\\Filter.qvp",
                               "Just.qvt"})
    ASSERT_TRUE(window_->AddPresetPathToTree(Join(presets_, relative).c_str()));
  // One click of the spin button and the leaf that must be selected afterwards. The rows depend on
  // each other: each one starts from the item the row before it selected.
  struct Step {
    int delta;
    const char* selected;
  };
  // With nothing selected, the first step forward has to land on the first leaf. From "Just.qvt",
  // the last leaf, a step forward wraps to "Bass\\Round.tfx" and a step back returns. Folders are
  // passed over in both directions.
  Tree().SelectItem(nullptr);
  for (const Step& s : {Step{1, "Bass\\Round.tfx"}, Step{1, "Bass\\Deep\\Sub.preset"}, Step{1, "Leads\\Saw.tfx"},
                        Step{1, "Leads\\Filter.qvp"}, Step{1, "Just.qvt"}, Step{1, "Bass\\Round.tfx"},
                        Step{-1, "Just.qvt"}, Step{-1, "Leads\\Filter.qvp"}, Step{-1, "Leads\\Saw.tfx"},
                        Step{-1, "Bass\\Deep\\Sub.preset"}, Step{-1, "Bass\\Round.tfx"}}) {
    NMUPDOWN change = {};
    change.hdr.hwndFrom = Item(IDC_PRESET_SPIN);
    change.hdr.idFrom = IDC_PRESET_SPIN;
    change.hdr.code = UDN_DELTAPOS;
    // Position is left at zero in each notification, so the direction comes from the delta and the
    // starting point from the tree's selection.
    change.iDelta = s.delta;
    SendMessageA(Main(), WM_NOTIFY, IDC_PRESET_SPIN, reinterpret_cast<LPARAM>(&change));
    EXPECT_EQ(window_->GetTreeItemPath(Tree().GetSelectedItem()), s.selected) << s.delta;
  }
  EXPECT_TRUE(WaitForWord("f1cf", 1111)) << "each step loads the leaf it reaches";
}

// Drives a label edit by sending the two notifications the tree would send, without opening its
// edit box. The rename code then runs as usual, and its answer can be read from the return value.
class LabelEditTest : public PresetTreeTest {
 protected:
  // Begins and ends a label edit as the tree reports it; the tree's answer.
  LRESULT Relabel(const char* relative, const char* text) {
    HTREEITEM item = Find(relative);
    EXPECT_NE(item, nullptr) << relative;
    NMTVDISPINFOA info = {};
    info.hdr.hwndFrom = Item(IDC_PRESET_TREE);
    info.hdr.idFrom = IDC_PRESET_TREE;
    info.hdr.code = TVN_BEGINLABELEDITA;
    info.item.hItem = item;
    SendMessageA(Main(), WM_NOTIFY, IDC_PRESET_TREE, reinterpret_cast<LPARAM>(&info));
    // Longer than the longest label used, whose full path is 256 characters, so snprintf doesn't
    // cut it and the window itself has to refuse it.
    char buffer[300] = "";
    if (text) std::snprintf(buffer, sizeof buffer, "%s", text);
    info.hdr.code = TVN_ENDLABELEDITA;
    // A null text is how a tree view reports a cancelled edit, so passing null as text to Relabel
    // stands for pressing Escape.
    info.item.pszText = text ? buffer : nullptr;
    return SendMessageA(Main(), WM_NOTIFY, IDC_PRESET_TREE, reinterpret_cast<LPARAM>(&info));
  }
};

TEST_F(LabelEditTest, ANewLabelMovesTheFileOrFolder) {
  WriteSettings();
  Open();
  EXPECT_EQ(Relabel("Bass\\Round.tfx", "Rounder.tfx"), TRUE) << "the tree takes the new text";
  EXPECT_FALSE(FileExists(Join(presets_, "Bass", "Round.tfx")));
  EXPECT_TRUE(FileExists(Join(presets_, "Bass", "Rounder.tfx")));
  // The notification was sent by the test, so the tree control doesn't act on the TRUE it got
  // back. Finding the new label shows that the window gives the item its new text itself.
  EXPECT_NE(Find("Bass\\Rounder.tfx"), nullptr);

  // Renaming a folder moves its contents with it. The child is looked up below the new name both
  // on disk and in the tree, since an item's path is made from the labels above it.
  EXPECT_EQ(Relabel("Leads", "Solo"), TRUE);
  EXPECT_FALSE(FileExists(Join(presets_, "Leads")));
  EXPECT_TRUE(FileExists(Join(presets_, "Solo", "Saw.tfx")));
  EXPECT_NE(Find("Solo\\Saw.tfx"), nullptr);

  // Cancelled: nothing moves.
  EXPECT_EQ(Relabel("Solo", nullptr), FALSE);
  EXPECT_TRUE(FileExists(Join(presets_, "Solo")));
  EXPECT_NE(Find("Solo"), nullptr);
}

TEST_F(LabelEditTest, LabelsThatLeaveTheFolderOrFailToMoveKeepTheOldName) {
  WriteSettings();
  Open();
  // The moved file's path would be 256 characters long.
  const std::string longName(256 - presets_.size() - std::strlen("\\Bass\\"), 'n');
  // A label that must be refused, with the reason used in the failure text. The long one fills the
  // path up to 256 characters: with a presets folder path of 40 characters and 6 for "\\Bass\\" it
  // has 210.
  struct Case {
    std::string label;
    const char* why;
  };
  const Case cases[] = {{"..\\Escaped.tfx", "a parent step"}, {"Sub\\Round.tfx", "a separator"},
                        {"Other/Round.tfx", "a slash"},      {"C:Round.tfx", "a drive"},
                        {"..", "the parent itself"},          {"Round..tfx", "a double dot"},
                        {longName, "a path over 255 characters"}, {"Saw.tfx", "a name the target folder has"}};
  // The last case: a folder of the same name stands in the way of the move.
  MakeFolders(Join(presets_, "Bass", "Saw.tfx"));
  for (const Case& c : cases) {
    std::vector<ModalAnswerer::Seen> seen;
    {
      // The answerer must exist before the label edit ends, because the box opens during that
      // call. Its list is copied out before the block destroys it.
      ModalAnswerer answerer(Main(), {{IDOK, ""}});
      EXPECT_EQ(Relabel("Bass\\Round.tfx", c.label.c_str()), FALSE) << c.why;
      answerer.Join();
      seen = answerer.seen;
    }
    EXPECT_EQ(seen.size(), 1u) << c.why << ": a box says why";
    EXPECT_TRUE(FileExists(Join(presets_, "Bass", "Round.tfx"))) << c.why;
    EXPECT_NE(Find("Bass\\Round.tfx"), nullptr) << c.why;
  }
  EXPECT_FALSE(FileExists(Join(folders_.root(), "Escaped.tfx")));
}

TEST_F(PresetTreeTest, DeleteAsksThenRemovesTheFileOrKeepsIt) {
  WriteSettings();
  Open();
  Select("Leads\\Saw.tfx");
  std::vector<ModalAnswerer::Seen> seen = CommandAnswering(ID_FILE_DELETE_PRESET, {{IDNO, ""}});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].caption, "Quillarvent");
  EXPECT_EQ(seen[0].text, "Are you sure you want to delete this preset?");
  EXPECT_TRUE(FileExists(Join(presets_, "Leads", "Saw.tfx")));

  // Selected anew so that this half doesn't rely on what the refused question left selected.
  Select("Leads\\Saw.tfx");
  CommandAnswering(ID_FILE_DELETE_PRESET, {{IDYES, ""}});
  EXPECT_FALSE(FileExists(Join(presets_, "Leads", "Saw.tfx")));
  EXPECT_EQ(Find("Leads\\Saw.tfx"), nullptr);

  // A file the system will not remove: a box, the item and the file stay.
  const std::string locked = Join(presets_, "Bass", "Round.tfx");
  // A read-only file can't be deleted by Windows, which is an easy way to make the removal fail
  // after the user has agreed.
  ASSERT_TRUE(SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY));
  Select("Bass\\Round.tfx");
  seen = CommandAnswering(ID_FILE_DELETE_PRESET, {{IDYES, ""}, {IDOK, ""}});
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_TRUE(FileExists(locked));
  EXPECT_NE(Find("Bass\\Round.tfx"), nullptr);
  // Makes the file deletable again, so that the temporary folder can be cleaned up after the test.
  SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_NORMAL);

  // An empty folder's item cannot be deleted as a file: a box, the item stays, the program runs.
  Select("Empty");
  seen = CommandAnswering(ID_FILE_DELETE_PRESET, {{IDYES, ""}, {IDOK, ""}});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].caption, "Quillarvent");
  EXPECT_TRUE(FileExists(Join(presets_, "Empty")));
  EXPECT_NE(Find("Empty"), nullptr);
  EXPECT_TRUE(IsWindow(Main()));
}

TEST_F(PresetTreeTest, NewFolderAddsABoldSelectedChildAndTheFolder) {
  WriteSettings();
  Open();
  Select("Bass");
  Command(ID_FILE_NEW_FOLDER);
  // Looked up by path, which also shows that the new item sits under the selected folder and not
  // at the top level.
  HTREEITEM created = Find("Bass\\New Folder");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(Tree().GetSelectedItem(), created);
  EXPECT_TRUE(IsBold(created));
  EXPECT_EQ(Tree().GetNextSiblingItem(created), nullptr) << "at the end of the children";
  EXPECT_TRUE(GetFileAttributesA(Join(presets_, "Bass", "New Folder").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(PresetTreeTest, TheDefaultPresetLoadsAtStartAndASetDefaultIsStored) {
  // The default preset is stored relative to the presets folder, both here and when "Set Default"
  // writes it, so the path doesn't depend on where that folder lies.
  WriteSettings({"Default Preset=Leads\\Saw.tfx"});
  Open();
  EXPECT_EQ(window_->GetDefaultPresetPath(), "Leads\\Saw.tfx");
  EXPECT_EQ(window_->GetTreeItemPath(Tree().GetSelectedItem()), "Leads\\Saw.tfx");
  EXPECT_TRUE(WaitForWord("f1cf", 3333));
  EXPECT_EQ(EditText(IDC_PRESET_NAME), "Saw");

  // Selecting alone doesn't change the default; the command takes the selected item. The setting
  // reaches the file at exit, which is why it is read after OnExit.
  Select("Bass\\Deep\\Sub.preset");
  Command(ID_FILE_SET_DEFAULT);
  window_->OnExit();
  bool found = false;
  for (const std::string& line : ReadLines(config_)) found |= line == "Default Preset=Bass\\Deep\\Sub.preset";
  EXPECT_TRUE(found);
}

TEST_F(PresetTreeTest, ExitWritesTheLivePresetAsTheLastPreset) {
  WriteSettings();
  Open();
  // A preset still staged would be applied after the write below and replace 6789, so the test
  // first waits until nothing is pending.
  ASSERT_TRUE(PumpUntil([&] { return !Store().IsPresetPending(); })) << "the effect's first program applied";
  Store().WriteParameterWord(Index("f3cf"), 6789, false);
  ChunkDataParser live;
  live.SetKind(kWhole);
  // The snapshot is taken before the exit, because the comparison needs the state the window was
  // about to save.
  Store().SavePresetToChunk(live);
  const std::string livePath = Join(folders_.root(), "live.tfx");
  ASSERT_EQ(live.SaveToFile(livePath.c_str()), 0);
  window_->OnExit();
  EXPECT_EQ(ReadFileBytes(lastPreset_), ReadFileBytes(livePath));
}

// ---- the editor's side ----

TEST_F(PresetTreeTest, TheEditorLoadsPresetFilesWithoutTouchingTheTree) {
  WriteSettings();
  Open();
  CQuillarventEffectEditor* editor = window_->GetEditor();
  ASSERT_NE(editor, nullptr);
  // Loads through the tree first, which gives it a selection, a name and a path. The last three
  // checks of the test compare with these after the editor has loaded other files.
  Select("Leads\\Saw.tfx");
  Command(ID_FILE_OPEN_PRESET);
  ASSERT_TRUE(WaitForWord("f1cf", 3333));

  EXPECT_TRUE(editor->LoadPresetFile(Join(presets_, "Bass", "Round.tfx").c_str()));
  EXPECT_TRUE(WaitForWord("f1cf", 1111));
  EXPECT_TRUE(editor->LoadPresetFile(Join(presets_, "Leads", "Filter.qvp").c_str()));
  EXPECT_TRUE(WaitForWord("f2cf", 4444));
  EXPECT_EQ(Store().GetParameterWord(Index("f1cf")), 1111) << "a partial preset keeps the other words";
  // A file that isn't a preset and a file that doesn't exist are both answered with false, without
  // a box having to be closed.
  EXPECT_FALSE(editor->LoadPresetFile(Join(presets_, "Readme.txt").c_str()));
  EXPECT_FALSE(editor->LoadPresetFile(Join(presets_, "Missing.tfx").c_str()));

  // The context menu's "Load" > "Preset" list: the library entry's file, chosen by its position
  // in category order.
  ASSERT_NE(PresetLibrary, nullptr);
  // Stays -1 if no entry has the path, and the assertion after the loop then stops the test before
  // a wrong menu command is built from it.
  int32_t round = -1;
  for (int32_t i = 0; i < PresetLibrary->GetEntryCount(); ++i) {
    char path[256];
    PresetLibrary->GetEntryPath(i, path, 2, sizeof path);
    if (std::string(path) == Join(presets_, "Bass", "Round.tfx")) round = i;
  }
  ASSERT_GE(round, 0) << "the library lists the presets folder";
  EXPECT_TRUE(editor->LoadPresetFile(Join(presets_, "Leads", "Saw.tfx").c_str()));
  ASSERT_TRUE(WaitForWord("f1cf", 3333));
  // Commands for library presets are numbered from kMenuLibraryPresetFirst upwards by entry index,
  // so index 3 would be the first command plus 3. "Saw" was loaded just before, so the word 1111
  // can only come back through this menu choice.
  g_menuAnswer = kMenuLibraryPresetFirst + round;
  // The replacement is in place for this one menu and is taken out right after it, so that later
  // menus aren't answered with the stored command.
  SetPopupMenuTracker(&AnswerMenu);
  const int32_t chosen = editor->OnContextMenu(vstgui::CPoint(451, 355));
  SetPopupMenuTracker(nullptr);
  EXPECT_EQ(chosen, kMenuLibraryPresetFirst + round);
  EXPECT_TRUE(WaitForWord("f1cf", 1111));

  EXPECT_EQ(window_->GetTreeItemPath(Tree().GetSelectedItem()), "Leads\\Saw.tfx");
  EXPECT_EQ(EditText(IDC_PRESET_NAME), "Saw");
  EXPECT_EQ(window_->GetCurrentPresetPath(), Join(presets_, "Leads", "Saw.tfx"));
}

TEST_F(MainWindowTest, RefreshSendsEveryParameterToTheEditor) {
  WriteSettings();
  Open();
  CQuillarventEffectEditor* editor = window_->GetEditor();
  ASSERT_NE(editor, nullptr);
  // Words written without telling anyone, at both ends of the parameter range.
  const int32_t indices[] = {Index("f1cf"), Index("f3re"), kSynthParamCount - 1};
  const int16_t words[] = {1234, 9876, 4321};
  for (int i = 0; i < 3; ++i) Store().WriteParameterWord(indices[i], words[i], false);
  window_->RefreshAllParameters();
  for (int32_t index : indices) {
    // A parameter need not have a control in the editor, and without one there is nothing to
    // compare. The last check makes sure that "f1cf" does have one, so the loop can't pass by
    // skipping everything.
    if (editor->GetControlCount(index) == 0) continue;
    EXPECT_FLOAT_EQ(editor->GetControl(index, 0)->getValue(), Store().GetParameterNormalized(index)) << index;
  }
  EXPECT_GT(editor->GetControlCount(Index("f1cf")), 0);
}

// ---- the program combo ----

TEST_F(MainWindowTest, ProgramComboListsTheBankAndAPickReachesTheEngine) {
  WriteSettings();
  Open();
  // The bank is read with the shared state; a named slot as a bank file would give it.
  std::snprintf(ProgramBankSlots[12].name, sizeof ProgramBankSlots[12].name, "Pads\\Warm Pad.tfx");
  // The combo was filled at Open from the slots as they were then, so it has to be filled again
  // after the name has changed.
  window_->FillProgramCombo();
  std::vector<std::string> rows = ComboRows(Main(), IDC_PROGRAM);
  ASSERT_EQ(rows.size(), 128u);
  EXPECT_EQ(rows[0], "000-(No Preset)");
  EXPECT_EQ(rows[5], "005-(No Preset)");
  // The row shows the number in three digits and the name without its folder and extension. An
  // unnamed slot shows "(No Preset)" in place of the name.
  EXPECT_EQ(rows[12], "012-Warm Pad");
  EXPECT_EQ(rows[127], "127-(No Preset)");

  // The program number changes in the window at once, while the engine takes it over a little
  // later, hence the wait.
  PickComboRow(Main(), IDC_PROGRAM, 5);
  EXPECT_EQ(window_->GetProgramNumber(), 5);
  EXPECT_TRUE(PumpUntil([&] { return window_->GetEngine()->GetLastProgram() == 5; }));
}

// ---- the status bar ----

TEST_F(MainWindowTest, StatusPanesHaveTheirWidthsAndTexts) {
  WriteSettings();
  Open();
  int edges[8] = {};
  // The array has room for one more edge than expected, so an eighth pane would show in the
  // returned count.
  ASSERT_EQ(window_->GetStatusBar().GetPartEdges(edges, 8), 7);
  // Right edges in pixels: three panes of 140, three of 70, and -1, with which a status bar
  // extends the last pane to its right end.
  const int want[7] = {140, 280, 420, 490, 560, 630, -1};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(edges[i], want[i]) << i;
  EXPECT_EQ(PaneText(0), "44.1 kHz");
  EXPECT_EQ(PaneText(1), "PC Keyboard");
  // The device depends on the machine, so the expected name is taken from the setup dialog's list
  // by the running device index.
  const OutputDeviceEntry* device = window_->GetIoSetup().GetDevice(window_->running.outputDevice);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(PaneText(2), device->name);

  // While playing: voices, then CPU and level every ten ticks, and the recording pane.
  ASSERT_TRUE(window_->IsPlaying());
  EXPECT_TRUE(PumpUntil([&] { return PaneText(3) == "Idle"; }));
  EXPECT_TRUE(PumpUntil([&] { return PaneText(5) == "-Inf"; })) << "silence after ten ticks";
  EXPECT_EQ(PaneText(6), "Not Recording");
  EXPECT_NE(PaneText(4), "0 %");

  // Stopped, the device texts start again; the timer is gone, so they stay.
  window_->StopPlayback();
  window_->SetStatusBarDeviceTexts();
  // Long enough for a timer that was still running to write playing texts over the ones just set.
  // The starting texts surviving the wait shows that it has stopped.
  Pump(300);
  const char* const starting[] = {"44.1 kHz", "PC Keyboard", device->name, "Not Playing", "0 %", "Silent"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(PaneText(i), starting[i]) << i;
}

TEST_F(MainWindowTest, RecordingShowsItsFileInTheLastPane) {
  WriteSettings();
  Open();
  const std::string file = Join(folders_.root(), "take.wav");
  std::vector<ModalAnswerer::Seen> seen = CommandAnswering(IDC_CHOOSE_OUTPUT_FILE, {{IDOK, file}});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(EditText(IDC_OUTPUT_FILE), file);
  EXPECT_TRUE(IsWindowEnabled(Item(IDC_RECORD)));
  // The button works as a toggle: this click starts the recording and the next one ends it. The
  // pane is waited for both times because its text follows with the status update.
  Click(Main(), IDC_RECORD);
  EXPECT_TRUE(PumpUntil([&] { return PaneText(6) == "Writing to : " + file; }));
  Click(Main(), IDC_RECORD);
  EXPECT_TRUE(PumpUntil([&] { return PaneText(6) == "Not Recording"; }));
  EXPECT_TRUE(FileExists(file));

  // Cancelled: the edit empties and "Rec" is disabled again.
  CommandAnswering(IDC_CHOOSE_OUTPUT_FILE, {{IDCANCEL, ""}});
  EXPECT_EQ(EditText(IDC_OUTPUT_FILE), "");
  EXPECT_FALSE(IsWindowEnabled(Item(IDC_RECORD)));
}

TEST_F(MainWindowTest, AnAudioThreadErrorShowsAndEndsThroughTheErrorBox) {
  WriteSettings();
  Open();
  struct Case {
    int answer;
    int reports;
  };
  // Answering No ends the program without a report and Yes with one. Both ways have to close the
  // window and leave the last preset on disk.
  for (const Case& c : {Case{IDNO, 0}, Case{IDYES, 1}}) {
    // The first case ends with its window destroyed, so the second needs a new one. The window
    // object goes first and the shared engine after it, then Open starts afresh with the report
    // counter at zero.
    if (!window_ || !IsWindow(Main())) {
      window_.reset();
      qv::ReleaseSharedEngine();
      Open();
    }
    window_->MuteEngine();
    window_->UpdateStatusBar();
    EXPECT_EQ(PaneText(3), "Error Occured") << "muted alone: shown, the program runs";
    EXPECT_TRUE(IsWindow(Main()));

    // Has to be ready before the error is reported, since the box appears while messages are
    // pumped and the window can't go away until it is answered.
    ModalAnswerer answerer(Main(), {{c.answer, ""}});
    window_->ReportAudioThreadError();
    PumpUntil([&] { return !IsWindow(Main()); });
    answerer.Join();
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].text,
              "An unexpected error occured. Quillarvent will now exit.\nWould you like to report this problem to Qorda "
              "Audio?");
    EXPECT_EQ(answerer.seen[0].caption, kProgramName);
    EXPECT_EQ(window_->issueReports, c.reports);
    if (c.reports) {
      EXPECT_TRUE(window_->issueReportAfterError);
    }
    EXPECT_FALSE(IsWindow(Main()));
    EXPECT_TRUE(FileExists(lastPreset_));
  }
}

// ---- the single-instance guard ----

TEST(InstanceChecker, TheMappingHoldsTheFirstWindowAndASecondFindsIt) {
  // A plain hidden window is enough, because the checker needs a real handle to store and to bring
  // to the front.
  HWND window = CreateWindowA("STATIC", "first", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  {
    // The inner block ends the life of this checker before the last part of the test, which
    // depends on its mapping being gone.
    CInstanceChecker first("CheckerTest");
    EXPECT_EQ(first.GetMappingName(), "CInstanceChecker_MMF_CheckerTest");
    EXPECT_FALSE(first.FindRunningInstance());
    ASSERT_TRUE(first.RegisterThisInstance(window));
    EXPECT_FALSE(first.RegisterThisInstance(window)) << "registered once";

    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, "CInstanceChecker_MMF_CheckerTest");
    ASSERT_NE(mapping, nullptr);
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 4);
    ASSERT_NE(view, nullptr);
    uint32_t stored = 0;
    std::memcpy(&stored, view, 4);
    // The mapping holds the handle in 4 bytes. That is enough in a 64-bit process too, because
    // window handles have no more than 32 significant bits.
    EXPECT_EQ(stored, uint32_t(reinterpret_cast<uintptr_t>(window)));
    UnmapViewOfFile(view);
    // A named mapping lives as long as one handle or view to it is open. Leaving this one open
    // would keep it alive, and the last checker would still find an instance.
    CloseHandle(mapping);

    // Plays the part of a second start of the program. It finds the name registered, takes the
    // window from the mapping and lets go of it, so asking again gives null.
    CInstanceChecker second("CheckerTest");
    ASSERT_TRUE(second.FindRunningInstance());
    EXPECT_EQ(second.BringRunningInstanceToFront(), window);
    EXPECT_EQ(second.BringRunningInstanceToFront(), nullptr) << "the mapping was closed";
  }
  // The first checker gone, so is the mapping.
  CInstanceChecker later("CheckerTest");
  EXPECT_FALSE(later.FindRunningInstance());
  DestroyWindow(window);
}
