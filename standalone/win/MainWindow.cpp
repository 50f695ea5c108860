// The main window's life cycle, its editor window and the commands of its menu that are not
// about presets (PresetTree.cpp) or the status bar (StatusDisplay.cpp).
#include <windows.h>

#include <cstring>

#include "mfc/Application.h"
#include "mfc/FileDialog.h"
#include "params/LogFile.h"
#include "params/MouseHook.h"
#include "params/ProcessValues.h"
#include "params/SettingsFile.h"
#include "params/win/DialogLaunchers.h"
#include "params/win/ModalDlg.h"
#include "platform/vst2/AEffect.h"
#include "standalone/StandAloneSettings.h"
#include "standalone/win/QuillarventStandAloneMFCDlg.h"
#include "standalone/win/StandAloneIds.h"
#include "synth/SharedEngineState.h"
#include "synth/SynthEngine.h"
#include "vst/QuillarventEffect.h"

namespace qv {

// Set by the constructor and again by OnInitDialog, and cleared by the destructor. It is null
// while no main window object exists, so a reader must check it.
CQuillarventStandAloneMFCDlg* MainWindow = nullptr;

namespace {

// The editor's effect asks its host a few things; this host knows nothing.
intptr_t VST_CALL HostAnswersNothing(vst2::AEffect*, int32_t, int32_t, intptr_t, void*, float) { return 0; }

}  // namespace

// Maps menu commands, control notifications and window messages to the handlers; kEndOfMessages
// must stay the last row. The tree's selection change is listed in its A and W forms because
// either may arrive. One handler serves both, as it reads only the item handle, which lies at the
// same place in both structures.
const mfc::MessageEntry CQuillarventStandAloneMFCDlg::messageEntries[] = {
    mfc::OnCommand<&CQuillarventStandAloneMFCDlg::OnNewFolder>(ID_FILE_NEW_FOLDER),
    mfc::OnCommand<&CQuillarventStandAloneMFCDlg::OnOpenPreset>(ID_FILE_OPEN_PRESET),
    mfc::OnCommand<&CQuillarventStandAloneMFCDlg::OnSetPresetAsDefault>(ID_FILE_SET_DEFAULT),
    mfc::OnCommand<&CQuillarventStandAloneMFCDlg::OnSavePreset>(ID_FILE_SAVE_PRESET),
    mfc::OnCommand<&CQuillarventStandAloneMFCDlg::OnSavePresetAs>(ID_FILE_SAVE_PRESET_AS),
    mfc::OnCommand<&CQuillarventStandAloneMFCDlg::OnSavePresetSections>(ID_FILE_SAVE_SECTIONS),
    mfc::OnCommand<&CQuillarventStandAloneMFCDlg::OnDeletePreset>(ID_FILE_DELETE_PRESET),
    mfc::OnCommand<&CQuillarventStandAloneMFCDlg::OnExit>(ID_FILE_EXIT),
    mfc::OnCommand<&CQuillarventStandAloneMFCDlg::OnPresetInfo>(ID_EDIT_PRESET_INFO),
    mfc::OnCommand<&CQuillarventStandAloneMFCDlg::OnMidiLinks>(ID_EDIT_MIDI_LINKS),
    mfc::OnCommand<&CQuillarventStandAloneMFCDlg::OnTuningSettings>(ID_EDIT_TUNING),
    mfc::OnCommand<&CQuillarventStandAloneMFCDlg::OnProgramChanges>(ID_EDIT_PROGRAM_CHANGES),
    mfc::OnCommand<&CQuillarventStandAloneMFCDlg::OnIoSetup>(ID_EDIT_IO_SETUP),
    mfc::OnCommand<&CQuillarventStandAloneMFCDlg::OnKeyboardShortcuts>(ID_EDIT_KEYBOARD_SHORTCUTS),
    mfc::OnCommand<&CQuillarventStandAloneMFCDlg::OnAbout>(ID_HELP_ABOUT),
    mfc::OnCommand<&CQuillarventStandAloneMFCDlg::OnReportIssue>(ID_HELP_REPORT_ISSUE),
    mfc::OnCommand<&CQuillarventStandAloneMFCDlg::OnManual>(ID_HELP_MANUAL),
    mfc::OnNotify<&CQuillarventStandAloneMFCDlg::OnTreeSelectionChanged>(TVN_SELCHANGEDA, IDC_PRESET_TREE),
    mfc::OnNotify<&CQuillarventStandAloneMFCDlg::OnTreeSelectionChanged>(TVN_SELCHANGEDW, IDC_PRESET_TREE),
    mfc::OnNotify<&CQuillarventStandAloneMFCDlg::OnTreeDoubleClick>(NM_DBLCLK, IDC_PRESET_TREE),
    mfc::OnNotify<&CQuillarventStandAloneMFCDlg::OnTreeBeginLabelEdit>(TVN_BEGINLABELEDITA, IDC_PRESET_TREE),
    mfc::OnNotify<&CQuillarventStandAloneMFCDlg::OnTreeEndLabelEdit>(TVN_ENDLABELEDITA, IDC_PRESET_TREE),
    mfc::OnNotify<&CQuillarventStandAloneMFCDlg::OnPresetSpin>(UDN_DELTAPOS, IDC_PRESET_SPIN),
    mfc::OnNotify<&CQuillarventStandAloneMFCDlg::OnTempoSpin>(UDN_DELTAPOS, IDC_TEMPO_SPIN),
    mfc::OnCommand<&CQuillarventStandAloneMFCDlg::OnProgramSelected>(IDC_PROGRAM, CBN_SELCHANGE),
    mfc::OnCommand<&CQuillarventStandAloneMFCDlg::OnChooseOutputFile>(IDC_CHOOSE_OUTPUT_FILE, BN_CLICKED),
    mfc::OnCommand<&CQuillarventStandAloneMFCDlg::OnRecordClicked>(IDC_RECORD, BN_CLICKED),
    mfc::OnMessage<&CQuillarventStandAloneMFCDlg::OnCloseMessage>(WM_CLOSE),
    mfc::OnMessage<&CQuillarventStandAloneMFCDlg::OnKeyUpMessage>(WM_KEYUP),
    mfc::OnMessage<&CQuillarventStandAloneMFCDlg::OnPaintMessage>(WM_PAINT),
    mfc::OnMessage<&CQuillarventStandAloneMFCDlg::OnQueryDragIcon>(WM_QUERYDRAGICON),
    mfc::OnMessage<&CQuillarventStandAloneMFCDlg::OnSysCommandMessage>(WM_SYSCOMMAND),
    mfc::kEndOfMessages,
};
const mfc::MessageTable CQuillarventStandAloneMFCDlg::messageTable = {&mfc::CDialog::messageTable,
                                                                      CQuillarventStandAloneMFCDlg::messageEntries};

CQuillarventStandAloneMFCDlg::CQuillarventStandAloneMFCDlg() : mfc::CDialog(IDD_STANDALONE_MAIN) {
  MainWindow = this;
}

// Tears down in the reverse order of use: playback first, since it works on the engine, then the
// editor, its effect, and last the engine whose pointer the effect was given.
CQuillarventStandAloneMFCDlg::~CQuillarventStandAloneMFCDlg() {
  // While the overrides of the playback's seams still exist.
  StopPlayback();
  CloseEditor();
  effect_.reset();
  engine_.reset();
  // A later window may have put itself here; its pointer is left alone.
  if (MainWindow == this) MainWindow = nullptr;
}

const char* CQuillarventStandAloneMFCDlg::GetApplicationName() const { return mfc::AfxGetAppName(); }

// Ties the control members to the dialog's child windows. The base call in OnInitDialog comes
// before the first use of these members there, so code that touches them belongs after it.
void CQuillarventStandAloneMFCDlg::DoDataExchange(mfc::CDataExchange* dx) {
  mfc::CDialog::DoDataExchange(dx);
  mfc::DDX_Control(dx, IDC_PRESET_TREE, tree_);
  mfc::DDX_Control(dx, IDC_PRESET_NAME, presetNameEdit_);
  mfc::DDX_Control(dx, IDC_PRESET_SPIN, presetSpin_);
  mfc::DDX_Control(dx, IDC_TEMPO, tempoEdit_);
  mfc::DDX_Control(dx, IDC_TEMPO_SPIN, tempoSpin_);
  mfc::DDX_Control(dx, IDC_PROGRAM, programCombo_);
  mfc::DDX_Control(dx, IDC_OUTPUT_FILE, outputFileEdit_);
  mfc::DDX_Control(dx, IDC_CHOOSE_OUTPUT_FILE, chooseOutputButton_);
  mfc::DDX_Control(dx, IDC_RECORD, recordButton_);
}

// Builds everything the window needs, in an order that matters: settings before the engine, the
// engine before the editor and playback, and the filled tree before the default preset, which is
// looked up by its path in the tree.
BOOL CQuillarventStandAloneMFCDlg::OnInitDialog() {
  MainWindow = this;
  editorRefresh.store(false, std::memory_order_relaxed);

  // The status bar with its seven panes, all starting as string 102.
  statusBar_.Create(this);
  const UINT indicators[kStatusPaneCount] = {IDS_STATUS_PANE, IDS_STATUS_PANE, IDS_STATUS_PANE, IDS_STATUS_PANE,
                                             IDS_STATUS_PANE, IDS_STATUS_PANE, IDS_STATUS_PANE};
  statusBar_.SetIndicators(indicators, kStatusPaneCount);
  // One width fewer than there are panes: the last pane takes the rest of the bar.
  const int widths[kStatusPaneCount - 1] = {140, 140, 140, 70, 70, 70};
  for (int i = 0; i < kStatusPaneCount - 1; ++i) statusBar_.SetPaneInfo(i, IDS_STATUS_PANE, 0, widths[i]);
  statusBar_.SetPaneInfo(kStatusPaneCount - 1, IDS_STATUS_PANE, mfc::CStatusBar::kStretch, 0);
  mfc::CDialog::OnInitDialog();

  CSharedEngineState* shared = AcquireSharedEngine(kHostStandalone, 1, 0, 0);
  // Shutdown releases the shared state only while this is set, and clears it, so one acquire is
  // matched by one release.
  sharedStateHeld_ = true;
  ioSetup_.BuildDeviceList();

  // The first run (no MIDI input chosen yet) asks for the devices before anything plays.
  if (GeneralSettings && GeneralSettings->FindKey("Midi Input Device") < 0) {
    // The rows and the default preset are not read yet: saved as they are, they would replace
    // the default function keys (program changes 1..20) with unassigned ones and "Default" with
    // an empty path.
    LoadShortcutRows(*GeneralSettings, shortcuts_.rows);
    defaultPresetPath_ = DefaultPresetName;
    RunIoSetupDialogModal();
    // SaveSettings writes the values in running, so the rate chosen in the dialog has to be copied
    // there first.
    running.samplingRate = ioSetup_.samplingRate;
    // The mouse box's choice counts from the first start on (the settings store the hook's state).
    FollowMouseChoice(ioSetup_.mouseAsController);
    // LoadSettings below runs on every start. Saving here lets it read the first run's choices
    // back instead of losing them.
    SaveSettings();
  }
  LoadSettings();
  shared->SetSampleRate(running.samplingRate);

  tempoSpin_.SetRange(60, 240);
  tempoSpin_.SetBuddy(&tempoEdit_);
  tempoSpin_.SetPos(120);
  // No program chosen yet: FillProgramCombo sets a selection only for a number of 0 or more.
  programNumber_ = -1;
  running.midiChannel = int16_t(ioSetup_.midiChannel);
  tempo_ = 120;

  char about[256] = "";
  LoadStringA(GetModuleHandleA(nullptr), IDS_ABOUTBOX, about, sizeof about);
  // Without the string the buffer is empty and the system menu gets neither the separator nor the
  // entry.
  if (about[0]) {
    if (mfc::CMenu* system = GetSystemMenu(FALSE)) {
      system->AppendMenu(MF_SEPARATOR);
      system->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
    }
  }

  icon_ = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
  SetIcon(icon_, TRUE);
  SetIcon(icon_, FALSE);

  outputFileName_.clear();
  running.samplingRate = ioSetup_.samplingRate;
  // The block size steps up with the rate: 44100 and 48000 give 512 frames, 96000 gives 1024.
  hostBlockSize = running.samplingRate <= 48000 ? 512 : 1024;

  // Each kind of preset file has its own parser, given its kind once here. LoadPresetFile later
  // picks between the whole and the partial one by partialFlag_.
  wholeParser_.SetKind(kChunkKindPreset, 0);
  partialParser_.SetKind(kChunkKindPartial, 1);
  arpeggiatorParser_.SetKind(kChunkKindArpeggiator, 0);
  tuningParser_.SetKind(kChunkKindTuning, 0);
  linksParser_.SetKind(kChunkKindLinks, 0);
  patternParser_.SetKind(kChunkKindPattern, 0);

  // The engine must be built before CreateEditorWindow, which hands its pointer to the editor's
  // effect, and before the playback is attached to it.
  engine_.reset(new CSynthEngine);
  PrepareEngine(*engine_);
  engine_->BuildParts(running.samplingRate, shared, 0);
  CreateEditorWindow();

  // Loading and saving presets go through this store; SaveLastPreset does nothing while it is
  // null.
  store_ = engine_->GetPreset();
  running.midiInput = ioSetup_.midiInput;
  CStandAlonePlayback::Attach(engine_.get(), &ioSetup_, shortcuts_.rows);

  // An empty folder name means there is no presets folder: the tree stays unfilled, and
  // AddPresetPathToTree then treats every saved file as lying outside it.
  if (!qv::GetPresetsFolder(presetsFolder_, kPresetPathLimit)) presetsFolder_[0] = 0;
  if (presetsFolder_[0]) FillPresetTree(tree_, TVI_ROOT, presetsFolder_);
  UpdateWindow();
  FillProgramCombo();
  SizeProgramList();
  statusBar_.PlaceAtBottom();
  SetStatusBarDeviceTexts();

  StartPlayback();
  // Needs the tree filled above and store_ set. A default path that is not in the tree loads
  // nothing and shows no message.
  LoadDefaultPreset();
  tree_.SetItemActivatedCallback(&CQuillarventStandAloneMFCDlg::OnTreeEnter, this);
  return TRUE;
}

// Static, because the tree takes a plain function pointer; the window comes back as the context
// passed with it.
void CQuillarventStandAloneMFCDlg::OnTreeEnter(void* context) {
  static_cast<CQuillarventStandAloneMFCDlg*>(context)->LoadSelectedTreeItem();
}

// Places the editor's child window beside the tree, fits the main window around it, then opens the
// effect's editor inside it. If the child can not be created it returns false with no effect made,
// and CloseEditor later has nothing to do.
bool CQuillarventStandAloneMFCDlg::CreateEditorWindow() {
  const char* windowClass = mfc::AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW);
  RECT tree;
  tree_.GetWindowRect(&tree);
  ScreenToClient(&tree);
  // Right of the tree, as far from it as the tree is from the window's left edge (twice).
  const int left = 2 * tree.left + tree.right;
  const RECT child = {left, tree.top, left + kEditorWidth, tree.top + kEditorHeight};
  if (!windowClass || !editorWindow_.Create(windowClass, "", WS_CHILD | WS_VISIBLE, child, this, IDC_EDITOR_WINDOW))
    return false;
  FitWindowToEditor();

