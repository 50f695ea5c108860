// Writes one picture of the resource files as a BMP (an icon as an icon file): draw_pictures
// <number> <file>.
// The build runs it once per picture; the resource compiler then takes the files.
#include <cstdio>
#include <cstdlib>

#include "Canvas.h"

namespace {

struct Picture {
  int number;
  qvpic::Canvas (*draw)();
};

const Picture kPictures[] = {
    {106, qvpic::DrawSavePresetButton},
};

struct Icon {
  int number;
  qvpic::Canvas (*draw)(int size);
};

// Each icon at 32 x 32 and 16 x 16.
const Icon kIcons[] = {
    {128, qvpic::DrawProgramIcon},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: draw_pictures <number> <file.bmp>\n");
    return 2;
  }
  int number = std::atoi(argv[1]);
  for (const Picture& p : kPictures) {
    if (p.number != number) continue;
    if (p.draw().WriteBmp(argv[2])) return 0;
    std::fprintf(stderr, "draw_pictures: cannot write %s\n", argv[2]);
    return 1;
  }
  for (const Icon& icon : kIcons) {
    if (icon.number != number) continue;
    if (qvpic::WriteIconFile({icon.draw(32), icon.draw(16)}, argv[2])) return 0;
    std::fprintf(stderr, "draw_pictures: cannot write %s\n", argv[2]);
    return 1;
  }
  std::fprintf(stderr, "draw_pictures: no picture %d\n", number);
  return 1;
}
