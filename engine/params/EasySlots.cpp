/*
 * Turns the settings' "Easy n" value lists into live slots, each built in a local copy and then
 * published whole, with the slot's first accepted parameter linked back to it.
 */
#include "params/EasySlots.h"

#include <cstring>

#include "params/ParameterTable.h"
#include "params/SettingsFile.h"
#include "params/ProcessValues.h"
#include "params/TextHelpers.h"

namespace qv {

void BuildEasySlotsFromSettings(const CSettingsFile* settings) {
  if (!settings) settings = GeneralSettings;
  EasySlot* slots = GetEasySlots();
  int32_t* links = GetEasyLinks();
  if (!slots || !links) return;
  for (int s = 0; s < kEasySlotCount; ++s) {
    // Built aside and then published: audio threads mirror through the live slot meanwhile.
    EasySlot slot;
    // Zeroed so that a missing key publishes an empty label and count 0, which clears the slot.
    std::memset(&slot, 0, sizeof slot);
    char key[8] = "Easy 1";
    key[5] = char('1' + s);
    const char* const* values = settings ? settings->GetValues(key) : nullptr;
    if (values && values[0]) {
      CopyBounded(slot.label, sizeof slot.label, values[0], 30);
      for (int v = 1; values[v] && slot.count < kEasySlotMaxParams; ++v) {
        const char* text = values[v];
        if (std::strlen(text) < 4) continue;
        int16_t index = ParameterIndexFromCode(MakeParameterCode(text));
        if (index < 0 || IsParameterDiscrete(index)) continue;
        // Only the first accepted parameter gets a link. If two slots start with the same one, the
        // later slot keeps it.
        if (slot.count == 0) __atomic_store_n(&links[index], s, __ATOMIC_RELAXED);
        slot.parameter[slot.count++] = index;
      }
    }
    PublishEasySlot(s, slot);
  }
}

}  // namespace qv