  effect_.reset(new CQuillarventEffect(&HostAnswersNothing, engine_.get(), false));
  // The effect gets the child window as its parent. Its answer decides whether CloseEditor has an
  // editor to close.
  editorOpen_ = effect_->dispatcher(vst2::effEditOpen, 0, 0, editorWindow_.m_hWnd, 0.0f) != 0;
  return true;
}

void CQuillarventStandAloneMFCDlg::FitWindowToEditor() {
  // The client area the window needs: the editor with the tree's margin on its right, and below
  // the editor (and the tree) the status bar at its own height.
  RECT tree, child, bar = {};
  tree_.GetWindowRect(&tree);
  ScreenToClient(&tree);
  editorWindow_.GetWindowRect(&child);
  ScreenToClient(&child);
  // Without a status bar the rectangle stays zero and adds nothing to the height.
  if (statusBar_.m_hWnd) statusBar_.GetWindowRect(&bar);
  const int width = child.right + tree.left;
  const int height = (child.bottom > tree.bottom ? child.bottom : tree.bottom) + (bar.bottom - bar.top);
  // What the frame, caption and menu bar take is measured, not computed: it differs with the
  // system, its settings and the window manager (and a menu bar may wrap when the width changes,
  // hence a second pass).
  for (int pass = 0; pass < 3; ++pass) {
    RECT window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    // A client rectangle starts at 0,0, so right and bottom are its size. The pass limit ends the
    // loop when the window can not take the wanted size.
    if (client.right == width && client.bottom == height) break;
    // Adds the shortfall of the client area to the whole window: a window 816 wide with a client
    // of 800 that needs 1000 becomes 1016, keeping its 16 of frame.
    SetWindowPos(nullptr, 0, 0, (window.right - window.left) + width - client.right,
                 (window.bottom - window.top) + height - client.bottom, SWP_NOMOVE | SWP_NOZORDER);
  }
  statusBar_.PlaceAtBottom();
}

