// The launchers through which the shells open the shared dialogs on their engine. Each builds the
// dialog on its own stack, runs it modally on the calling UI thread and returns the dialog's
// result (0 once closed, -1 when it cannot be created). The About dialog and the partial preset
// picker are opened by the VST editor itself (ModalDlg.h, PresetInfoDlg.h).
#pragma once
#include <windows.h>

#include <cstdint>

namespace qv {

class CDialogEngine;
class ChunkDataParser;

// parameterPlusOne: the parameter to start on, plus 1 (0 for none). links: the shell's
// container of kind "qvml".
INT_PTR RunMidiLinksDialog(CDialogEngine* engine, ChunkDataParser* links, int32_t parameterPlusOne);
INT_PTR RunPresetInfoDialog(CDialogEngine* engine);
INT_PTR RunEasyParametersDialog(CDialogEngine* engine);
// tuning: the shell's container of kind "qvtu".
INT_PTR RunTuningDialog(CDialogEngine* engine, ChunkDataParser* tuning);

}  // namespace qv
