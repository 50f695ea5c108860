// What the portable routines of DigiExt share with its platform half: the port record and the
// seams that give a window's port its pixels and show them.
#pragma once
#include <algorithm>
#include <vector>

#include "digiext/DigiExtApi.h"

struct DxPort {
  void* nativeWindow = nullptr;
  DxRect bounds{0, 0, 0, 0};  // coordinates of the pixels' top-left corner and extent
  int width = 0, height = 0;
  uint32_t* pixels = nullptr;
  std::vector<uint32_t> own;  // worlds and native ports
  void* platform = nullptr;   // Windows: the DIB section and its DC
  uint32_t fore = 0, back = 0xFFFFFFu;
  DxPoint pen{0, 0};
  int16_t penSize = 1, penMode = 8;
  int16_t textFont = 0, textFace = 0, textSize = 12, textMode = 1;
};

namespace qvdx {
// Gives a new port its pixels (width * height); false when it cannot.
bool AttachPortPixels(DxPort* port);
void DetachPortPixels(DxPort* port);
void PresentPortPixels(DxPort* port);
}  // namespace qvdx
