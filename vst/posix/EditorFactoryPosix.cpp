/*
 * Supplies an editor factory that creates nothing and answers null.
 */
#include "vst/EditorFactory.h"

namespace qv {

vst2::AEffEditor* CreateEffectEditor(CQuillarventEffect*, CSynthEngine*) { return nullptr; }

}  // namespace qv
