#include "osc/WavetableSets.h"

#include <cmath>
#include <complex>
#include <cstring>

#include "core/DspPrimitives.h"
#include "params/LookupTables.h"
#include "params/PublishedTable.h"

namespace qv {

WaveTableBank WavetableSets[2];
const WaveTableRecord* SlotWaveTableRecords[2][kRateSlotCount];
const int16_t* WaveSourceTables[kWaveFamilyCount * 128];

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSourceFamilies = 4;  // triangle, square, sawtooth, impulse

int16_t gSource[kSourceFamilies][kWaveSourceTables][kWaveSourceLength];
bool gSourceGenerated = false;

// One build of a bank for one sample rate and reference pitch: the records, one table slot per
// family 1..4 and note, and the silent table. Kept until teardown, so a rate met again is
// published without a rebuild and a table pointer an oscillator holds stays readable.
struct BankBuild {
  int32_t rate;
  int16_t referencePitch;
  WaveTableRecord records[kWaveFamilyCount * kWaveNoteCount];
  void* poolRaw;
  float* pool;  // (kWaveFamilyCount - 1) * 128 slots of length + guard floats
  void* silentRaw;
  float* silent;
  BankBuild* next;
};
BuiltTableSets<BankBuild> gBuilds[2];
// Published between AllocateWavetableRecords and the first build: records whose tables are null.
WaveTableRecord gUnbuilt[2][kWaveFamilyCount * kWaveNoteCount];
bool gAllocated = false;

constexpr int BankLength(int bank) { return bank == kWaveBank512 ? 512 : 1024; }

// In-place radix-2 inverse DFT: x[i] = sum_k c[k] e^(+2 pi i k i / n); twiddle[k] = e^(2 pi i k / n).
void InverseFft(std::complex<double>* c, int n, const std::complex<double>* twiddle) {
  for (int i = 1, j = 0; i < n; ++i) {
    int bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(c[i], c[j]);
  }
  for (int len = 2; len <= n; len <<= 1) {
    const int stride = n / len;
    for (int k = 0; k < len / 2; ++k) {
      const std::complex<double> w = twiddle[k * stride];
      for (int i = 0; i < n; i += len) {
        const std::complex<double> u = c[i + k];
        const std::complex<double> v = c[i + k + len / 2] * w;
        c[i + k] = u + v;
        c[i + k + len / 2] = u - v;
      }
    }
  }
}

// Mean of the sawtooth in full-scale units: grows with the table number.
double SawtoothMean(int j) {
  return j <= 48 ? 0.075 + (0.15 - 0.075) * j / 48.0 : 0.15 + (0.36 - 0.15) * (j - 48) / 47.0;
}

void GenerateSources() {
  std::complex<double> c[kWaveSourceLength];
  std::complex<double> twiddle[kWaveSourceLength / 2];
  for (int k = 0; k < kWaveSourceLength / 2; ++k) twiddle[k] = std::polar(1.0, 2.0 * kPi * k / kWaveSourceLength);
  const double impulseCentre = 2.0 * kPi * 511.0 / kWaveSourceLength;
  // The square and sawtooth jumps fall half a sample before samples 0 (and 512 for the square),
  // so sample 0 starts the cycle (the square's high half, the sawtooth's minimum) rather than
  // sitting at the mid-point of the jump.
  const double halfSample = kPi / kWaveSourceLength;
  for (int fam = 0; fam < kSourceFamilies; ++fam) {
    for (int j = 0; j < kWaveSourceTables; ++j) {
      const int top = WaveSourceHarmonicLimit(j);
      for (auto& v : c) v = 0.0;
      for (int n = 1; n <= top; ++n) {
        // Taper the top quarter of the band with a raised cosine.
        const double knee = 0.75 * top;
        const double taper = n <= knee ? 1.0 : 0.5 + 0.5 * std::cos(kPi * (n - knee) / (0.25 * top + 1.0));
        const bool odd = (n & 1) != 0;
        switch (fam) {
          case 0:  // triangle: -cos, odd harmonics 1/n^2 (minimum at 0, maximum mid-cycle)
            if (odd) c[n] = -taper / (double(n) * n);
            break;
          case 1:  // square: sin, odd harmonics 1/n (positive first half)
            if (odd) c[n] = std::complex<double>(0.0, -taper / n) * std::polar(1.0, n * halfSample);
            break;
          case 2:  // sawtooth: -sin, all harmonics 1/n (rising ramp)
            c[n] = std::complex<double>(0.0, taper / n) * std::polar(1.0, n * halfSample);
            break;
          default:  // impulse: equal amplitudes in cosine phase around sample 511
            c[n] = std::polar(taper, -n * impulseCentre);
            break;
        }
      }
      InverseFft(c, kWaveSourceLength, twiddle);
      double peak = 0.0;
      for (const auto& v : c) peak = std::fmax(peak, std::fabs(v.real()));
      double scale, mean = 0.0;
      if (fam == 3) {
        scale = 30000.0 / 32768.0 / peak;
      } else if (fam == 2) {
        mean = SawtoothMean(j);
        scale = (27500.0 / 32768.0 - mean) / peak;
      } else {
        scale = 27500.0 / 32768.0 / peak;
      }
      for (int i = 0; i < kWaveSourceLength; ++i) {
        const double s = (c[i].real() * scale + mean) * 32768.0;
        gSource[fam][j][i] = int16_t(std::lrint(std::fmin(32767.0, std::fmax(-32768.0, s))));
      }
    }
  }
  gSourceGenerated = true;
}

// Each record pointer is stored whole (release): a reader gets a complete old or new record.
// slot -1: only the records published last.
void PublishRecords(int bank, int slot, WaveTableRecord* records) {
  if (slot >= 0 && slot < kRateSlotCount)
    __atomic_store_n(&SlotWaveTableRecords[bank][slot], records, __ATOMIC_RELEASE);
  for (int f = 0; f < kWaveFamilyCount; ++f) {
    WaveTableFamily& fam = WavetableSets[bank].Families[f];
    for (int n = 0; n < kWaveNoteCount; ++n)
      __atomic_store_n(&fam.Records[n], records ? &records[f * kWaveNoteCount + n] : nullptr, __ATOMIC_RELEASE);
  }
}

BankBuild* NewBankBuild(int bank, int32_t sampleRate, int16_t referencePitch) {
  BankBuild* b = new BankBuild();
  b->rate = sampleRate;
  b->referencePitch = referencePitch;
  const int slot = BankLength(bank) + kWaveGuard;
  b->pool = static_cast<float*>(
      AllocateAligned((kWaveFamilyCount - 1) * kWaveNoteCount * slot, &b->poolRaw, int32_t(sizeof(float))));
  std::memset(b->pool, 0, sizeof(float) * size_t((kWaveFamilyCount - 1) * kWaveNoteCount * slot));
  b->silent = static_cast<float*>(AllocateAligned(slot, &b->silentRaw, int32_t(sizeof(float))));
  std::memset(b->silent, 0, sizeof(float) * size_t(slot));
  return b;
}

void PublishRecordsEverywhere(int bank, WaveTableRecord* records) {
  for (int slot = 0; slot < kRateSlotCount; ++slot) PublishRecords(bank, slot, records);
}

void FreeBank(int bank) {
  PublishRecordsEverywhere(bank, nullptr);
  gBuilds[bank].ReleaseAll([](BankBuild* b) {
    FreeAligned(b->poolRaw);
    FreeAligned(b->silentRaw);
    delete b;
  });
}

// Source table for a note of a family (1..4): the table whose harmonics all lie below half the
// playing rate, starting at the natural choice j (clamped to the last table, 95, for notes past
// it). Null when none fits: the note then plays the sine.
const int16_t* ChooseSource(int family, int j, double fundamental, double nyquist) {
  for (int t = j < 0 ? 0 : (j >= kWaveSourceTables ? kWaveSourceTables - 1 : j); t < kWaveSourceTables; ++t) {
    if (WaveSourceHarmonicLimit(t) * fundamental < nyquist) return WaveSourceTables[family * 128 + t];
  }
  return nullptr;
}

void FillBank(int bank, BankBuild& s, int32_t sampleRate, int16_t referencePitch) {
  const int L = BankLength(bank);
  const int slot = L + kWaveGuard;
  const double F = sampleRate;
  const bool halfRate = bank == kWaveBank1024 && sampleRate > 48000;
  const double Fb = halfRate ? F / 2.0 : F;
  const double b = Fb / L;
  int16_t B, C;
  FrequencyToNote(b, referencePitch, &B, &C);
  // Notes below the base note borrow its table; a base note beyond 0..127 is held inside.
  const int ownerFrom = B < 0 ? 0 : (B > 127 ? 127 : B);
  const int sourceOffset = bank == kWaveBank512 ? 12 : 0;
  float* const sine = bank == kWaveBank512 ? SineTable512 : SineTable1024;
  const double nyquist = F / 2.0;

  for (int k = 0; k < kWaveFamilyCount; ++k) {
    WaveTableRecord* records = &s.records[k * kWaveNoteCount];
    for (int n = kWaveNoteCount - 1; n >= 0; --n) {
      float* table;
      if (k == 0) {
        table = sine;
      } else if (n < ownerFrom) {
        table = records[ownerFrom].TableStart;
      } else {
        const double f = NoteToFrequency(n, 0, referencePitch);
        const double r = std::fmax(1.0, f / b);
        const long double hx = L / (r * Fb * 0.00005L);
        const int h = hx < 1e6L ? int(hx) : 1000000;
        const int16_t* src = h >= 2 ? ChooseSource(k, n - B + sourceOffset, f, nyquist) : nullptr;
        if (h == 0) {
          table = s.silent;
        } else if (!src) {
          table = sine;
        } else {
          table = s.pool + ((k - 1) * kWaveNoteCount + n) * slot;
          const int stride = kWaveSourceLength / L;
          for (int i = 0; i < L; ++i) table[i] = src[i * stride] / 32768.0f;
          for (int i = 0; i < kWaveGuard; ++i) table[L + i] = table[i];
        }
      }
      WaveTableRecord& rec = records[n];
      rec.TableStart = table;
      rec.ReadTable = table;
      rec.TableEnd = table + L;
      rec.Length = L;
      rec.LoopStart = 0;
      rec.LoopEnd = L;
      rec.BuildRate = float(Fb);
      rec.BaseFrequency = b;
      rec.IncrementPerHertz = 65536.0 / b;
      rec.BaseNote = B;
      rec.BaseCents = C;
      if (halfRate) {
        rec.BaseNote = int16_t(B + 12);
        rec.IncrementPerHertz = 65536.0 / b * 0.5;
      }
    }
  }
}

void BuildBank(int bank, int32_t sampleRate, int16_t referencePitch) {
  BindWaveSourceTables();
  AllocateWavetableRecords();
  BankBuild* build = gBuilds[bank].FindOrBuild(
      [&](const BankBuild& b) { return b.rate == sampleRate && b.referencePitch == referencePitch; },
      [&] {
        BankBuild* b = NewBankBuild(bank, sampleRate, referencePitch);
        FillBank(bank, *b, sampleRate, referencePitch);
        return b;
      });
  PublishRecords(bank, RateSlotForBuild(sampleRate), build->records);
}

}  // namespace

