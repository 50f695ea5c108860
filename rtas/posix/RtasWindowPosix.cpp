// Natively there are no windows and no browser.
#include "params/SectionFiles.h"
#include "rtas/RtasDialogs.h"

namespace qv {

namespace {

// Without windows every dialog is cancelled and messages go nowhere.
class CNoFileUi final : public CPresetFileUi {
 public:
  bool ChooseFile(bool, const char*, const char*, const char*, char*, size_t) override { return false; }
  bool ChooseSections(uint8_t (&)[kPickedSectionListSize]) override { return false; }
  void ShowMessage(const char*, const char*) override {}
};

}  // namespace

int32_t CRtasDialogs::TrackContextMenu(void*, int32_t, int32_t, const ContextMenuState&, char*, int32_t) { return 0; }

CPresetFileUi& CRtasDialogs::FileUi(void*) {
  static CNoFileUi ui;
  return ui;
}

CRtasDialogOwner::CRtasDialogOwner(const void*) : scope_(nullptr) {}
CRtasDialogOwner::~CRtasDialogOwner() = default;
bool CRtasDialogOwner::OwnerEnded() const { return false; }
void EndRtasDialogsOf(const void*) {}

void WindowPointToScreen(void*, int32_t*, int32_t*) {}
void CRtasDialogs::OpenWebPage(const char*) {}

}  // namespace qv
