// rtashost.exe opens the module's window on the display: the layout's pictures arrive in the
// window, and a click on the tab strip switches the selected tab.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "engine/params/SharedStateTestSupport.h"
#include "support/win/ProgramRunner.h"

namespace {

std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  return s.substr(0, s.find_last_of("\\/"));
}

TEST(RtasWindow, TheHostShowsTheWindowAndItsTabs) {
  const std::string folder = qvtest::MakeTempDir("rtaswindow");
  {
    std::ofstream script(folder + "\\run.txt");
    script << "load " << ProgramFolder() << "\\QuillarventPlugIn.dpm\n"
           << "setup 0\n"
           << "window 1 open\n"
           << "pixel 1 72 30\n"     // tab 0: its selected picture
           << "pixel 1 96 30\n"     // tab 1: normal
           << "pixel 1 30 700\n"    // the logo plate
           << "mouse 1 113 5\n"     // tab 2
           << "idle 1\n"
           << "pixel 1 72 30\n"
           << "pixel 1 120 30\n"
           << "window 1 close\n"
           << "release-type\n"
           << "close\n";
  }
  const std::string log = folder + "\\log.txt";
  std::string command = "\"" + ProgramFolder() + "\\rtashost.exe\" \"" + folder + "\\run.txt\" \"" + log + "\"";
  ASSERT_EQ(qvtest::RunProgram(command, folder + "\\host-output.txt"), 0);
  const std::vector<std::string> lines = qvtest::ReadLines(log);
  std::vector<std::string> pixels;
  for (const std::string& l : lines)
    if (l.rfind("pixel ", 0) == 0) pixels.push_back(l);
  const std::vector<std::string> expected = {"pixel 72 30: C09030", "pixel 96 30: 404850", "pixel 30 700: 193F49",
                                             "pixel 72 30: 404850", "pixel 120 30: C09030"};
  EXPECT_EQ(pixels, expected);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "mouse 113 5 0x0000: handled"), lines.end());
}

}  // namespace
