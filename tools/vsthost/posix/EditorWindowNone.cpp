/*
 * Gives a null window on this platform, so callers must test the pointer.
 */
#include "tools/vsthost/EditorWindow.h"

namespace qvhost {

std::unique_ptr<CEditorWindow> CreateEditorWindow() { return nullptr; }

}  // namespace qvhost
