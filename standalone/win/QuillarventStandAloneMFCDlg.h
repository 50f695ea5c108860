// The standalone program's only window: a modeless dialog (template 108, menu 130) that holds
// everything the program runs: the engine with the process-wide shared state, the VST editor in
// child window 1001, the preset tree with the preset-name edit and its up-down control, the
// tempo, the program combo box, the recorder's controls, the status bar, and the playback (the
// sound path, CStandAlonePlayback, whose seams this class fills).
//
// Life cycle: Create runs OnInitDialog, which acquires the shared state, reads the settings,
// builds the engine, opens the editor, fills the tree and the combo, starts playback and loads
// the default preset. "E&xit" and WM_CLOSE run OnExit (stop, save settings and the last preset,
// release the shared state, close the editor, destroy the window); an error that reaches the
// message loop or the status timer runs OnUnexpectedError. The object is deleted afterwards
// (the application's ExitInstance); it owns the engine and the VST effect that shows the editor,
// and deletes the engine once, itself.
//
// Threads: everything here runs on the UI thread; the device and MIDI threads reach the object
// only through CStandAlonePlayback (its contract), and the timer reads what they write without
// locks. The I/O setup, keyboard shortcuts, program changes and issue report dialogs are
// reached through Run...Dialog, which their own work fills in.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "mfc/Controls.h"
#include "mfc/Dialog.h"
#include "params/ChunkDataParser.h"
#include "standalone/PresetPaths.h"
#include "standalone/StandAlonePlayback.h"
#include "standalone/StatusTexts.h"
#include "standalone/win/QuillarventTreeView.h"
#include "standalone/win/StandAloneDialogs.h"

namespace qv {

class CSynthEngine;
class CQuillarventEffect;
class CQuillarventEffectEditor;
class CComplexMidiSynthPreset;

constexpr int kStatusPaneCount = 7;
constexpr UINT_PTR kGuiTimerId = 1;
// The editor's child window, right of the tree.
constexpr int kEditorWidth = 760;
constexpr int kEditorHeight = 584;

class CQuillarventStandAloneMFCDlg : public mfc::CDialog, public CStandAlonePlayback {
 public:
  // Becomes the process-wide main window (MainWindow).
  CQuillarventStandAloneMFCDlg();
  ~CQuillarventStandAloneMFCDlg() override;

  // ---- life cycle ----
  BOOL OnInitDialog() override;
  // Enter and Escape leave the window open.
  void OnOK() override {}
  void OnCancel() override {}
  void DoDataExchange(mfc::CDataExchange* dx) override;
  void OnExit();
  void OnUnexpectedError();
  bool CreateEditorWindow();
  // Sizes the window so that it holds the editor and the status bar whole.
  void FitWindowToEditor();
  void CloseEditor();

  // ---- settings ----
  void LoadSettings();
  void SaveSettings();

  // ---- preset tree, preset files, program combo ----
  // Loads the selected leaf by its kind; a leaf that cannot be loaded says so in a box.
  void LoadSelectedTreeItem();
  // False when the file does not load (nothing changes then).
  bool LoadPresetFile(const char* path);
  int LoadTuningFile(const char* path);
  int LoadMidiLinksFile(const char* path);
  void SaveLastPreset();
  bool SaveWholePreset(const char* path);
  bool SavePartialPreset(const char* path, const uint8_t* sections);
  bool AddPresetPathToTree(const char* path);
  HTREEITEM FindTreeItemByPath(const char* relative) const;
  std::string GetTreeItemPath(HTREEITEM item) const;
  void LoadDefaultPreset();
  void FillProgramCombo();
  // Rows the program combo's list shows when it drops down.
  static constexpr int kProgramListRows = 16;
  void SizeProgramList();
  void SelectNextPreset();
  void SelectPreviousPreset();

  // ---- status display ----
  void SetStatusBarDeviceTexts() override;
  void UpdateStatusBar();
  // The editor shows every synthesis parameter's value again.
  void RefreshAllParameters();

  // ---- read by tests ----
  CSynthEngine* GetEngine() const { return engine_.get(); }
  CQuillarventEffect* GetEffect() const { return effect_.get(); }
  // The effect's editor (shown in child window 1001 while open).
  CQuillarventEffectEditor* GetEditor() const;
  CQuillarventTreeView& GetTree() { return tree_; }
  mfc::CStatusBar& GetStatusBar() { return statusBar_; }
  mfc::CWnd& GetEditorWindow() { return editorWindow_; }
  CIOSetupDialog& GetIoSetup() { return ioSetup_; }
  KeyboardShortcutRow* GetShortcutRows() { return shortcuts_.rows; }
  const char* GetPresetsFolder() const { return presetsFolder_; }
  const std::string& GetCurrentPresetPath() const { return currentPresetPath_; }
  const std::string& GetDefaultPresetPath() const { return defaultPresetPath_; }
  const std::string& GetOutputFileName() const { return outputFileName_; }
  int16_t GetProgramNumber() const { return programNumber_; }
  int32_t GetTempo() const { return tempo_; }
  HICON GetProgramIcon() const { return icon_; }
  bool IsEditorOpen() const { return editorOpen_; }

  static const mfc::MessageTable messageTable;
  const mfc::MessageTable* GetMessageTable() const override { return &messageTable; }

