/*
 * Converts between a discrete control's step, its signed 32-bit value and its text. Typed text is
 * read as a number, clamped to the control's range and mapped to a value; a value goes back
 * through the inverse mapping before it is printed. The on/off control is the range 0 to 1 with
 * words in place of digits.
 */
#include "pll/PlugInControls.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pll/PlugInTypes.h"
#include "text/CopyBounded.h"

namespace {

// A decimal integer with an optional sign, like the host's number entry; 0 when none.
long ReadDecimal(const char* text) {
  if (!text) return 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);  // saturates on overflow
  return end == text ? 0 : v;
}

}  // namespace

// value = trunc((k - m) / (M - m) * 4294967295 - 2147483648); the product stays within the
// 32-bit range, so the truncation is defined.
int32_t DiscreteValueFromStep(int32_t step, int32_t minimum, int32_t maximum) {
  // Also keeps the division below from dividing by zero; a range of one step sits at the low end
  // of the value range.
  if (maximum <= minimum) return INT32_MIN;
  const int32_t k = step < minimum ? minimum : (step > maximum ? maximum : step);
  // For step 1 of 0..4: 0.25 * 4294967295 - 2147483648 = -1073741824.25, which truncates to
  // -1073741824. The top step gives exactly 2147483647.
  const double v = double(k - minimum) / double(maximum - minimum) * 4294967295.0 - 2147483648.0;
  return int32_t(v);
}

int32_t DiscreteStepFromValue(int32_t value, int32_t minimum, int32_t maximum) {
  if (maximum <= minimum) return minimum;
  // Adding 0.5 before floor rounds to the nearest step, so the fraction lost going the other way
  // does no harm: -1073741824 in 0..4 gives about 1.5, hence step 1.
  const double s =
      std::floor(double(minimum) + double(maximum - minimum) * (double(value) + 2147483648.0) / 4294967295.0 + 0.5);
  return int32_t(s);
}

CPluginControl::~CPluginControl() = default;

bool CPluginControl::IsNumericKey(char c) const {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 8 || c == 28 || c == 29;
}

void CPluginControl::GetNameOfLength(char* out, int32_t size, int32_t length) const {
  if (!out || size < 1) return;
  const char* name = GetName();
  if (!name) name = "";
  if (length < 0) length = 0;
  const char* start = name;
  // Tries the variants in order: "Frequency\nFreq" with length 4 passes over the first (9
  // characters) and copies "Freq".
  for (;;) {
    const char* end = std::strchr(start, '\n');
    const size_t n = end ? size_t(end - start) : std::strlen(start);
    if (n <= size_t(length) || !end) {
      qv::CopyBounded(out, size_t(size), start, n < size_t(length) ? n : size_t(length));
      return;
    }
    start = end + 1;
  }
}

CPluginControl_Discrete::CPluginControl_Discrete(uint32_t id, const char* name, int32_t minimum,
                                                 int32_t maximum, int32_t defaultStep, bool flag)
    : id_(id), name_(CopyPlugInName(name)), minimum_(minimum), maximum_(maximum < minimum ? minimum : maximum),
      defaultStep_(defaultStep), flag_(flag) {
  // Runs after the members are set, since the default is computed from them. The mapping clamps a
  // default step outside the range.
  SetValue(GetDefaultValue());
}

CPluginControl_Discrete::~CPluginControl_Discrete() { delete[] name_; }

int32_t CPluginControl_Discrete::GetDefaultValue() const {
  return DiscreteValueFromStep(defaultStep_, minimum_, maximum_);
}

int32_t CPluginControl_Discrete::GetValueFromString(const char* text) const {
  long v = ReadDecimal(text);
  // Clamped while still a long, so the narrowing to 32 bits below cannot wrap.
  if (v < minimum_) v = minimum_;
  if (v > maximum_) v = maximum_;
  return DiscreteValueFromStep(int32_t(v), minimum_, maximum_);
}

void CPluginControl_Discrete::GetValueString(int32_t value, char* text, int32_t size) const {
  // Room for the longest result, "-2147483648" (11 characters) and its NUL.
  char buffer[16];
  int n = std::snprintf(buffer, sizeof buffer, "%d", int(DiscreteStepFromValue(value, minimum_, maximum_)));
  if (text && size > 0) qv::CopyBounded(text, size_t(size), buffer, size_t(n < 0 ? 0 : n));
}

CPluginControl_OnOff::CPluginControl_OnOff(uint32_t id, const char* name, bool defaultOn, bool flag)
    : CPluginControl_Discrete(id, name, 0, 1, defaultOn ? 1 : 0, flag) {}

int32_t CPluginControl_OnOff::GetValueFromString(const char* text) const {
  // The match is exact and case-sensitive: "on", "2" and null all read as off.
  const bool on = text && (std::strcmp(text, "On") == 0 || std::strcmp(text, "1") == 0);
  return DiscreteValueFromStep(on ? 1 : 0, 0, 1);
}

void CPluginControl_OnOff::GetValueString(int32_t value, char* text, int32_t size) const {
  const char* t = DiscreteStepFromValue(value, 0, 1) ? "On" : "Off";
  if (text && size > 0) qv::CopyBounded(text, size_t(size), t);
}
