// Natively a port's pixels are plain memory and nothing shows them.
#include "digiext/DigiExtInternal.h"

namespace qvdx {

bool AttachPortPixels(DxPort* port) {
  port->own.assign(size_t(port->width) * size_t(port->height), 0xFFFFFFu);
  port->pixels = port->own.data();
  return true;
}

void DetachPortPixels(DxPort*) {}
void PresentPortPixels(DxPort*) {}

}  // namespace qvdx
