// Writes the pictures of the resource files as BMPs (an icon as an icon file).
//   draw_pictures <number> <file>           one picture of the dialogs' or the program's resources
//   draw_pictures --editor <folder> <file.rc>
//       every picture of the editor's picture library as <folder>/editor_<id>.bmp, and the
//       resource script that lists them by id
// The build runs it; the resource compiler then takes the files. Same input, same bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Canvas.h"
#include "vst/EditorPictures.h"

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

int DrawEditorLibrary(const std::string& folder, const std::string& rcPath) {
  std::string rc = "// The editor's pictures, drawn by draw_pictures: one bitmap per picture id.\n";
  int32_t count = 0;
  const qv::PictureRecipe* recipes = qv::GetPictureRecipes(count);
  for (int32_t i = 0; i < count; ++i) {
    qvpic::Canvas c(1, 1, qvpic::Rgb{0, 0, 0});
    if (!qvpic::DrawEditorPicture(recipes[i].id, c)) return 1;
    if (c.Width() != recipes[i].width || c.Height() != recipes[i].height) {
      std::fprintf(stderr, "draw_pictures: picture %d drawn at the wrong size\n", recipes[i].id);
      return 1;
    }
    const std::string name = "editor_" + std::to_string(recipes[i].id) + ".bmp";
    if (!c.WriteBmp(folder + "/" + name)) {
      std::fprintf(stderr, "draw_pictures: cannot write %s\n", name.c_str());
      return 1;
    }
    rc += std::to_string(recipes[i].id) + " BITMAP \"" + name + "\"\n";
  }
  FILE* f = std::fopen(rcPath.c_str(), "wb");
  if (!f) return 1;
  const bool ok = std::fwrite(rc.data(), 1, rc.size(), f) == rc.size();
  return std::fclose(f) == 0 && ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--editor") == 0) return DrawEditorLibrary(argv[2], argv[3]);
  if (argc != 3) {
    std::fprintf(stderr, "usage: draw_pictures <number> <file> | --editor <folder> <file.rc>\n");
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