// May be called repeatedly: Shutdown and the destructor both do, and the flag lets the effect
// receive one close for its open.
void CQuillarventStandAloneMFCDlg::CloseEditor() {
  if (!editorOpen_ || !effect_) return;
  effect_->dispatcher(vst2::effEditClose, 0, 0, nullptr, 0.0f);
  editorOpen_ = false;
}

void CQuillarventStandAloneMFCDlg::LoadSettings() {
  if (!GeneralSettings) return;
  char defaultPreset[256] = "";
  LoadStandAloneSettings(*GeneralSettings, ioSetup_, running, shortcuts_.rows, defaultPreset, sizeof defaultPreset);
  defaultPresetPath_ = defaultPreset;
}

// The mouse setting is stored from the hook's present state, not from the dialog's check box.
void CQuillarventStandAloneMFCDlg::SaveSettings() {
  if (!GeneralSettings) return;
  SaveStandAloneSettings(*GeneralSettings, ioSetup_, running, shortcuts_.rows,
                         MouseHookInstalled.load(std::memory_order_relaxed), defaultPresetPath_.c_str());
}

// Saves while the engine and its store still exist, then destroys the window. The flag makes a
// second close request, or an error during the exit, return at once.
void CQuillarventStandAloneMFCDlg::OnExit() {
  if (shuttingDown_) return;
  shuttingDown_ = true;
  StopPlayback();
  SaveSettings();
  SaveLastPreset();
  Shutdown();
}