int32_t WaveSourceHarmonicLimit(int32_t j) {
  // A base note lies within half a semitone of the bank's base frequency, so table j's note sits
  // at most j + 0.5 semitones above it: keep every harmonic below 512 * 2^(-(j + 0.5) / 12).
  return int32_t(0.999 * 512.0 * std::exp2(-(j + 0.5) / 12.0));
}

// The index never changes once bound (the entries that hold no table stay null from the start),
// so readers never see an entry pass through null.
void BindWaveSourceTables() {
  if (gSourceGenerated) return;
  GenerateSources();
  for (int fam = 0; fam < kSourceFamilies; ++fam) {
    for (int j = 0; j < kWaveSourceTables; ++j) WaveSourceTables[(fam + 1) * 128 + j] = gSource[fam][j];
  }
}

void AllocateWavetableRecords() {
  if (gAllocated) return;
  gAllocated = true;
  for (int bank = 0; bank < 2; ++bank) {
    for (int f = 0; f < kWaveFamilyCount; ++f) {
      WaveTableFamily& fam = WavetableSets[bank].Families[f];
      fam.Count = kWaveNoteCount;
      for (int n = 0; n < kWaveNoteCount; ++n) fam.NoteMap[n] = n;
    }
    PublishRecordsEverywhere(bank, gUnbuilt[bank]);
  }
}

void FreeWavetableRecords() {
  FreeBank(kWaveBank512);
  FreeBank(kWaveBank1024);
  gAllocated = false;
}

void BuildWavetableSet512(int32_t sampleRate, int16_t referencePitch) {
  BuildBank(kWaveBank512, sampleRate, referencePitch);
}

void BuildWavetableSet1024(int32_t sampleRate, int16_t referencePitch) {
  BuildBank(kWaveBank1024, sampleRate, referencePitch);
}

}  // namespace qv
