// The effect's editor, made where the platform has one: the Windows build creates the editor
// window, the native build (tests of the shell without a GUI) none.
#pragma once

#include "platform/vst2/AudioEffect.h"

namespace qv {

class CQuillarventEffect;
class CSynthEngine;

// The editor registers itself with the effect (which owns it); null where there is none.
vst2::AEffEditor* CreateEffectEditor(CQuillarventEffect* effect, CSynthEngine* engine);

}  // namespace qv