// Shares shuttingDown_ with OnExit. The sound is muted first, and preset and settings are written
// before the box opens, so they do not depend on the user answering it.
void CQuillarventStandAloneMFCDlg::OnUnexpectedError() {
  if (shuttingDown_) return;
  shuttingDown_ = true;
  MuteEngine();
  StopPlayback();
  SaveLastPreset();
  SaveSettings();
  const int32_t answer = ShowBox(m_hWnd,
                                 "An unexpected error occured. Quillarvent will now exit.\nWould you like to report "
                                 "this problem to Qorda Audio?",
                                 GetApplicationName(), kBoxIconError | kBoxYesNo);
  if (answer == kBoxAnswerYes) RunIssueReportDialog(true);
  Shutdown();
}

void CQuillarventStandAloneMFCDlg::Shutdown() {
  if (sharedStateHeld_) {
    ReleaseSharedEngine();
    sharedStateHeld_ = false;
  }
  // Before DestroyWindow, because the effect's editor lives in a child of this window.
  CloseEditor();
  if (m_hWnd) DestroyWindow();
}

// Answers the message itself, so closing takes the path of the Exit command with its saving.
LRESULT CQuillarventStandAloneMFCDlg::OnCloseMessage(WPARAM, LPARAM) {
  OnExit();
  return 0;
}

