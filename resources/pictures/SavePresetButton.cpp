// Picture 106: a floppy disk, the save button beside the preset list of the MIDI links, tuning
// and Easy parameters dialogs. 16 x 16 on the classic button face grey.
#include "Canvas.h"

namespace qvpic {

Canvas DrawSavePresetButton() {
  const Rgb face{192, 192, 192};
  const Rgb body{40, 70, 140};
  const Rgb edge{16, 32, 72};
  const Rgb metal{208, 212, 222};
  const Rgb label{250, 250, 250};
  const Rgb writing{150, 160, 190};
  Canvas c(16, 16, face);
  c.FillRect(1, 1, 14, 14, body);
  c.FrameRect(1, 1, 14, 14, edge);
  c.Set(14, 1, face);  // the cut corner
  c.Set(13, 2, edge);
  // The metal shutter with its window.
  c.FillRect(4, 1, 11, 5, metal);
  c.FrameRect(4, 1, 11, 5, edge);
  c.FillRect(8, 2, 9, 4, edge);
  // The label with two lines of writing.
  c.FillRect(3, 8, 12, 13, label);
  c.FrameRect(3, 8, 12, 13, edge);
  for (int x = 5; x <= 10; ++x) {
    c.Set(x, 10, writing);
    c.Set(x, 12, writing);
  }
  return c;
}

}  // namespace qvpic
