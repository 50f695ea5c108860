// What the window shows, against the reference pictures that tools/editor_references composes
// from the build's pictures and the control table (scripts/editor-references; committed under
// tests/vst/references). Each page is drawn off-screen after its scene of values is set; the
// pictures must match to the pixel, the text of the Easy labels (drawn by the system's fonts)
// only loosely. The window itself, as the display shows it, is captured once.
#include "EditorTestRig.h"

#include "support/win/ScreenPictures.h"
#include "vst/EditorPictures.h"

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace qvtest;

namespace {

std::string ReferenceFolder() { return std::string("Z:") + QV_SOURCE_DIR + "/tests/vst/references/"; }

// Each page's values from the reference tool's scenes.txt.
std::vector<std::vector<std::pair<int32_t, float>>> ReadScenes() {
  std::vector<std::vector<std::pair<int32_t, float>>> scenes;
  std::istringstream in(ReadFileBytes(ReferenceFolder() + "scenes.txt"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("page ", 0) == 0) {
      scenes.emplace_back();
      continue;
    }
    int tag = 0;
    float value = 0.0f;
    if (std::sscanf(line.c_str(), "%d %f", &tag, &value) == 2 && !scenes.empty()) scenes.back().emplace_back(tag, value);
  }
  return scenes;
}

class EditorPicturesTest : public EditorTest {
 protected:
  // A fresh instance with the page's scene set and the page shown.
  void ShowScene(int32_t page, const std::vector<std::pair<int32_t, float>>& values) {
    host_ = &NewHost();
    editor_ = Open(*host_);
    frame_ = editor_->GetEffectFrame();
    for (const auto& v : values) Store()->SetParameterNormalized(v.first, v.second, true);
    editor_->GetTabView()->selectTab(page);
  }
};

TEST_F(EditorPicturesTest, EveryPageMatchesItsReference) {
  const auto scenes = ReadScenes();
  ASSERT_EQ(scenes.size(), 9u) << "no scenes in " << ReferenceFolder();
  for (int32_t page = 0; page < 9; ++page) {
    Pixels reference;
    ASSERT_TRUE(ReadReferencePicture(ReferenceFolder() + "page_" + std::to_string(page) + ".bmp", reference)) << page;
    ShowScene(page, scenes[size_t(page)]);
    const Pixels got = DrawOffScreen(frame_);
    ASSERT_EQ(got.w, reference.w);
    ASSERT_EQ(got.h, reference.h);
    const PictureComparison c = ComparePictures(got, reference);
    char first[96];
    std::snprintf(first, sizeof first, "first at (%d, %d): %06X for %06X", c.firstX, c.firstY, c.got, c.wanted);
    EXPECT_EQ(c.mismatches, 0) << "page " << page << ", " << first;
    if (page == 0) {
      // Eight labels of 118 x 14 inner pixels: their text shows, and leaves most of the blue.
      EXPECT_EQ(c.masked, 8 * 118 * 14);
      EXPECT_GT(c.maskedInk, 8 * 10);
      EXPECT_LT(c.maskedInk, c.masked * 2 / 5);
    } else {
      EXPECT_EQ(c.masked, 0);
    }
    host_->Dispatch(vst2::effEditClose);
  }
}

// The display shows what the frame draws: the window captured once, after it painted itself.
TEST_F(EditorPicturesTest, TheShownWindowMatchesItsReference) {
  const auto scenes = ReadScenes();
  ASSERT_EQ(scenes.size(), 9u);
  Pixels reference;
  ASSERT_TRUE(ReadReferencePicture(ReferenceFolder() + "page_1.bmp", reference));
  ShowScene(1, scenes[1]);
  InvalidateRect(editor_->GetWindow(), nullptr, FALSE);
  UpdateWindow(editor_->GetWindow());
  Pump();
  const Pixels got = CaptureClient(editor_->GetWindow());
  ASSERT_EQ(got.w, 760);
  ASSERT_EQ(got.h, 584);
  const PictureComparison c = ComparePictures(got, reference);
  EXPECT_EQ(c.mismatches, 0) << "first at (" << c.firstX << ", " << c.firstY << ")";
}

// Pictures of the library at the sizes the window's geometry needs.
TEST(EditorPictureLibrary, EveryPictureLoadsAtItsSize) {
  HMODULE library = PictureLibrary();
  ASSERT_NE(library, nullptr);
  struct Fixed {
    int32_t id, width, height;  // height 0: a multiple of the width (knob strips)
  } fixed[] = {
      {133, 760, 584}, {153, 735, 529}, {134, 609, 529}, {146, 609, 529}, {148, 609, 529}, {150, 609, 529},
      {142, 609, 529}, {144, 609, 529}, {136, 609, 529}, {138, 609, 529}, {140, 609, 529}, {135, 126, 36},
      {147, 126, 36},  {149, 126, 36},  {131, 126, 36},  {143, 126, 36},  {145, 126, 36},  {137, 126, 36},
      {139, 126, 36},  {141, 126, 36},  {155, 38, 0},    {156, 38, 0},    {160, 63, 22},   {165, 63, 22},
      {166, 63, 22},   {216, 43, 22},   {222, 43, 22},   {234, 63, 22},   {236, 63, 22},   {235, 63, 22},
      {132, 428, 34},  {237, 23, 24},
  };
  for (const Fixed& f : fixed) {
    HBITMAP b = static_cast<HBITMAP>(LoadImageA(library, MAKEINTRESOURCEA(f.id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(b, nullptr) << f.id;
    BITMAP info{};
    GetObjectA(b, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, f.width) << f.id;
    if (f.height) {
      EXPECT_EQ(info.bmHeight, f.height) << f.id;
    } else {
      EXPECT_EQ(info.bmHeight % f.width, 0) << f.id;
    }
    DeleteObject(b);
  }
  // Handles: 21 and 12 wide for the vertical sliders, 12 high for the horizontal ones.
  auto size = [&](int32_t id) {
    HBITMAP b = static_cast<HBITMAP>(LoadImageA(library, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    BITMAP info{};
    if (b) GetObjectA(b, sizeof info, &info);
    if (b) DeleteObject(b);
    return std::make_pair(int32_t(info.bmWidth), int32_t(info.bmHeight));
  };
  EXPECT_EQ(size(157).first, 21);
  EXPECT_EQ(size(158).first, 12);
  EXPECT_EQ(size(159).second, 12);
  // Every picture of the catalogue, at its catalogue size; nothing outside it.
  int32_t count = 0;
  const qv::PictureRecipe* recipes = qv::GetPictureRecipes(count);
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_EQ(size(recipes[i].id), std::make_pair(recipes[i].width, recipes[i].height)) << recipes[i].id;
  }
  EXPECT_EQ(size(151), std::make_pair(0, 0));
}

}  // namespace