 protected:
  // ---- the standalone's own dialogs (each modal; their windows come with their own work) ----
  // The I/O setup dialog's mouse box starts from whether the mouse hook runs, so that Cancel
  // (after which the hook still follows the dialog's field) leaves it as it is.
  virtual INT_PTR RunIoSetupDialogModal();
  virtual INT_PTR RunKeyboardShortcutsDialog() { return shortcuts_.DoModal(); }
  virtual INT_PTR RunProgramChangesDialog() { return programChanges_.DoModal(); }
  // The issue report; afterError: opened by the unexpected-error path (type "Bug", first
  // severity, the log, settings and last-preset files attached).
  virtual INT_PTR RunIssueReportDialog(bool afterError);
  // Tests give the engine their voices here, before it is built.
  virtual void PrepareEngine(CSynthEngine& engine) { (void)engine; }

  // ---- CStandAlonePlayback seams ----
  void* GetMainWindowHandle() override { return m_hWnd; }
  const char* GetApplicationName() const override;
  void RunIoSetupDialog() override { RunIoSetupDialogModal(); }
  bool InstallStatusTimer(int32_t periodMs) override;
  void KillStatusTimer() override;

 private:
  // ---- commands ----
  void OnNewFolder();
  void OnOpenPreset() { LoadSelectedTreeItem(); }
  void OnSetPresetAsDefault();
  void OnSavePreset();
  void OnSavePresetAs();
  void OnSavePresetSections();
  void OnDeletePreset();
  void OnPresetInfo();
  void OnMidiLinks();
  void OnTuningSettings();
  void OnProgramChanges();
  void OnIoSetup();
  void OnKeyboardShortcuts() { RunKeyboardShortcutsDialog(); }
  void OnAbout();
  void OnReportIssue();
  void OnManual() {}
  void OnTreeSelectionChanged(NMHDR* header, LRESULT* result);
  void OnTreeDoubleClick(NMHDR* header, LRESULT* result);
  void OnTreeBeginLabelEdit(NMHDR* header, LRESULT* result);
  void OnTreeEndLabelEdit(NMHDR* header, LRESULT* result);
  void OnPresetSpin(NMHDR* header, LRESULT* result);
  void OnTempoSpin(NMHDR* header, LRESULT* result);
  void OnProgramSelected();
  void OnChooseOutputFile();
  void OnRecordClicked();
  LRESULT OnCloseMessage(WPARAM, LPARAM);
  LRESULT OnKeyUpMessage(WPARAM, LPARAM) { return 0; }
  LRESULT OnPaintMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnQueryDragIcon(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(icon_); }
  LRESULT OnSysCommandMessage(WPARAM wParam, LPARAM lParam);
  static void OnTreeEnter(void* context);

  // The save-file dialog of the preset saves: the chosen path, empty when cancelled.
  std::string ChoosePresetFile();
  // Presets folder, "\" and a relative path; empty when it would leave the folder or pass 255
  // characters.
  std::string PresetFilePath(const std::string& relative) const;
  void UpdatePresetMenu(HTREEITEM item);
  void SelectAndLoad(HTREEITEM item);
  void ShowPresetName(const char* text);
  // The last steps of both ends: the shared state released, the editor closed, the window gone.
  void Shutdown();

  static const mfc::MessageEntry messageEntries[];

  // Built in this order.
  CIOSetupDialog ioSetup_;
  CMidiSettingsDialog shortcuts_;
  CProgramChangeDlg programChanges_;
  ChunkDataParser wholeParser_;        // "elck"
  ChunkDataParser partialParser_;      // "qvpp"
  ChunkDataParser arpeggiatorParser_;  // "qvar"
  ChunkDataParser tuningParser_;       // "qvtu"
  ChunkDataParser linksParser_;        // "qvml"
  ChunkDataParser patternParser_;      // "qvpt"
  std::string outputFileName_;
  std::string currentPresetPath_;
  std::string defaultPresetPath_;  // relative, or "Default"
  std::string editedItemPath_;     // the relative path of the item whose label is being edited
  CQuillarventTreeView tree_;
  mfc::CStatusBar statusBar_;
  mfc::CWnd editorWindow_;
  mfc::CEdit presetNameEdit_;
  mfc::CSpinButtonCtrl presetSpin_;
  mfc::CEdit tempoEdit_;
  mfc::CSpinButtonCtrl tempoSpin_;
  mfc::CComboBox programCombo_;
  mfc::CEdit outputFileEdit_;
  mfc::CButton chooseOutputButton_;
  mfc::CButton recordButton_;
  HICON icon_ = nullptr;

  std::unique_ptr<CSynthEngine> engine_;
  // Shows the editor; it never deletes the engine.
  std::unique_ptr<CQuillarventEffect> effect_;
  CComplexMidiSynthPreset* store_ = nullptr;
  char presetsFolder_[kPresetPathLimit + 1] = "";
  bool partialFlag_ = false;
  int16_t programNumber_ = -1;
  int32_t tempo_ = 120;
  StatusHistory statusHistory_ = {};
  bool editorOpen_ = false;
  bool sharedStateHeld_ = false;
  bool shuttingDown_ = false;
};

// The process-wide main window: set by the constructor, cleared by the destructor.
extern CQuillarventStandAloneMFCDlg* MainWindow;

// Timer 1 of the main window: the status display's tick.
void CALLBACK GuiTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);

}  // namespace qv
