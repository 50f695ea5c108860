// What the face of an option menu shows for its value: the item's name in our pixel font
// (platform/pixelfont), or a short form of it where the name does not fit the face, chosen so
// that no two items of a menu read alike. Both windows take the text from here: the editor's
// option menus draw it over their face pictures, the build draws it into the RTAS window's item
// pictures, and the RTAS window's stepped menus draw it in their boxes through the host's text
// routines, in fixed cells. The opened menu still lists the full names. Platform-free; any thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// A face is 14 pixels high, framed by one pixel; its text's top left lies at (3, 3).
constexpr int32_t kMenuFaceHeight = 14;
constexpr int32_t kMenuTextLeft = 3, kMenuTextTop = 3;
// Faces at least this wide show an arrow at their right end; the text stays left of it.
constexpr int32_t kMenuArrowFaceWidth = 48;
bool MenuFaceHasArrow(int32_t faceWidth);
// Pixels of text a face of this width holds from kMenuTextLeft.
int32_t MenuTextRoom(int32_t faceWidth);
// The RTAS window's box of a stepped menu: a bevel of two pixels around fixed cells of six
// pixels, as many as fit the rest of the face's width.
constexpr int32_t kMenuBoxBevel = 2, kMenuBoxCell = 6;
int32_t MenuBoxCells(int32_t faceWidth);

struct MenuTextColour {
  uint8_t r, g, b;
};
constexpr MenuTextColour kMenuTextColour{205, 226, 230};

// Whether a text fits a face of this width (stepped: and the RTAS window's box).
bool MenuTextFits(const std::string& text, int32_t faceWidth, bool stepped);

// An item's full name: its value name up to the newline ("" outside the list).
std::string MenuItemName(int32_t index, int32_t item);

// What the face of parameter `index`'s menu shows for `item`: the full name when it fits, else
// the first of our short forms of it that fits (MenuShortForms), else the name cut to fit with
// the cut mark (qvfont::kCutMark) after it.
std::string MenuFaceText(int32_t index, int32_t item, int32_t faceWidth, bool stepped);
// The same for a menu of these items' full names. The short forms of a menu are taken at one
// level for all its items: the least at which every item fits (an item with fewer forms keeps its
// shortest), so that the items read alike in style.
std::string MenuFaceText(const std::vector<std::string>& names, int32_t item, int32_t faceWidth, bool stepped);

// Our short forms of an item's full name, longest first, ended by a null; null when it has none.
const char* const* MenuShortForms(const std::string& name);

}  // namespace qv
