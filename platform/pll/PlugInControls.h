// Controls of our plug-in library: what a host automates, saves and shows for one value.
//
// A control holds a signed 32-bit value covering its whole range; the host reads its steps,
// default, texts and name through the virtual operations below, and the process's value setter
// (CEffectProcess) changes it. Discrete controls map a step k of minimum m and maximum M to
// value = trunc((k - m) / (M - m) * 4294967295 - 2147483648) and back with
// step = floor(m + (M - m) * (value + 2147483648) / 4294967295 + 0.5), in doubles; a control
// with M = m has the one value -2147483648. Main thread only.
#pragma once
#include <cstdint>

// Discrete mapping of the library (used by its own and a program's discrete controls).
int32_t DiscreteValueFromStep(int32_t step, int32_t minimum, int32_t maximum);
int32_t DiscreteStepFromValue(int32_t value, int32_t minimum, int32_t maximum);

class CPluginControl {
 public:
  CPluginControl() = default;
  virtual ~CPluginControl();
  CPluginControl(const CPluginControl&) = delete;
  CPluginControl& operator=(const CPluginControl&) = delete;

  // Slots in the library's order.
  virtual uint32_t GetID() const = 0;
  virtual int32_t GetDefaultValue() const = 0;
  virtual int32_t GetLibrarySlot() const { return 0; }  // the library's own; never overridden
  virtual int32_t GetNumSteps() const = 0;
  virtual int32_t GetValueFromString(const char* text) const = 0;
  // Characters a typed entry accepts: digits, '+', '-', '.', backspace (8), 28 and 29.
  virtual bool IsNumericKey(char c) const;
  // The first "\n"-separated variant of the name that fits length characters (the last one cut
  // when none fits); out holds size bytes.
  virtual void GetNameOfLength(char* out, int32_t size, int32_t length) const;
  virtual int32_t GetReservedA() const { return 0; }
  virtual int32_t GetReservedB() const { return 0; }
  virtual int32_t GetReservedC() const { return 0; }
  // At most size - 1 characters and a NUL (size >= 1).
  virtual void GetValueString(int32_t value, char* text, int32_t size) const = 0;
  virtual bool GetFlag() const = 0;
  virtual const char* GetName() const = 0;

  // The current value. SetValue only stores it: the process's value setter also updates the
  // algorithm, the views and the host.
  int32_t GetValue() const { return value_; }
  void SetValue(int32_t value) { value_ = value; }

 private:
  int32_t value_ = 0;
};

class CPluginControl_Discrete : public CPluginControl {
 public:
  // The name is copied (at most 255 bytes).
  CPluginControl_Discrete(uint32_t id, const char* name, int32_t minimum, int32_t maximum,
                          int32_t defaultStep, bool flag);
  ~CPluginControl_Discrete() override;

  uint32_t GetID() const override { return id_; }
  int32_t GetDefaultValue() const override;
  int32_t GetNumSteps() const override { return maximum_ - minimum_ + 1; }
  // A decimal step (clamped to the range); anything else reads as the minimum.
  int32_t GetValueFromString(const char* text) const override;
  // The step as a decimal number.
  void GetValueString(int32_t value, char* text, int32_t size) const override;
  bool GetFlag() const override { return flag_; }
  const char* GetName() const override { return name_; }

  int32_t GetMinimum() const { return minimum_; }
  int32_t GetMaximum() const { return maximum_; }
  int32_t GetStep() const { return DiscreteStepFromValue(GetValue(), minimum_, maximum_); }

 private:
  uint32_t id_;
  char* name_;
  int32_t minimum_;
  int32_t maximum_;
  int32_t defaultStep_;
  bool flag_;
};

// A discrete control of steps 0 ("Off") and 1 ("On").
class CPluginControl_OnOff : public CPluginControl_Discrete {
 public:
  CPluginControl_OnOff(uint32_t id, const char* name, bool defaultOn, bool flag);
  int32_t GetValueFromString(const char* text) const override;
  void GetValueString(int32_t value, char* text, int32_t size) const override;
};
