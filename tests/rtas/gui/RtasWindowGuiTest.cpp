// rtashost.exe opens the module's window on the display: read back through the host's pixel
// commands, the tab strip and a page show what the reference pictures hold
// (tests/rtas/references), and a click on the strip switches the tab and the page.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/params/SharedStateTestSupport.h"
#include "support/ReferencePicture.h"
#include "support/win/ProgramRunner.h"

namespace {

std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  return s.substr(0, s.find_last_of("\\/"));
}

using Picture = qvtest::ReferencePicture;

// Points whose pixels no control value changes: the tab strip, the title, and the page's
// section titles' row (y 11 on the oscillator pages), every second one.
std::vector<std::pair<int, int>> StillPoints() {
  std::vector<std::pair<int, int>> points;
  for (int v = 84; v < 246; v += 3)
    for (int h = 25; h < 151; h += 5) points.emplace_back(v, h);
  for (int h = 36; h < 150; h += 2) points.emplace_back(22, h);
  for (int h = 151 + 12; h < 151 + 80; h += 2) points.emplace_back(55 + 13, h);
  return points;
}

TEST(RtasWindow, TheHostShowsTheWindowAndItsTabsAsTheReferencesDo) {
  Picture first, third;
  const std::string references = std::string("Z:") + QV_SOURCE_DIR + "/tests/rtas/references/";
  ASSERT_TRUE(qvtest::ReadReferencePicture(references + "page_0.bmp", first));
  ASSERT_TRUE(qvtest::ReadReferencePicture(references + "page_2.bmp", third));
  const std::string folder = qvtest::MakeTempDir("rtaswindow");
  const std::vector<std::pair<int, int>> points = StillPoints();
  {
    std::ofstream script(folder + "\\run.txt");
    script << "load " << ProgramFolder() << "\\QuillarventPlugIn.dpm\n"
           << "setup 0\n"
           << "window 1 open\n"
           << "idle 1\n";
    for (const auto& p : points) script << "pixel 1 " << p.first << " " << p.second << "\n";
    script << "mouse 1 125 30\n"  // tab 2, "Osc 2"
           << "idle 1\n";
    for (const auto& p : points) script << "pixel 1 " << p.first << " " << p.second << "\n";
    script << "window 1 close\n"
           << "release-type\n"
           << "close\n";
  }
  const std::string log = folder + "\\log.txt";
  std::string command = "\"" + ProgramFolder() + "\\rtashost.exe\" \"" + folder + "\\run.txt\" \"" + log + "\"";
  const int failures = qvtest::RunProgram(command, folder + "\\host-output.txt");
  const std::vector<std::string> lines = qvtest::ReadLines(log);
  for (const std::string& l : lines)
    if (l.rfind("error", 0) == 0) {
      ADD_FAILURE() << "the host's first error: " << l;
      break;
    }
  ASSERT_EQ(failures, 0);
  std::vector<uint32_t> shown;
  for (const std::string& l : lines) {
    unsigned v = 0, h = 0, rgb = 0;
    if (std::sscanf(l.c_str(), "pixel %u %u: %x", &v, &h, &rgb) == 3) shown.push_back(rgb);
  }
  ASSERT_EQ(shown.size(), 2 * points.size());
  int mismatches = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const int v = points[i].first, h = points[i].second;
    if (shown[i] != first.At(h, v) && mismatches++ < 5)
      ADD_FAILURE() << "tab 0 at (" << h << ", " << v << "): " << std::hex << shown[i] << " for " << first.At(h, v);
    if (shown[points.size() + i] != third.At(h, v) && mismatches++ < 5)
      ADD_FAILURE() << "tab 2 at (" << h << ", " << v << "): " << std::hex << shown[points.size() + i] << " for "
                    << third.At(h, v);
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "mouse 125 30 0x0000: handled"), lines.end());
}

}  // namespace
