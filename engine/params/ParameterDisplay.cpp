// Display texts of parameter words (host parameter displays, editor tooltips). UI thread only.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "params/LookupTables.h"
#include "params/ParameterStore.h"
#include "params/ProcessValues.h"
#include "params/RateSlots.h"
#include "params/TextHelpers.h"

namespace qv {
namespace {

// A larger size passed by the caller is cut to this cap, so a big buffer does not lengthen the
// text.
constexpr int kTextCap = kDisplayTextSize;  // 63 characters and the NUL

// Appends at the end of the text already in `text`.
struct TextOut {
  char* text;
  int size;
  // The write position is found again with strlen at each call, so text must hold a terminated
  // string from the start; FormatParameterValue stores the NUL before it builds this struct.
  char* end() { return text + std::strlen(text); }
  // The count includes the place of the NUL: a full buffer still gives 1, which is why the append
  // methods write only when the room is above 1.
  int room() { return size - int(std::strlen(text)); }
  void Append(const char* s) {
    int r = room();
    if (r > 1) std::snprintf(end(), size_t(r), "%s", s);
  }
  void Integer(int32_t n, const char* unit = nullptr, int width = 0) {
    int r = room();
    if (r > 1) FormatInteger(n, end(), unit, width, r);
  }
  void Value(double x, const char* unit, int decimals) {
    int r = room();
    if (r > 1) FormatValue(x, end(), unit, decimals, 0, r);
  }
  // The step form: the step padded to three places, ", ", then the value.
  void StepForm(int g, double x, const char* unit, int decimals) {
    Integer(g, nullptr, 3);
    Append(", ");
    Value(x, unit, decimals);
  }
  // "1 octaves", "-1 octaves -5 semitones", "0 semitones".
  void OctaveText(int g) {
    // Step 64 is the centre, and both parts carry the sign of the offset: g = 47 is 17 below, so o
    // = -1 and s = -5.
    int d = g - 64, o, s;
    if (g >= 64) {
      o = d / 12;
      s = d % 12;
    } else {
      o = -((64 - g) / 12);
      s = -((64 - g) % 12);
    }
    if (o != 0) {
      Integer(o, "octaves");
      if (s != 0) {
        Append(" ");
        Integer(s, "semitones");
      }
    } else {
      Integer(s, "semitones");
    }
  }
  // Seconds as "1.5 sec", "0.25 sec" or "40 msec", with a unit suffix for beat-synced times.
  void Seconds(double s, const char* secUnit, const char* msecUnit) {
    // Below 0.1 s the value is rounded to whole milliseconds by adding a half before the cut:
    // 0.0996 s gives 100.1, shown as 100.
    if (s >= 1.0) Value(s, secUnit, 1);
    else if (s >= 0.1) Value(s, secUnit, 2);
    else Integer(int32_t(s * 1000.0 + 0.5), msecUnit);
  }
};

// The rate of the tables this thread reads (an engine's own, else the last published).
double SampleRate() {
  // The fallback keeps the divisions by the rate defined while no table rate is set.
  const int32_t r = CurrentTableRate();
  return r > 0 ? double(r) : 44100.0;
}

}  // namespace

void CComplexMidiSynthPreset::FormatParameterValue(int32_t value, int32_t index, char* text, int32_t size) {
  if (!text || size < 1) return;
  text[0] = 0;
  TextOut out{text, size < kTextCap ? size : kTextCap};
  const ParameterInfo& info = GetParameterInfo(index);
  if (info.discrete) {
    // Name lists serve discrete rows alone: Tune Spread has a list but is continuous, so it goes
    // on to display type 20.
    if (info.valueNames) {
      int32_t item = value < 0 ? 0 : value >> 7;
      if (item < GetParameterItemCount(index)) {
        const char* entry = info.valueNames[item];
        const char* cut = std::strchr(entry, '\n');
        int len = cut ? int(cut - entry) : int(std::strlen(entry));
        std::snprintf(text, size_t(out.size), "%.*s", len, entry);
      } else {
        out.Integer(item);  // past the list: the item number rather than a text that does not exist
      }
    } else {
      out.Integer(value);
    }
    return;
  }
  // Step 127 begins at word 127 * 128 = 16256. The word is clamped at both ends before the shift
  // because g indexes the lookup tables below.
  int32_t w = value > 16255 ? kMaxParameterWord : (value < 0 ? 0 : value);
  int g = w >> 7;
  int f = 0;
  // f is the current step of the row that governs this one, so one word can read differently as
  // that setting changes. Index 0 stands for no governing row.
  if (index < kFirstDialogCommand && info.displayMode != 0) f = GetParameterWord(info.displayMode) >> 7;
  switch (info.displayType) {
    case 1:
      out.Integer(g - 64);
      out.Append(" cents, ");
      out.Value(440.0 * double(CentRatioTable[g - 64 + kCentRatioBias]), "Hz", 1);
      break;
    case 2:
    case 4:
      out.Seconds(double(EnvelopeTimeTable[g]) / SampleRate(), "sec", "msec");
      break;
    case 3: out.StepForm(g, LinearUnitCurve[g], nullptr, 3); break;
    case 5: out.StepForm(g, SemitoneFrequencyTable[g], "Hz", 1); break;
    case 6: out.StepForm(g, RatioCurve[g], "Hz", 2); break;
    // 2.8125 is 360 / 128, so step 64 reads 180 and step 127 is cut from 357.19 to 357.
    case 7: out.Integer(int32_t(g * 2.8125), "Degrees"); break;
    case 8: out.Value(std::trunc(double(ShortTimeTable[g]) * 1000.0 / SampleRate()), "msec", 1); break;
    case 9: out.StepForm(g, BipolarCurve[g], nullptr, 3); break;
    case 10: {
      double t = RatioCurve[g];
      out.Value(t, "sec", t >= 1.0 ? 1 : 2);
      break;
    }
    case 11: out.StepForm(g, ResonanceCurve[g], nullptr, 1); break;
    // Each doubling of the gain adds 6 dB, so a gain of 2 shows 6.0.
    case 12: out.StepForm(g, 6.0 * std::log2(double(GainCurve[g])), "dB", 1); break;
    case 13: out.Integer(g - 64, "cents"); break;
    case 14:
      // Mode 2 is "Fixed Freq Osc" in the sync list, where the step is a note and not an offset.
      if (f == 2) FormatNoteName(g, text, out.size);
      else out.OctaveText(g);
      break;
    case 15:
      if (f == 1) FormatNoteName(g, text, out.size);
      else if (f == 3) out.Value(RatioCurve[g], "Hz", 2);
      else if (f == 2) out.Integer(g);
      else if (f == 0) out.OctaveText(g);
      else out.Integer(g);
      break;
    case 16:
    case 18: out.Integer(g - 64); break;
    case 17:
      // One step is 1/32 s, so step 16 is 0.5 s, one beat at 120 BPM.
      if (f != 0) out.Seconds(g * 0.03125, "sec (@120 BPM)", "msec (@120 BPM)");
      else out.Seconds(double(EnvelopeTimeTable[g]) / SampleRate(), "sec", "msec");
      break;
    case 19: out.StepForm(g, 2.0 * double(LinearUnitCurve[g]), nullptr, 3); break;
    case 20: out.Value(g * 0.0625, "cents", 1); break;
    case 21:
      if (f != 0) {
        // On the logarithmic step scale half a dB goes with a semitone: g = 52 gives -6.0 dB and
        // "-1 octaves".
        out.Value((g - 64) * 0.5, "dB", 1);
        out.Append(", ");
        out.OctaveText(g);
      } else {
        out.StepForm(g, LinearUnitCurve[g], nullptr, 3);
      }
      break;
    // Two steps share one table entry and the index runs from 63 to 126, so the upper part of the
    // table is spread over the whole control.
    case 22: out.StepForm(g, SemitoneFrequencyTable[63 + g / 2], "Hz", 1); break;
    case 23: out.StepForm(g, AmountCurve[g], nullptr, 3); break;
    case 24: out.Value(LRRatioTable[g], nullptr, 2); break;
    case 25:
      if (f != 0) {
        // Synced rates mirror around step 64: 62 gives 1/3, 63 gives 1/2, 64 gives 1 and 65 gives
        // 2.
        if (g < 64) {
          out.Append("1/");
          out.Integer(65 - g);
        } else {
          out.Integer(g - 63);
        }
      } else {
        out.StepForm(g, RatioCurve[g], "Hz", 2);
      }
      break;
    default: out.Integer(g); break;
  }
}

void CComplexMidiSynthPreset::GetParameterDisplay(int32_t index, char* text, int32_t size) {
  // A row at or past kStoreParamCount is formatted from word 0, which for a discrete row with a
  // list is its first entry.
  int32_t word = index < kStoreParamCount ? GetParameterWord(index) : 0;
  FormatParameterValue(word, index, text, size);
}

}  // namespace qv
