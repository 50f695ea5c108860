// What each option menu's face shows for each of its items, read back from the pixels the menu
// draws: the face picture with, in the text colour, exactly the glyphs of the text the face shows
// (params/MenuFaceTexts.h) from column 3 and row 3, inside the frame and clear of the arrow, and
// no two items of a menu drawn alike. The standalone shows the same editor.
#include "EditorTestRig.h"

#include <map>
#include <set>
#include <string>

#include "params/MenuFaceTexts.h"
#include "support/PixelText.h"
#include "support/win/ScreenPictures.h"
#include "vst/ControlTable.h"

using namespace qvtest;

namespace {

constexpr uint32_t kTextColour = uint32_t(qv::kMenuTextColour.r) << 16 | uint32_t(qv::kMenuTextColour.g) << 8 |
                                 qv::kMenuTextColour.b;

// A picture of the library as pixels.
Pixels LibraryPicture(int32_t id) {
  HBITMAP b = static_cast<HBITMAP>(LoadImageA(PictureLibrary(), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  BITMAP info{};
  if (b) GetObjectA(b, sizeof info, &info);
  Pixels p = Grab(int(info.bmWidth), int(info.bmHeight), [&](HDC dc) {
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, b);
    BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
  });
  if (b) DeleteObject(b);
  return p;
}

class EditorMenuFaces : public EditorTest {};

TEST_F(EditorMenuFaces, EveryItemOfEveryMenuShowsItsTextInsideTheFace) {
  OpenEditor();
  std::map<int32_t, Pixels> faces;
  const qv::ControlTableRow* rows = qv::GetControlTable();
  int32_t menus = 0, items = 0;
  for (int32_t i = 0; i < qv::kControlTableRowCount; ++i) {
    const qv::ControlTableRow& row = rows[i];
    if (row.kind != qv::kControlMenu && row.kind != qv::kControlSteppedMenu) continue;
    vstgui::COptionMenu* menu = nullptr;
    for (int32_t c = 0; c < editor_->GetControlCount(row.tag) && !menu; ++c)
      menu = dynamic_cast<vstgui::COptionMenu*>(editor_->GetControl(row.tag, c));
    ASSERT_NE(menu, nullptr) << row.tag;
    ++menus;
    if (!faces.count(row.picture)) faces[row.picture] = LibraryPicture(row.picture);
    const Pixels& face = faces[row.picture];
    const vstgui::CRect size = menu->getViewSize();
    ASSERT_EQ(size.width(), face.w);
    ASSERT_EQ(size.height(), face.h);
    // The arrow's first column: pixels of the frame's colour inside the frame.
    const uint32_t edge = face.rgb[0];
    int arrow = face.w - 1;
    for (int y = 1; y < face.h - 1; ++y)
      for (int x = 1; x < face.w - 1; ++x)
        if (face.rgb[size_t(y) * size_t(face.w) + size_t(x)] == edge && x < arrow) arrow = x;
    std::map<PixelSet, int32_t> drawn;
    const float kept = menu->getValue();
    for (int32_t k = 0; k < menu->getNbEntries(); ++k) {
      ++items;
      menu->setValue(float(k));
      const Pixels got = Grab(face.w, face.h, [&](HDC dc) {
        vstgui::CDrawContext context(frame_, dc);
        context.offset = vstgui::CPoint(-size.left, -size.top);
        menu->draw(&context);
      });
      const std::string text = qv::MenuFaceText(row.tag, k, face.w, row.kind == qv::kControlSteppedMenu);
      const PixelSet glyphs = TextPixels(text, 3, 3);
      PixelSet ink;
      int mismatches = 0;
      for (int y = 0; y < face.h; ++y)
        for (int x = 0; x < face.w; ++x) {
          const uint32_t c = got.rgb[size_t(y) * size_t(face.w) + size_t(x)];
          if (c == kTextColour) ink.insert({x, y});
          const uint32_t want = glyphs.count({x, y}) ? kTextColour : face.rgb[size_t(y) * size_t(face.w) + size_t(x)];
          mismatches += c != want;
        }
      const std::string where = std::string(qv::GetParameterName(row.tag)) + " item " + std::to_string(k) + " \"" + text + "\"";
      EXPECT_EQ(mismatches, 0) << where;
      EXPECT_EQ(ink, glyphs) << where;
      // Inside the frame with a blank column and row to spare, and clear of the arrow.
      for (const auto& p : ink) {
        EXPECT_TRUE(p.first >= 2 && p.first <= face.w - 3 && p.first <= arrow - 2) << where << " at " << p.first;
        EXPECT_TRUE(p.second >= 2 && p.second <= face.h - 3) << where << " at row " << p.second;
      }
      const auto alike = drawn.find(ink);
      EXPECT_TRUE(alike == drawn.end()) << where << " is drawn as item " << (alike == drawn.end() ? -1 : alike->second);
      drawn[ink] = k;
    }
    menu->setValue(kept);
  }
  EXPECT_EQ(menus, 169);
  EXPECT_EQ(items, 2762);
}

}  // namespace
