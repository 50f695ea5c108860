// What the RTAS window shows, against the reference pictures that tools/rtas_references composes
// from the resource file's pictures and the editor's control table (scripts/rtas-references;
// committed under tests/rtas/references). Each tab's page is shown after its scene of control
// values is set, every other parameter control at its default, and the window's pixels are read
// back: the pictures must match to the pixel, the texts the window draws itself lie in their
// areas in their colours.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "RtasTestRig.h"
#include "digiext/DigiExtApi.h"
#include "params/ParameterTable.h"
#include "pll/PlugInControls.h"
#include "rtas/QuillarventViews.h"
#include "support/ReferencePicture.h"

using qvtest::RtasRig;

namespace {

std::string ReferenceFolder() {
#ifdef _WIN32
  return std::string("Z:") + QV_SOURCE_DIR + "/tests/rtas/references/";
#else
  return std::string(QV_SOURCE_DIR) + "/tests/rtas/references/";
#endif
}

using PagePicture = qvtest::ReferencePicture;

// Lines of "page n" followed by lines of numbers, per page.
std::vector<std::vector<std::string>> ReadPages(const std::string& path) {
  std::vector<std::vector<std::string>> pages;
  std::istringstream in(qvtest::ReadFileBytes(path));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("page ", 0) == 0) pages.emplace_back();
    else if (!pages.empty()) pages.back().push_back(line);
  }
  return pages;
}

struct Mask {
  int left, top, right, bottom;
  uint32_t text;
};

// The Easy labels' texts; their slots move no parameter, so the page shows what the scene sets.
const char* const kEasyLabels =
    "Easy 1=Bright\nEasy 2=Warm\nEasy 3=Attack\nEasy 4=Decay\nEasy 5=Space\nEasy 6=Drive\nEasy 7=Motion\nEasy 8=Air\n";

class WindowPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    RtasRig::PrepareWindows();
    p = rig.SetUp();
    ASSERT_NE(p, nullptr);
    // Links an earlier instance of this process made stay: none here, so no parameter moves a macro.
    int32_t* links = qv::GetEasyLinks();
    for (int32_t i = 0; i < qv::kEasyLinkCount; ++i) links[i] = -1;
  }
  qv::CQuillarventProcess* Process() { return RtasRig::Process(p); }
  PagePicture Shown() {
    PagePicture out;
    int32_t w = 0, h = 0;
    const uint32_t* px = DxGetPixels(Process()->GetPort()->dx, &w, &h);
    out.w = w;
    out.h = h;
    out.rgb.assign(px, px + size_t(w) * size_t(h));
    for (uint32_t& c : out.rgb) c &= 0xFFFFFFu;
    return out;
  }
  void ShowTab(int32_t i) {
    const Rect16 r = Process()->GetTabView()->GetTabRect(i);
    rig.Click(p, int16_t(r.top + 4), int16_t(r.left + 4), 0);
    DxSetMouse(DxPoint{599, 759}, 0);
  }

  RtasRig rig{1, 0, 44100.0, kEasyLabels};
  void* p = nullptr;
};

// The library's mapping of a step onto the control range.
int32_t DefaultValueOf(CPluginControl* c) { return c->GetDefaultValue(); }

TEST_F(WindowPictures, EveryPageMatchesItsReference) {
  const auto scenes = ReadPages(ReferenceFolder() + "scenes.txt");
  const auto masks = ReadPages(ReferenceFolder() + "masks.txt");
  ASSERT_EQ(scenes.size(), 9u) << "no scenes in " << ReferenceFolder();
  ASSERT_EQ(masks.size(), 9u);
  rig.OpenWindow(p);
  for (int32_t page = 0; page < 9; ++page) {
    PagePicture reference;
    ASSERT_TRUE(qvtest::ReadReferencePicture(ReferenceFolder() + "page_" + std::to_string(page) + ".bmp", reference)) << page;
    // Every parameter control at its default, then the scene.
    for (int32_t c = 2; c <= qv::kLastParameterControl; ++c) rig.Set(p, c, DefaultValueOf(Process()->GetControl(c)));
    for (const std::string& line : scenes[size_t(page)]) {
      int control = 0;
      long long value = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "%d %lld", &control, &value), 2) << line;
      rig.Set(p, control, int32_t(value));
    }
    ShowTab(page);
    rig.Idle(p);
    rig.Idle(p);
    const PagePicture got = Shown();
    ASSERT_EQ(got.w, reference.w);
    ASSERT_EQ(got.h, reference.h);
    std::vector<Mask> areas;
    for (const std::string& line : masks[size_t(page)]) {
      Mask m{};
      unsigned text = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d %d %x", &m.left, &m.top, &m.right, &m.bottom, &text), 5) << line;
      m.text = text;
      areas.push_back(m);
    }
    std::vector<int> ink(areas.size(), 0);
    int mismatches = 0, firstX = -1, firstY = -1;
    uint32_t have = 0, want = 0;
    for (int y = 0; y < reference.h; ++y)
      for (int x = 0; x < reference.w; ++x) {
        const uint32_t r = reference.At(x, y), g = got.At(x, y);
        bool text = false;
        for (size_t k = 0; k < areas.size(); ++k)
          if (x >= areas[k].left && x < areas[k].right && y >= areas[k].top && y < areas[k].bottom && g == areas[k].text &&
              g != r) {
            text = true;
            ++ink[k];
          }
        if (g == r || text) continue;
        if (mismatches++ == 0) {
          firstX = x;
          firstY = y;
          have = g;
          want = r;
        }
      }
    char first[96];
    std::snprintf(first, sizeof first, "first at (%d, %d): %06X for %06X", firstX, firstY, unsigned(have), unsigned(want));
    EXPECT_EQ(mismatches, 0) << "page " << page << ", " << first;
    for (size_t k = 0; k < areas.size(); ++k)
      EXPECT_GT(ink[k], 0) << "page " << page << ": no text at " << areas[k].left << "," << areas[k].top;
  }
}

}  // namespace
