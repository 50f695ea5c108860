// The host controls that stand for the engine's parameters.
//
// A continuous control covers the whole signed 32-bit control range with the 14-bit parameter
// word: control = word * 262144 - 2147483648, word = (control + 2147483648) / 262144 (in 64
// bits, truncated; the word is then kept to 0..16256, the engine's own range). A discrete
// control maps the parameter's steps with the library's discrete mapping. Both read and write
// the parameter word in the engine's PatchImage in place (one relaxed 16-bit store), so that
// the audio thread sees each write whole. Main thread only.
#pragma once
#include <cstdint>

#include "params/ParamTypes.h"
#include "params/ParameterTable.h"
#include "pll/PlugInControls.h"

namespace qv {

class CComplexMidiSynthPreset;

int32_t ControlValueFromParameterValue(int32_t word);
// Kept to 0..16256 whatever the control value.
ParameterValue ParameterValueFromControlValue(int32_t value);

class CQuillarventContinuousControl : public CPluginControl {
 public:
  ~CQuillarventContinuousControl() override;

  // Once, before the control is added; sets the control's value to its default value.
  void Bind(ParameterCode code, const char* name, ParameterValue* word, int32_t defaultStep, bool flag,
            int32_t index, CComplexMidiSynthPreset* store);
  // word := ParameterValueFromControlValue(current value).
  void ApplyToParameter();
  int32_t GetParameterIndex() const { return index_; }

  uint32_t GetID() const override { return id_; }
  int32_t GetDefaultValue() const override { return ControlValueFromParameterValue(defaultWord_); }
  int32_t GetNumSteps() const override { return 16384; }
  // A decimal word (the raw 14-bit value), kept to 0..16256; anything else reads as 0.
  int32_t GetValueFromString(const char* text) const override;
  void GetValueString(int32_t value, char* text, int32_t size) const override;
  bool GetFlag() const override { return flag_; }
  const char* GetName() const override { return name_ ? name_ : ""; }

 private:
  uint32_t id_ = 0;
  char* name_ = nullptr;
  int32_t defaultWord_ = 0;
  bool flag_ = false;
  int32_t index_ = 0;
  CComplexMidiSynthPreset* store_ = nullptr;
  ParameterValue* word_ = nullptr;
};

class CQuillarventDiscreteControl : public CPluginControl {
 public:
  static constexpr int kMaxItems = 128;

  ~CQuillarventDiscreteControl() override;

  // Once, before the control is added; the flag argument is not used (the control's flag is
  // always false). Sets the control's value to its default value.
  void Bind(ParameterCode code, const char* name, ValueNameList items, ParameterValue* word, int32_t defaultStep,
            bool ignored, int32_t index, CComplexMidiSynthPreset* store);
  // word := (step of the current value) << 7.
  void ApplyToParameter();
  // word := step << 7, then the control's value := the value of that step (the host is not told).
  void SetStep(int32_t step);
  int32_t GetStep() const { return DiscreteStepFromValue(GetValue(), minimum_, maximum_); }
  int32_t GetMaximum() const { return maximum_; }
  int32_t GetParameterIndex() const { return index_; }

  uint32_t GetID() const override { return id_; }
  int32_t GetDefaultValue() const override { return DiscreteValueFromStep(defaultStep_, minimum_, maximum_); }
  int32_t GetNumSteps() const override { return maximum_ - minimum_ + 1; }
  // The item whose text is the typed text: the whole item, or the long name shown for it (the
  // part before its first newline). No match, an empty text or no list: step 0.
  int32_t GetValueFromString(const char* text) const override;
  void GetValueString(int32_t value, char* text, int32_t size) const override;
  bool GetFlag() const override { return flag_; }
  const char* GetName() const override { return name_ ? name_ : ""; }

 private:
  uint32_t id_ = 0;
  char* name_ = nullptr;
  int32_t minimum_ = 0;
  int32_t maximum_ = 127;
  int32_t defaultStep_ = 0;
  bool flag_ = false;
  ValueNameList items_ = nullptr;
  uint8_t itemLengths_[kMaxItems] = {};
  ParameterValue* word_ = nullptr;
  int16_t itemCount_ = 0;
  int32_t index_ = 0;
  CComplexMidiSynthPreset* store_ = nullptr;
};

}  // namespace qv
