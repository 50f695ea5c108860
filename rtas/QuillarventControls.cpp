/*
 * Converts between the host's signed 32-bit control values and the engine's parameter words, for
 * sliding and stepped controls. Bind gives a control its word, store and default, and comes before
 * the other calls. After that, ApplyToParameter carries the control's value into the word, while
 * the string methods translate text and leave the word alone. Without a bound word nothing is
 * stored.
 */
#include "rtas/QuillarventControls.h"

#include <cstdlib>
#include <cstring>

#include "params/ParameterStore.h"
#include "pll/PlugInTypes.h"

namespace qv {

// Spreads words 0..16383 over the int32 range, 262144 per unit: 0 gives -2147483648, 8192 gives 0
// and 16383 gives 2147221504. The 64-bit product keeps the upper half from overflowing before the
// offset is subtracted.
int32_t ControlValueFromParameterValue(int32_t word) {
  return int32_t(int64_t(word) * 262144 - 2147483648LL);
}

// The offset makes the dividend non-negative, so division rounds down: 2147483647 gives 16383, and
// in-range words survive a round trip.
ParameterValue ParameterValueFromControlValue(int32_t value) {
  return ClampParameterWord(int32_t((int64_t(value) + 2147483648LL) / 262144));
}

// ---- continuous ----

CQuillarventContinuousControl::~CQuillarventContinuousControl() { delete[] name_; }

void CQuillarventContinuousControl::Bind(ParameterCode code, const char* name, ParameterValue* word,
                                         int32_t defaultStep, bool flag, int32_t index,
                                         CComplexMidiSynthPreset* store) {
  id_ = code;
  delete[] name_;
  name_ = CopyPlugInName(name);
  defaultWord_ = ClampParameterWord(defaultStep << 7);
  flag_ = flag;
  index_ = index;
  store_ = store;
  word_ = word;
  // Comes last because the default value depends on the fields set above.
  SetValue(GetDefaultValue());
}

void CQuillarventContinuousControl::ApplyToParameter() {
  if (word_) StoreParameterWord(word_, ParameterValueFromControlValue(GetValue()));
}

// Reads the typed number as a raw word, not as the formatted display text. Text without a leading
// number counts as 0, the lowest position.
int32_t CQuillarventContinuousControl::GetValueFromString(const char* text) const {
  long n = 0;
  if (text) {
    char* end = nullptr;
    n = std::strtol(text, &end, 10);
    if (end == text) n = 0;
  }
  // Narrowed to int32 first, since long may be wider.
  return ControlValueFromParameterValue(ClampParameterWord(n < INT32_MIN ? INT32_MIN : (n > INT32_MAX ? INT32_MAX : int32_t(n))));
}

void CQuillarventContinuousControl::GetValueString(int32_t value, char* text, int32_t size) const {
  if (!text || size < 1) return;
  text[0] = 0;
  if (store_) store_->FormatParameterValue(ParameterValueFromControlValue(value), index_, text, size);
  text[size - 1] = 0;
}

// ---- discrete ----

CQuillarventDiscreteControl::~CQuillarventDiscreteControl() { delete[] name_; }

void CQuillarventDiscreteControl::Bind(ParameterCode code, const char* name, ValueNameList items,
                                       ParameterValue* word, int32_t defaultStep, bool, int32_t index,
                                       CComplexMidiSynthPreset* store) {
  id_ = code;
  delete[] name_;
  name_ = CopyPlugInName(name);
  items_ = items;
  itemCount_ = 0;
  if (items) {
    // The list ends at a null or empty name, or at kMaxItems.
    while (itemCount_ < kMaxItems && items[itemCount_] && items[itemCount_][0]) {
      const size_t n = std::strlen(items[itemCount_]);
      itemLengths_[itemCount_] = uint8_t(n > 255 ? 255 : n);
      ++itemCount_;
    }
  }
  minimum_ = 0;
  // Without names the control has 128 steps, 0..127, the range left by a shift of 7.
  maximum_ = itemCount_ > 0 ? itemCount_ - 1 : 127;
  defaultStep_ = defaultStep < minimum_ ? minimum_ : (defaultStep > maximum_ ? maximum_ : defaultStep);
  flag_ = false;
  index_ = index;
  store_ = store;
  word_ = word;
  SetValue(GetDefaultValue());
}

void CQuillarventDiscreteControl::ApplyToParameter() {
  if (word_) StoreParameterWord(word_, ParameterValue(GetStep() << 7));
}

// Writes the word itself, so the engine is updated without ApplyToParameter. With maximum 31, step
// 40 becomes 31 and the word 3968.
void CQuillarventDiscreteControl::SetStep(int32_t step) {
  const int32_t s = step < minimum_ ? minimum_ : (step > maximum_ ? maximum_ : step);
  if (word_) StoreParameterWord(word_, ParameterValue(s << 7));
  SetValue(DiscreteValueFromStep(s, minimum_, maximum_));
}

int32_t CQuillarventDiscreteControl::GetValueFromString(const char* text) const {
  const int32_t zero = DiscreteValueFromStep(0, minimum_, maximum_);
  if (!text || !text[0] || !items_) return zero;
  const size_t typed = std::strlen(text);
  for (int16_t i = 0; i < itemCount_; ++i) {
    const char* item = items_[i];
    const size_t whole = itemLengths_[i];
    const char* newline = static_cast<const char*>(std::memchr(item, '\n', whole));
    const size_t shown = newline ? size_t(newline - item) : whole;
    // Matches the full name or just the part before its newline, case-sensitively; the first match
    // wins.
    if ((typed == whole || typed == shown) && std::memcmp(item, text, typed) == 0)
      return DiscreteValueFromStep(i, minimum_, maximum_);
  }
  return zero;
}

void CQuillarventDiscreteControl::GetValueString(int32_t value, char* text, int32_t size) const {
  if (!text || size < 1) return;
  text[0] = 0;
  const int32_t step = DiscreteStepFromValue(value, minimum_, maximum_);
  if (store_) store_->FormatParameterValue(step << 7, index_, text, size);
  text[size - 1] = 0;
}

}  // namespace qv
