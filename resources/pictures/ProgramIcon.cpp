// Icon 128: the standalone program's icon, a deep blue disc with a light waveform whose swing
// grows and fades like a plucked note. Drawn at each icon size; pixels outside the disc are the
// transparent key colour.
#include <cmath>

#include "Canvas.h"

namespace qvpic {

Canvas DrawProgramIcon(int size) {
  Canvas c(size, size, kIconTransparent);
  const double centre = (size - 1) / 2.0;
  const double radius = size / 2.0 - 0.5;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = x - centre, dy = y - centre;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d > radius) continue;
      // Top lighter than bottom; a thin rim.
      const double t = double(y) / (size - 1);
      Rgb fill{uint8_t(40 + 30 * (1 - t)), uint8_t(50 + 40 * (1 - t)), uint8_t(120 + 70 * (1 - t))};
      c.Set(x, y, d > radius - (size >= 32 ? 1.5 : 1.0) ? Rgb{20, 24, 60} : fill);
    }
  }
  // The waveform: one and a half periods across the inner disc, thicker on the larger size.
  const double pi = 3.14159265358979323846;
  const int margin = size / 6;
  const int thickness = size >= 32 ? 2 : 1;
  const Rgb line{235, 240, 255};
  int previous = -1;
  for (int x = margin; x < size - margin; ++x) {
    const double u = double(x - margin) / (size - 2 * margin - 1);
    const double swing = std::sin(pi * u) * (size * 0.3);
    const int y = int(std::lround(centre - swing * std::sin(3.0 * pi * u)));
    // Joined to the previous column, so steep parts stay one stroke.
    const int from = previous < 0 ? y : (previous < y ? previous + 1 : y);
    const int to = previous < 0 ? y : (previous > y ? previous - 1 : y);
    for (int v = from; v <= to; ++v)
      for (int k = 0; k < thickness; ++k) c.Set(x, v + k, line);
    previous = y;
  }
  return c;
}

}  // namespace qvpic
