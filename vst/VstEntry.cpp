/*
 * Makes one engine and one effect per call and lets no exception cross the C boundary.
 */
#include "vst/VstEntry.h"

#include <memory>

#include "synth/SynthEngine.h"
#include "vst/QuillarventEffect.h"

namespace qv {
void* ResourceLibraryModule = nullptr;
}  // namespace qv

extern "C" vst2::AEffect* VST_CALL VSTPluginMain(vst2::HostCallback host) {
  if (!host || host(nullptr, vst2::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  try {
    std::unique_ptr<qv::CSynthEngine> engine(new qv::CSynthEngine);
    auto* effect = new qv::CQuillarventEffect(host, engine.get(), true);
    // Released only once the effect exists; had its constructor thrown, this pointer would free
    // the engine.
    engine.release();
    return effect->getAeffect();
  } catch (...) {
    return nullptr;
  }
}
