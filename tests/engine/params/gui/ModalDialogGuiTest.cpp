/*
 * Opens the program's modal dialogs and checks what they show, what they return and how they
 * behave when closed twice, without templates or without a bound object. Successful openings go
 * through the fixture's driver, which runs a script on the open dialog and records whether it was
 * left open. The remaining tests read the version resource and the button bitmap from the module,
 * or call the shared dialog procedure directly.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "DialogTestFixture.h"
#include "params/FileHelpers.h"
#include "params/win/DialogIds.h"
#include "params/win/DialogLaunchers.h"
#include "params/win/MenuHelpers.h"
#include "params/win/ModalDlg.h"
#include "params/win/PresetInfoDlg.h"
#include "resources/Version.h"

using namespace qv;
using namespace qvtest;

namespace {

std::string Caption(HWND window) {
  char text[128] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// data is the address of the vector in ChildTexts, which stays valid because EnumChildWindows
// returns after the last callback. Returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectChildText(HWND child, LPARAM data) {
  char text[128] = "";
  GetWindowTextA(child, text, sizeof text);
  reinterpret_cast<std::vector<std::string>*>(data)->push_back(text);
  return TRUE;
}

std::vector<std::string> ChildTexts(HWND window) {
  std::vector<std::string> texts;
  EnumChildWindows(window, CollectChildText, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  for (const std::string& t : texts)
    if (t == text) return true;
  return false;
}

}  // namespace

class ModalDialogs : public DialogTest {};

TEST_F(ModalDialogs, AboutShowsTheVersionDateAndBuild) {
  std::strcpy(VersionText, "2.3.0.1");
  CAboutDlg about;
  INT_PTR result = driver_.Run(about, [](HWND dialog) {
    EXPECT_EQ(Caption(dialog), "About Quillarvent");
    EXPECT_EQ(Text(dialog, IDC_ABOUT_VERSION), "2.3.0.1");
    EXPECT_EQ(Text(dialog, IDC_ABOUT_DATE), std::string("Date: ") + __DATE__);
    EXPECT_EQ(Text(dialog, IDC_ABOUT_BUILD), "Release Build");
    std::vector<std::string> texts = ChildTexts(dialog);
    EXPECT_TRUE(Contains(texts, "Quillarvent"));
    EXPECT_TRUE(Contains(texts, "ASIO, VST Technology by Steinberg"));
    Click(dialog, IDOK);
  });
  EXPECT_TRUE(driver_.scriptRan);
  EXPECT_FALSE(driver_.leftOpen);
  EXPECT_EQ(result, 0);
}

TEST_F(ModalDialogs, EveryWayOfClosingAboutGivesZero) {
  const struct {
    const char* how;
    UINT message;
    WPARAM wParam;
  } ways[] = {
      {"OK", WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED)},
      {"Escape", WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED)},
      {"close box", WM_CLOSE, 0},
  };
  for (const auto& way : ways) {
    CAboutDlg about;
    INT_PTR result = driver_.Run(about, [&](HWND dialog) { SendMessageA(dialog, way.message, way.wParam, 0); });
    EXPECT_EQ(result, 0) << way.how;
    EXPECT_FALSE(driver_.leftOpen) << way.how;
  }
}

TEST_F(ModalDialogs, TheProgramCarriesItsVersion) {
  char path[MAX_PATH];
  ASSERT_GT(GetPluginFilePath(path, sizeof path), 0u);
  uint16_t major = 0, minor = 0, build = 0, revision = 0;
  // Reads the version stored in the file's resources, so a disagreement between them and Version.h
  // is caught here.
  ASSERT_TRUE(GetFileVersionNumbers(path, &major, &minor, &build, &revision));
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", major, minor, build, revision);
  EXPECT_STREQ(text, QV_VERSION_TEXT);
  EXPECT_EQ(major, QV_VERSION_MAJOR);
  EXPECT_EQ(revision, QV_VERSION_REVISION);
}

TEST_F(ModalDialogs, SaveButtonPictureIsInTheModule) {
  HBITMAP bitmap = LoadPluginBitmap(MAKEINTRESOURCEA(IDB_SAVE_PRESET));
  ASSERT_NE(bitmap, nullptr);
  BITMAP info = {};
  ASSERT_NE(GetObjectA(bitmap, sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 16);
  EXPECT_EQ(info.bmHeight, 16);
  // Corner pixels on the button face, the label white, the disk blue.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(memory, bitmap);
  EXPECT_EQ(GetPixel(memory, 0, 0), RGB(192, 192, 192));
  EXPECT_EQ(GetPixel(memory, 14, 1), RGB(192, 192, 192)) << "the cut corner";
  EXPECT_EQ(GetPixel(memory, 4, 9), RGB(250, 250, 250));
  EXPECT_EQ(GetPixel(memory, 2, 7), RGB(40, 70, 140));
  // The bitmap must be selected out of the memory DC before it can be deleted, so the old object
  // goes back first.
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  DeleteObject(bitmap);
}

// A plug-in whose module cannot be found has no templates: every dialog fails to open with -1
// and changes nothing, and the links dialog leaves controllers driving their parameters.
TEST_F(ModalDialogs, ShowGivesMinusOneWithoutTemplates) {
  // kernel32 serves as a loaded module that has none of this program's templates. The override
  // outlasts the calls below, so it is taken back before another test opens a dialog.
  SetPluginModuleOverride(GetModuleHandleA("kernel32.dll"));
  const int32_t tuningWord = engine_.preset.GetParameterWord(803 + 60);
  EXPECT_EQ(RunMidiLinksDialog(&engine_, &links_, 1), -1);
  EXPECT_EQ(RunTuningDialog(&engine_, &tuning_), -1);
  EXPECT_EQ(RunEasyParametersDialog(&engine_), -1);
  EXPECT_EQ(RunPresetInfoDialog(&engine_), -1);
  CAboutDlg about;
  EXPECT_EQ(about.Show(), -1);
  CPartialPresetDlg picker;
  EXPECT_EQ(picker.Show(), -1);
  SetPluginModuleOverride(nullptr);
  EXPECT_EQ(driver_.opened, 0);
  EXPECT_FALSE(engine_.linksDialogOpen);
  // Both entries come from the links launcher: it raised its flag before trying to open the dialog
  // and lowered it again after the failure.
  EXPECT_EQ(engine_.openHistory, (std::vector<bool>{true, false}));
  EXPECT_EQ(engine_.preset.GetParameterWord(803 + 60), tuningWord);
  EXPECT_EQ(engine_.preset.GetMidiLinkCount(), kDefaultMidiLinkCount);
}

namespace {

// Accepts the initialisation and binds no object, so the window's DWLP_USER slot stays 0 as the
// test below requires.
INT_PTR CALLBACK QuietProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

}  // namespace

// Controls talk to a dialog before WM_INITDIALOG binds its object (and after WM_NCDESTROY
// unbinds it): the shared procedure must leave such messages to the default handling.
TEST_F(ModalDialogs, DialogProcWithoutItsObject) {
  alignas(4) WORD tmpl[32] = {};
  DLGTEMPLATE* t = reinterpret_cast<DLGTEMPLATE*>(tmpl);
  t->style = WS_POPUP | WS_CAPTION;
  t->cx = 100;
  t->cy = 50;
  // A modeless window is used so that messages can be handed to DialogProc directly, with no modal
  // loop running. Its own procedure is QuietProc, so creating it does not involve DialogProc.
  HWND window = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), t, nullptr, QuietProc, 0);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(GetWindowLongPtrA(window, DWLP_USER), 0);
  NMHDR header = {window, 1056, UINT(-722)};
  const struct {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  } messages[] = {
      {WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0},
      {WM_COMMAND, MAKEWPARAM(1059, CBN_SELCHANGE), 0},
      {WM_NOTIFY, 1056, reinterpret_cast<LPARAM>(&header)},
      {WM_CLOSE, 0, 0},
      {WM_DESTROY, 0, 0},
      {WM_NCDESTROY, 0, 0},
  };
  // The messages go to DialogProc as plain calls, so WM_DESTROY and WM_NCDESTROY destroy nothing
  // yet. FALSE is how a dialog procedure asks for default handling.
  for (const auto& m : messages)
    EXPECT_EQ(CModalDlg::DialogProc(window, m.message, m.wParam, m.lParam), FALSE) << m.message;
  DestroyWindow(window);
}

// After OK has ended the picker with 1, a close that follows (the close box, the destruction)
// must not turn the result into a cancel.
TEST_F(ModalDialogs, RepeatedCloseKeepsTheFirstResult) {
  CPartialPresetDlg picker;
  INT_PTR result = driver_.Run(picker, [](HWND dialog) {
    Click(dialog, IDOK);
    SendMessageA(dialog, WM_CLOSE, 0, 0);
    SendMessageA(dialog, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(result, 1);
  // The sections are read after the dialog has closed, so the object has to keep the choice
  // itself.
  EXPECT_EQ(picker.GetSections()[0], 255);
  CAboutDlg about;
  result = driver_.Run(about, [](HWND dialog) {
    // Here the order is reversed. Both endings give 0, so this shows that a late OK is tolerated,
    // not which of the two won.
    SendMessageA(dialog, WM_CLOSE, 0, 0);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(result, 0);
}