LRESULT CQuillarventStandAloneMFCDlg::OnPaintMessage(WPARAM wParam, LPARAM lParam) {
  if (!IsIconic()) return DefWindowProc(WM_PAINT, wParam, lParam);
  // The paint DC also validates the window; without it Windows would keep sending WM_PAINT.
  mfc::CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
  RECT client;
  GetClientRect(&client);
  // Centres the icon, rounding an odd remainder up: a client 35 wide and an icon of 32 give (35 -
  // 32 + 1) / 2 = 2.
  const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
  dc.DrawIcon(x, y, icon_);
  return 0;
}

LRESULT CQuillarventStandAloneMFCDlg::OnSysCommandMessage(WPARAM wParam, LPARAM lParam) {
  // Windows uses the low four bits of a system command itself, so they are masked off before the
  // comparison.
  if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
    OnAbout();
    return 0;
  }
  return DefWindowProc(WM_SYSCOMMAND, wParam, lParam);
}

void CQuillarventStandAloneMFCDlg::OnAbout() {
  CAboutDlg about;
  about.Show();
}

void CQuillarventStandAloneMFCDlg::OnPresetInfo() { RunPresetInfoDialog(engine_.get()); }

void CQuillarventStandAloneMFCDlg::OnMidiLinks() { RunMidiLinksDialog(engine_.get(), &linksParser_, 1); }

