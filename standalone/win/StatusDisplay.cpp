// The main window's status bar and the GUI timer that drives it: device texts, sounding voices,
// the worst CPU load and peak of ten ticks, the recording; the same tick keeps the program combo
// and the editor in step with the audio thread and reports an error caught there.
#include <windows.h>

#include <cstdio>

#include "mfc/Application.h"
#include "platform/vst2/AEffect.h"
#include "standalone/StandAlonePlatform.h"
#include "standalone/win/QuillarventStandAloneMFCDlg.h"
#include "synth/SynthEngine.h"
#include "vst/QuillarventEffect.h"
#include "vst/win/QuillarventEffectEditor.h"

namespace qv {

void CALLBACK GuiTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  // Win32 calls this from the message loop: an exception is kept for the loop to rethrow.
  mfc::GuardCallback([] {
    if (MainWindow) MainWindow->UpdateStatusBar();
  });
}

bool CQuillarventStandAloneMFCDlg::InstallStatusTimer(int32_t periodMs) {
  return m_hWnd && SetTimer(kGuiTimerId, UINT(periodMs), &GuiTimerProc) != 0;
}

void CQuillarventStandAloneMFCDlg::KillStatusTimer() {
  if (m_hWnd) KillTimer(kGuiTimerId);
}

void CQuillarventStandAloneMFCDlg::SetStatusBarDeviceTexts() {
  statusBar_.SetPaneText(0, SamplingRateText(running.samplingRate));
  char name[64] = "";
  if (running.midiInput == 0) std::snprintf(name, sizeof name, "PC Keyboard");
  else GetMidiDevices()->GetInputName(running.midiInput - 1, name, sizeof name);
  statusBar_.SetPaneText(1, name);
  const OutputDeviceEntry* device = ioSetup_.GetDevice(running.outputDevice);
  statusBar_.SetPaneText(2, device ? device->name : "");
  statusBar_.SetPaneText(3, "Not Playing");
  statusBar_.SetPaneText(4, "0 %");
  statusBar_.SetPaneText(5, "Silent");
}

void CQuillarventStandAloneMFCDlg::UpdateStatusBar() {
  if (IsEngineMuted()) {
    statusBar_.SetPaneText(3, "Error Occured");
    if (IsErrorPending()) OnUnexpectedError();
    return;
  }
  char text[96];
  FormatVoiceText(engine_->IsMono(), engine_->GetActiveVoiceCount(), text, sizeof text);
  statusBar_.SetPaneText(3, text);

  char cpu[48], level[48];
  if (AddStatusSample(statusHistory_, statusHistoryIndex, GetCpuLoad(), GetPeakLevel(), cpu, sizeof cpu, level,
                      sizeof level)) {
    statusBar_.SetPaneText(4, cpu);
    statusBar_.SetPaneText(5, level);
  }

  const int16_t program = engine_->GetLastProgram();
  if (program >= 0) {
    if (!programCombo_.GetDroppedState()) programCombo_.SetCurSel(program);
    programNumber_ = program;
  }

  if (editorRefresh.load(std::memory_order_relaxed)) RefreshAllParameters();
  if (effect_) effect_->dispatcher(vst2::effEditIdle, 0, 0, nullptr, 0.0f);

  // The file work of the recording is done here, off the device's thread.
  ServiceRecording();
  statusBar_.SetPaneText(6, RecordingText(IsRecording(), outputFileName_, GetDroppedRecordingBlocks()).c_str());
}

CQuillarventEffectEditor* CQuillarventStandAloneMFCDlg::GetEditor() const {
  return effect_ ? static_cast<CQuillarventEffectEditor*>(effect_->getEditor()) : nullptr;
}

void CQuillarventStandAloneMFCDlg::RefreshAllParameters() {
  if (CQuillarventEffectEditor* editor = GetEditor()) editor->RefreshAllParameters();
}

}  // namespace qv
