// The eight macro controls "Easy 1".."Easy 8": which parameters each moves and its label, from
// the general settings. The slot table and the Easy links live with the parameter tables
// (params/ParameterTable.h: GetEasySlots, GetEasyLinks); the parameter store mirrors the
// words, the Easy parameters dialog edits the slots. Built on the thread that creates the
// shared state.
#pragma once

namespace qv {

class CSettingsFile;

// Fills the 8 slots and their back-links from the keys "Easy 1".."Easy 8" of settings
// (GeneralSettings when null). A label is cut to 30 characters; codes that no parameter has,
// and discrete parameters (a macro word means nothing to a stepped list), are skipped. Links set
// earlier for other parameters stay. Does nothing while the parameter tables are not built.
void BuildEasySlotsFromSettings(const CSettingsFile* settings = nullptr);

}  // namespace qv
