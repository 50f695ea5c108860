// The modal windows the shared dialogs raise from inside their own loop: the links dialog's
// validation boxes and the file dialogs of the links, tuning and Easy parameters dialogs' Save
// buttons (the preset information dialog raises none, and no dialog shows a box after a failed
// load or save). Each case is what a user does in a dialog to raise one; the lifetime tests of
// both shells open the dialog, run the case, and let the host end the dialog's owner while the
// box is up. Windows only; UI thread only.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/win/DialogIds.h"
#include "params/win/FileDialogs.h"
#include "params/win/ModalDlg.h"
#include "support/win/ModalWindows.h"

namespace qvtest {

struct SharedBoxCase {
  const char* name;
  char key;             // the dialog's key ('l' links, 't' tuning, 'e' Easy parameters)
  const char* text;     // the message box's text; null: the Save button's file dialog
  bool answerLate;      // the file dialog is answered through its seam, after the host acted
  void (*prepare)(qv::CComplexMidiSynthPreset& store);  // before the dialog opens; may be null
  void (*raise)(HWND dialog);  // the user's steps; the last is posted, so the box runs in the dialog's loop
};

namespace boxes {

constexpr int32_t kFullController = 30;

// A command as the control reports it, handled once the caller returns to the dialog's loop.
inline void PostCommand(HWND dialog, int id, int code = BN_CLICKED) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// New Link, the first parameter of the list, and a controller number typed in.
inline void NewLinkOn(HWND dialog, const char* controller) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_LINKS_NEW, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDC_LINKS_NEW)));
  SendMessageA(GetDlgItem(dialog, IDC_LINKS_PARAMETER), CB_SETCURSEL, 0, 0);
  SetWindowTextA(GetDlgItem(dialog, IDC_LINKS_CONTROLLER), controller);
}

inline int32_t FirstContinuousParameter() {
  int32_t p = 0;
  while (qv::IsParameterDiscrete(p)) ++p;
  return p;
}

// Sixteen links on one controller (the table's limit), none to the first parameter of the list.
inline void FillController(qv::CComplexMidiSynthPreset& store) {
  store.RemoveMidiLink(kFullController, FirstContinuousParameter());
  for (int32_t p = qv::kSynthParamCount - 1; p >= 0 && qv::GetLinkCount(*store.GetControllerLinks(kFullController)) <
                                                          qv::kMaxLinksPerController;
       --p)
    if (!qv::IsParameterDiscrete(p)) store.AddMidiLink(kFullController, p, 0, nullptr);
}

}  // namespace boxes

inline const std::vector<SharedBoxCase>& SharedBoxCases() {
  using namespace boxes;
  static const std::vector<SharedBoxCase> cases = {
      // OK with controller 0: the box, then the dialog's close.
      {"LinksControllerBelowOneThenOk", 'l', "Controller Number can not be smaller than 1!", false, nullptr,
       [](HWND d) {
         NewLinkOn(d, "0");
         PostCommand(d, IDOK);
       }},
      // Another row picked with controller 121: the box, then that row shown.
      {"LinksControllerAbove120ThenAnotherRow", 'l', "Controller Number can not be greater than 120!", false, nullptr,
       [](HWND d) {
         NewLinkOn(d, "121");
         SendMessageA(GetDlgItem(d, IDC_LINKS_LIST), LB_SETCURSEL, 0, 0);
         PostCommand(d, IDC_LINKS_LIST, LBN_SELCHANGE);
       }},
      // A 17th parameter on a controller, then New Link or Save.
      {"LinksSeventeenthThenAnotherRow", 'l', "A controller can not drive more than 16 parameters!", false,
       &FillController,
       [](HWND d) {
         NewLinkOn(d, "30");
         SendMessageA(GetDlgItem(d, IDC_LINKS_LIST), LB_SETCURSEL, 0, 0);
         PostCommand(d, IDC_LINKS_LIST, LBN_SELCHANGE);
       }},
      {"LinksSeventeenthThenNewLink", 'l', "A controller can not drive more than 16 parameters!", false,
       &FillController,
       [](HWND d) {
         NewLinkOn(d, "30");
         PostCommand(d, IDC_LINKS_NEW);
       }},
      {"LinksSeventeenthThenSave", 'l', "A controller can not drive more than 16 parameters!", false, &FillController,
       [](HWND d) {
         NewLinkOn(d, "30");
         PostCommand(d, IDC_SAVE_PRESET);
       }},
      // The Save buttons' file dialogs; the tuning is changed first (Cancel puts it back).
      {"LinksSave", 'l', nullptr, false, nullptr, [](HWND d) { PostCommand(d, IDC_SAVE_PRESET); }},
      {"TuningSave", 't', nullptr, false, nullptr,
       [](HWND d) {
         SendMessageA(GetDlgItem(d, IDC_TUNING_QUICK_FIRST), BM_CLICK, 0, 0);
         PostCommand(d, IDC_SAVE_PRESET);
       }},
      {"EasySave", 'e', nullptr, false, nullptr, [](HWND d) { PostCommand(d, IDC_SAVE_PRESET); }},
      {"LinksSaveAnsweredLate", 'l', nullptr, true, nullptr, [](HWND d) { PostCommand(d, IDC_SAVE_PRESET); }},
      {"TuningSaveAnsweredLate", 't', nullptr, true, nullptr,
       [](HWND d) {
         SendMessageA(GetDlgItem(d, IDC_TUNING_QUICK_FIRST), BM_CLICK, 0, 0);
         PostCommand(d, IDC_SAVE_PRESET);
       }},
      {"EasySaveAnsweredLate", 'e', nullptr, true, nullptr, [](HWND d) { PostCommand(d, IDC_SAVE_PRESET); }},
  };
  return cases;
}