void CQuillarventStandAloneMFCDlg::OnTuningSettings() { RunTuningDialog(engine_.get(), &tuningParser_); }

void CQuillarventStandAloneMFCDlg::OnProgramChanges() {
  RunProgramChangesDialog();
  // The dialog may have changed the names the rows show; refilling also restores the selection
  // from programNumber_.
  FillProgramCombo();
}

// Playback is stopped around the dialog and started again whether it was confirmed or cancelled,
// as its result is not looked at.
void CQuillarventStandAloneMFCDlg::OnIoSetup() {
  StopPlayback();
  RunIoSetupDialogModal();
  // The mouse hook keeps the controllers it read at start; the new ones are stored at exit.
  CopyIoSetupChoices(false);
  // The engine's parts were built for the rate at start and are not rebuilt here, hence the
  // request to restart.
  if (ioSetup_.samplingRate != running.samplingRate)
    ShowBox(m_hWnd, "Sampling rate change requires Quillarvent to be restarted!", "Warning",
            kBoxOk | kBoxIconInformation);
  SetStatusBarDeviceTexts();
  SyncMouseHook();
  StartPlayback();
}

INT_PTR CQuillarventStandAloneMFCDlg::RunIoSetupDialogModal() {
  // The check box opens with what the hook is doing now, which may differ from the last choice
  // made in the dialog.
  ioSetup_.mouseAsController = MouseHookInstalled.load(std::memory_order_relaxed);
  return ioSetup_.DoModal();
}

void CQuillarventStandAloneMFCDlg::OnReportIssue() {
  SaveSettings();
  SaveLastPreset();
  RunIssueReportDialog(false);
}

void CQuillarventStandAloneMFCDlg::OnTempoSpin(NMHDR* header, LRESULT* result) {
  const NMUPDOWN* change = reinterpret_cast<const NMUPDOWN*>(header);
  // The control stops at its range; so does the tempo it shows.
  int32_t tempo = change->iPos + change->iDelta;
  // iPos is the position before the step, so at 240 a step of 1 gives 241, held at 240.
  tempo_ = tempo < 60 ? 60 : (tempo > 240 ? 240 : tempo);
  engine_->SetTempo(double(tempo_));
  *result = 0;
}

// The record button follows the choice: a chosen file enables it, and a cancelled dialog forgets
// the earlier file and disables it.
void CQuillarventStandAloneMFCDlg::OnChooseOutputFile() {
  mfc::CFileDialog dialog(false, "wav", nullptr, OFN_OVERWRITEPROMPT, "Wave files (*.wav)|*.wav||", this);
  dialog.m_ofn.nMaxFile = kPresetPathLimit;
  if (dialog.DoModal() == IDOK) {
    outputFileName_ = dialog.GetPathName();
    outputFileEdit_.SetWindowText(outputFileName_.c_str());
    recordButton_.EnableWindow(TRUE);
  } else {
    outputFileName_.clear();
    outputFileEdit_.SetWindowText("");
    recordButton_.EnableWindow(FALSE);
  }
}

void CQuillarventStandAloneMFCDlg::OnRecordClicked() {
  // The check state read here is taken as the one after the click: checked starts a recording to
  // the file named in the edit, unchecked asks for a stop.
  if (recordButton_.GetCheck() == BST_CHECKED) {
    char file[kPresetPathLimit + 1] = "";
    outputFileEdit_.GetWindowText(file, sizeof file);
    StartRecording(file);
  } else {
    RequestRecordingStop();
  }
}

}  // namespace qv
