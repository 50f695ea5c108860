// The engine's forwards to its parameter store's copy, paste, reset and randomize (UI thread).
// Kept apart so that a program that does not use them does not need them.
#include "synth/SynthEngine.h"

namespace qv {

void CSynthEngine::CopyPreset() { preset_->CopyPresetToClipboard(); }
void CSynthEngine::CopyTab(int tab) { preset_->CopyTabToClipboard(tab); }
void CSynthEngine::CopySection(int tab, int section) { preset_->CopySectionToClipboard(tab, section); }
void CSynthEngine::PastePreset() { preset_->PastePresetFromClipboard(); }
void CSynthEngine::PasteTab(int tab) { preset_->PasteTabFromClipboard(tab); }
void CSynthEngine::PasteSection(int tab, int section) { preset_->PasteSectionFromClipboard(tab, section); }
void CSynthEngine::ResetPreset() { preset_->ResetPreset(); }
void CSynthEngine::ResetTab(int tab) { preset_->ResetTab(tab); }
void CSynthEngine::ResetSection(int tab, int section) { preset_->ResetSection(tab, section); }
void CSynthEngine::RandomizePreset() { preset_->RandomizePreset(); }
void CSynthEngine::RandomizeTab(int tab) { preset_->RandomizeTab(tab); }
void CSynthEngine::RandomizeSection(int tab, int section) { preset_->RandomizeSection(tab, section); }

}  // namespace qv
