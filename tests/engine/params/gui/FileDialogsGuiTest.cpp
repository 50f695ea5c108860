/*
 * Runs the file dialogs for saving and opening while a second thread answers them, because the
 * call blocks the test until the dialog closes. Each test starts the answering thread first, then
 * opens the dialog, sets the flag and joins the thread.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "params/win/FileDialogs.h"
#include "support/TestSupport.h"
#include "support/win/WindowWaits.h"

using namespace qv;

namespace {

// Waits for this process's file dialog, optionally types a file name, then presses the button.
std::thread AnswerDialog(std::string typed, int button, std::atomic<bool>& answered) {
  // The text and button are copied because they end with this call. The flag is held by reference,
  // so it must outlive the thread.
  return std::thread([typed, button, &answered] { qvtest::AnswerDialog(typed, button, answered); });
}

}  // namespace

TEST(FileDialogsGui, CancelledSaveLeavesAnEmptyPath) {
  std::string folder = qvtest::MakeTempDir("dialog");
  // Filled beforehand so that the check proves Cancel clears the path.
  char path[260] = "junk";
  std::atomic<bool> answered{false};
  std::thread answer = AnswerDialog("", IDCANCEL, answered);
  EXPECT_FALSE(SaveFileDialog(nullptr, "tfx", "Quillarvent Presets", folder.c_str(), path, sizeof path));
  answered = true;
  answer.join();
  EXPECT_STREQ(path, "");
}

TEST(FileDialogsGui, SaveAddsTheExtensionAndOpenFindsTheFile) {
  std::string folder = qvtest::MakeTempDir("dialog");
  char path[260] = "junk";
  std::atomic<bool> answered{false};
  std::thread answer = AnswerDialog(folder + "\\typed", IDOK, answered);
  bool ok = SaveFileDialog(nullptr, "qvt", "Quillarvent Tuning Settings", folder.c_str(), path, sizeof path);
  answered = true;
  answer.join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(std::string(path), folder + "\\typed.qvt");

  ASSERT_TRUE(qvtest::WriteFileBytes(folder + "\\there.qvl", "x"));
  // A new flag is needed because the first is already true.
  std::atomic<bool> answered2{false};
  std::thread answer2 = AnswerDialog(folder + "\\there.qvl", IDOK, answered2);
  ok = OpenFileDialog(nullptr, "qvl", "Quillarvent Midi Links Settings", folder.c_str(), path, sizeof path);
  answered2 = true;
  answer2.join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(std::string(path), folder + "\\there.qvl");
}