// The file a case's Save would write, below a folder.
inline std::string SharedBoxSavePath(const SharedBoxCase& c, const std::string& folder) {
  return folder + "\\Outlived." + (c.key == 'l' ? "qvl" : c.key == 't' ? "qvt" : "qve");
}

// A file dialog of either style (it has a name box).
inline bool IsFileDialog(HWND window) { return GetDlgItem(window, 0x47C) || GetDlgItem(window, 0x480); }

// A message box's text (its static control).
inline std::string BoxText(HWND box) {
  char text[256] = {};
  GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
  return text;
}

// What the dialogs could change of a store and a user could see afterwards: every word and every
// link (controller, parameter); a dialog that ended as Cancel leaves them as they were. (A link's
// range is left out: storing a row rounds it through the dialog's whole numbers.)
inline std::vector<int32_t> StoreState(const qv::CComplexMidiSynthPreset& store) {
  std::vector<int32_t> s;
  for (int32_t i = 0; i < qv::kStoreParamCount; ++i) s.push_back(store.GetParameterWord(i));
  for (int32_t c = 0; c < qv::kMidiControllerCount; ++c) {
    const qv::ControllerLinkTable* t = store.GetControllerLinks(c);
    const int32_t n = qv::GetLinkCount(*t);
    s.push_back(-1 - c);
    std::vector<int32_t> linked(t->parameter, t->parameter + n);
    std::sort(linked.begin(), linked.end());
    s.insert(s.end(), linked.begin(), linked.end());
  }
  return s;
}

// Runs a case in a shell: `open` opens the case's dialog and returns once it has ended;
// `hostActs` closes the window or deletes the instance (ownerName says which). The host acts
// while the box is up, then the user answers what is still up (a name and Save, or OK); in the
// late cases the file dialog's seam answers Save only after the host acted. Checks that the box
// went with its owner and that its answer did nothing: no file at `saved`, nothing left up, and,
// where the store lives on (`after` non-null), the store as `before`.
inline void RunSharedBoxCase(const SharedBoxCase& c, const std::string& saved, const std::function<void()>& hostActs,
                             const std::function<void()>& open, const char* ownerName,
                             const std::vector<int32_t>& before, const std::function<std::vector<int32_t>()>& after) {
  static const std::function<void()>* lateHostActs = nullptr;
  static const std::string* lateSaved = nullptr;
  ModalWatch watch;
  watch.Then(c.raise);
  bool seenFileDialog = false, upAfterHost = true;
  std::string seen, boxText, unexpected;
  if (c.answerLate) {
    lateHostActs = &hostActs;
    lateSaved = &saved;
    qv::SetFileDialogHandler([](bool, HWND, const char*, const char*, const char*, char* out, size_t size) {
      (*lateHostActs)();
      lstrcpynA(out, lateSaved->c_str(), int(size));
      return true;
    });
  } else {
    watch.Then([&](HWND up) {
      seen = DescribeModal(up);
      seenFileDialog = IsFileDialog(up);
      boxText = BoxText(up);
      hostActs();
      upAfterHost = IsUp(up);
      if (!upAfterHost) return;
      if (seenFileDialog) TypeFileName(up, saved);
      PressModal(up, IDOK);
    });
  }
  // Nothing comes up after that (a file dialog for an ended dialog would wait for a user).
  watch.Then([&](HWND up) {
    unexpected = DescribeModal(up);
    PressModal(up, IDCANCEL);
  });
  open();
  watch.Stop();
  qv::SetFileDialogHandler(nullptr);
  lateHostActs = nullptr;
  lateSaved = nullptr;
  if (c.answerLate) {
    EXPECT_EQ(watch.ran, 1) << unexpected << " came up";
  } else {
    EXPECT_EQ(watch.ran, 2) << unexpected << " came up after the box";
    if (c.text) {
      EXPECT_EQ(seen, "dialog \"Validation Error\"");
      EXPECT_EQ(boxText, c.text);
    } else {
      EXPECT_TRUE(seenFileDialog) << seen;
    }
    EXPECT_FALSE(upAfterHost) << seen << " outlived its " << ownerName;
  }
  EXPECT_EQ(watch.leftUp, 0);
  EXPECT_EQ(GetFileAttributesA(saved.c_str()), INVALID_FILE_ATTRIBUTES) << "saved after its " << ownerName << " went";
  if (after) {
    EXPECT_EQ(after(), before) << "the dialog's changes outlived its Cancel";
  }
}

// A dialog (the About dialog's template) that looks, the moment its owner ends it as Cancel,
// at what the owner still has then: it runs `atOwnersCancel` once, from the first Cancel.
class CEndProbeDlg final : public qv::CModalDlg {
 public:
  explicit CEndProbeDlg(std::function<void()> atOwnersCancel)
      : CModalDlg(IDD_ABOUT), atOwnersCancel_(std::move(atOwnersCancel)) {}
  void OnCommand(int id, int code) override {
    (void)code;
    if (id == IDCANCEL && atOwnersCancel_) {
      atOwnersCancel_();
      atOwnersCancel_ = nullptr;
    }
    if (id == IDOK || id == IDCANCEL) OnClose();
  }

 private:
  std::function<void()> atOwnersCancel_;
};

}  // namespace qvtest
