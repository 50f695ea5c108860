// Whether a file is one of this system's presets, from its chunk header alone. Used by the
// shells' preset and section file loads. UI thread.
#pragma once

namespace qv {

// True when the file's header was read, names the maker "qrda", the product "qvst" and the second
// product "qvrt", and the kind of a whole preset ("elck") or a partial one ("qvpp"); *partial
// (when given) is then true for a partial preset, and false otherwise or on failure.
bool IsPresetFile(const char* path, bool* partial);

}  // namespace qv
