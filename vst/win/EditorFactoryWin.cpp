/*
 * Creates the Windows editor, a new object that passes to the caller.
 */
#include "vst/EditorFactory.h"

#include "vst/win/QuillarventEffectEditor.h"

namespace qv {

vst2::AEffEditor* CreateEffectEditor(CQuillarventEffect* effect, CSynthEngine* engine) {
  return new CQuillarventEffectEditor(effect, engine);
}

}  // namespace qv
