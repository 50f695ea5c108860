#include "osc/AdditiveWaveTableSynth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Distortion.h"
#include "core/DspPrimitives.h"
#include "core/EngineContext.h"
#include "params/EngineRandom.h"
#include "core/ModAmount.h"
#include "core/ModulatorMath.h"
#include "osc/AdditiveKernels.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

namespace qv {

namespace {

constexpr int32_t kRingFloats = kAdditiveTableLength + 16;
constexpr int32_t kRingFloatsHighRate = 1024 + 16;

inline int32_t Word(const ParameterValue* block, int32_t i) { return LoadParameterWord(block + i); }
inline int32_t Step(const ParameterValue* block, int32_t i) { return LoadParameterWord(block + i) >> 7; }
inline const ParameterValue* WaveWords(const ParameterValue* block, int k) { return block + OscWord::Wave1 + 6 * k; }
inline float Linear(int32_t word) { return float(LookupParamCurve(word, LinearUnitCurve)); }

// The EQ's gain at a note: a raised-cosine blend of the bands on either side (every 6 semitones;
// band 21 is its own upper neighbour), 1.0 at step 64.
float KeyLevel(const ParameterValue* bands, int32_t note) {
  const int32_t b = KeyBandTable[note];
  const int32_t b1 = b < 21 ? b + 1 : 21;
  const float* w = CosineInterpWeights[KeyBandWeightTable[note] >> 1];  // the table holds float offsets
  return 2.0f * (Linear(Word(bands, b)) * w[0] + Linear(Word(bands, b1)) * w[1]);
}

// A wave's volume word; harmonic 0 (the constant) follows the velocity.
int32_t WaveVolumeWord(const ParameterValue* w, int32_t harmonic, int32_t sensitivity, int32_t velocity) {
  const int32_t word = Word(w, OscWord::WaveVolume);
  return harmonic == 0 ? ScaleModAmount(word, sensitivity, velocity) : word;
}

int32_t WavePhaseOffset(const ParameterValue* w, int32_t sensitivity, int32_t velocity) {
  return ScaleModAmount(Word(w, OscWord::WavePhase), sensitivity, velocity) >> 5;
}

// A record whose tables are built, else null (records exist from start-up, their tables from the
// first rate build).
const WaveTableRecord* BuiltRecord(int bank, int family, int note) {
  const WaveTableRecord* r = GetWaveTableRecord(bank, family, note);
  return r && r->TableStart && r->ReadTable ? r : nullptr;
}

// Carries whole hundreds of cents into the pitch note.
void CarryCents(int32_t* fine, int32_t* p) {
  if (*fine >= 100) {
    const int32_t q = *fine / 100;
    *p += q;
    *fine -= 100 * q;
  } else if (*fine <= -100) {
    const int32_t q = (-100 - *fine) / 100 + 1;
    *p -= q;
    *fine += 100 * q;
  }
}

}  // namespace

CAdditiveWaveTableSynth::CAdditiveWaveTableSynth(int32_t rate, int16_t points, int32_t type,
                                                 CSharedEngineState* shared, int32_t unison,
                                                 CAdditiveWaveTableSynth* master)
    : CMIDISynth(rate, points, type, shared),
      unisonIndex(unison),
      unisonMaster(unison != 0 && master != this ? master : nullptr) {
  if (!unisonMaster) {
    const int32_t floats = rate > 48000 ? kRingFloatsHighRate : kRingFloats;
    for (int i = 0; i < 3; ++i) {
      rings[i] = static_cast<float*>(AllocateAligned(floats, &ringRaw[i], int32_t(sizeof(float))));
      std::memset(rings[i], 0, sizeof(float) * size_t(floats));
    }
  }
  ClearConnections();
  phaseA = 0;
  table.Length = 0;
  SetBlockSize(64, 0);
}

CAdditiveWaveTableSynth::~CAdditiveWaveTableSynth() {
  for (void* raw : ringRaw) {
    if (raw) FreeAligned(raw);
  }
}

void CAdditiveWaveTableSynth::SetBlockSize(int16_t n, int16_t host) {
  // The kernels work four samples at a time on scratch of kAdditiveMaxBlock samples.
  const int16_t kept = int16_t(ClampInt(n & ~3, 4, kAdditiveMaxBlock));
  CMIDISynth::SetBlockSize(kept, host);
  invBlockSize = 1.0f / float(kept);
  controlSubBlock = sampleRate > 48000 ? 128 : 64;
}

float* CAdditiveWaveTableSynth::PlayingRing() const {
  const CAdditiveWaveTableSynth* owner = unisonMaster ? unisonMaster : this;
  return owner->rings[owner->ringPlay];
}

void CAdditiveWaveTableSynth::NoteOn() {
  const ParameterValue* b = parameterBlock;
  // 1. Level; a silent or bypassed oscillator drops out of the render list.
  if (Step(b, OscWord::Volume) > 0 && Step(b, OscWord::Bypass) == 0) {
    level = Linear(Word(b, OscWord::Volume));
    inactive = false;
  } else {
    level = 0.0f;
    inactive = true;
  }
  // 2. Note settings.
  saturationLimit = GainCurve[ClampInt(Step(b, OscWord::EqSaturationLevel), 0, 127)];
  const int32_t coarseStep = Step(b, OscWord::CoarseTune);
  int32_t c0 = coarseStep - 64;
  int32_t f0 = Step(b, OscWord::FineTune) - 64;
  averageStep = ClampInt(Step(b, OscWord::AvgFilterLength), 0, 127);
  clipType = int16_t(ClampInt(Step(b, OscWord::EqClip), 0, kDistortionRecordCount - 1));
  syncMode = Step(b, OscWord::SyncMode);
  // 3. Stored-table candidates: only wave 1 sounds (s1), only waves 1 and 2 sound (s2).
  bool s1 = clipType == 0 && averageStep == 0;
  bool s2 = s1;
  // 4. Pitch note.
  int32_t p = syncMode == kFixedFreqOsc ? coarseStep : note + c0;
  // 5. This note's random pitch value, then the engine's pitch offset.
  const uint32_t x = NextModRandom(uint32_t(engine->GetRandomSeed()));
  engine->SetRandomSeed(int32_t(x));
  randomPitch = int32_t(x & 0x7fff);
  const int32_t t = engine->GetPitchOffset(p, unisonIndex, randomPitch);
  f0 += t >> 4;
  const int32_t before = p;
  CarryCents(&f0, &p);  // at most one hundred here
  c0 += p - before;
  coarse = int16_t(c0);
  fine = int16_t(f0);

  // 6. Waves.
  const int32_t sensitivity = Step(b, OscWord::PhaseVelocitySensitivity);
  const bool eqBypassed = Step(b, OscWord::EqBypass) != 0;
  bool tablesBuilt = true;
  audibleCount = 0;
  for (int k = 0; k < kAdditiveWaveCount; ++k) {
    const ParameterValue* w = WaveWords(b, k);
    AdditiveWave& wave = waves[k];
    wave.harmonic = int16_t(ClampInt(Step(w, OscWord::WaveHarmonic), 0, 32));
    wave.waveType = ClampInt(Step(w, OscWord::WaveType), 0, kWaveWhiteNoise);
    const bool toned = wave.waveType >= kWaveTriangle && wave.waveType <= kWaveSawtooth;
    wave.toneOffset = int16_t(toned ? 127 - ClampInt(Step(w, OscWord::WaveTone), 0, 127) : 0);
    wave.op = int16_t(Step(w, OscWord::WaveOperator));
    const int32_t c = ClampInt(HarmonicSemitoneTable[wave.harmonic] + p + wave.toneOffset, 0, 127);
    wave.eqGain = eqBypassed ? 1.0f : KeyLevel(b + OscWord::EqBand0, c);
    const float volume = Linear(WaveVolumeWord(w, wave.harmonic, sensitivity, velocity));
    wave.level = std::min(volume * wave.eqGain * level, saturationLimit);
    if (wave.level != 0.0f) ++audibleCount;
    wave.phaseOffset = int16_t(WavePhaseOffset(w, sensitivity, velocity));
    wave.table = UnityTable;
    if (wave.harmonic > 0) {
      const WaveTableRecord* r = BuiltRecord(kWaveBank512, wave.waveType, c);
      wave.table = r ? r->TableStart : nullptr;  // null: not built yet (checked below)
    }
    if (Step(w, OscWord::WaveVolume) != 0) {
      if (k >= 1) s1 = false;
      if (k >= 2) s2 = false;
    }
  }

  // 7. Mode. Two equal waves 1 and 2 play as two phases of one stored table only when nothing
  // else sounds; otherwise the table is computed, so waves 3..8 are neither dropped nor silenced
  // by wave 1's level in the envelope.
  const ParameterValue* w1 = WaveWords(b, 0);
  const ParameterValue* w2 = WaveWords(b, 1);
  const bool identical = Step(w1, OscWord::WaveVolume) == Step(w2, OscWord::WaveVolume) &&
                         waves[0].waveType == waves[1].waveType && waves[0].toneOffset == waves[1].toneOffset &&
                         waves[0].harmonic == waves[1].harmonic;
  singleTable = identical ? s2 : s1;
  dualPhase = identical && s2;
  noise = singleTable && !dualPhase && waves[0].waveType == kWaveWhiteNoise;
  if (noise) {
    noiseState[0] = noiseState[1] = 0.0;
    noiseSeed = uint32_t(EngineRandom());
  }

  // 8. Table.
  const int32_t oldLength = table.Length;
  const int32_t h1 = waves[0].harmonic;
  if (singleTable) {
    const int32_t tone = waves[0].waveType != kWaveSine ? 127 - ClampInt(Step(w1, OscWord::WaveTone), 0, 127) : 0;
    const int32_t c1 = ClampInt(HarmonicSemitoneTable[h1] + p + tone, 0, 127);
    // Harmonic 0 plays the unit table: only the record's length and pitch are read.
    const WaveTableRecord* r =
        h1 > 0 ? BuiltRecord(kWaveBank1024, waves[0].waveType, c1) : GetWaveTableRecord(kWaveBank512, waves[0].waveType, c1);
    if (!r) {
      tablesBuilt = false;
    } else {
      table = *r;
      if (h1 == 0) {
        table.TableStart = table.ReadTable = UnityTable;
        table.TableEnd = UnityTable + table.Length;
      }
    }
    interpolationPoints = 2;
    startDelay = 0;
  } else {
    // The computed table sums the audible waves' 512-sample tables.
    for (const AdditiveWave& wave : waves)
      if (!wave.table && wave.level != 0.0f) tablesBuilt = false;
    // Time for the first table: one wave per control sub-block.
    int32_t delay = (audibleCount * 64 + 1) / blockSize;
    if (sampleRate > 48000) delay *= 2;
    startDelay = int16_t(delay);
    runningPosition = controlSubBlock - blockSize;
    interpolationPoints = 8;
    if (const WaveTableRecord* r = BuiltRecord(kWaveBank512, kWaveSine, ClampInt(p, 0, 127))) table = *r;
    else tablesBuilt = false;
    float* ring = PlayingRing();
    table.TableStart = table.ReadTable = ring;
    table.TableEnd = ring + table.Length;
  }
  // Before the first rate build the records hold no tables: the note stays silent, and what the
  // kernels could read is the unit table (the wavetable oscillator and the controller LFO wait for
  // their tables the same way).
  for (AdditiveWave& wave : waves)
    if (!wave.table) wave.table = UnityTable;
  if (!tablesBuilt) {
    level = 0.0f;
    inactive = true;
    for (AdditiveWave& wave : waves) wave.level = 0.0f;
    audibleCount = 0;
    table.TableStart = table.ReadTable = UnityTable;
    table.Length = 512;
    table.TableEnd = UnityTable + table.Length;
  }
  const int32_t length = table.Length;

  // 9. A note from rest starts the kernels from rest.
  if (hardState == kModuleIdle) {
    phaseA = phaseB = phaseBOffset = shadowMasterPhase = 0;
    carriedA = carriedB = carriedLevel = carriedIncrement = carriedPmOffset = 0.0f;
  }
  // 10. Table computation restarts.
  seenValid = false;
  pitchKeyValid = false;
  pending = true;
  firstTableDone = false;
  nextWave = 0;
  // 11. Hard sync ratio.
  syncRatio = 1.0f;
  if (syncMode == kSyncToOsc1 && syncMaster && syncMaster->GetTableLength() > 0) {
    syncRatio = float(length) / float(syncMaster->GetTableLength());
  }
  // 12. Clip smoothing for pitches above note 128.
  if (clipType != 0) clipSmoothIndex = ClampInt(p - 128, 0, 127);
  // 13.
  phaseMask = length * 65536 - 1;
  phaseSpan = float(length) * 65536.0f;
  // 14. Start phases of the stored table.
  if (singleTable) {
    if (hardState == kModuleIdle) {
      phaseA = 4 * length * ScaleModAmount(Word(w1, OscWord::WavePhase), sensitivity, velocity);
      phaseB = phaseBOffset = 4 * length * ScaleModAmount(Word(w2, OscWord::WavePhase), sensitivity, velocity);
    } else if (oldLength != 0 && oldLength != length) {
      if (length > oldLength) {
        phaseA *= length / oldLength;
        phaseB *= length / oldLength;
      } else {
        phaseA /= oldLength / length;
        phaseB /= oldLength / length;
      }
    }
  }
  // 15.
  hardState = kModuleHeld;
}

double CAdditiveWaveTableSynth::UpdatePitch() {
  if (noise) return 1.0;
  const ParameterValue* b = parameterBlock;
  const int32_t coarseStep = Step(b, OscWord::CoarseTune);
  const int32_t fineStep = Step(b, OscWord::FineTune);
  const int32_t toneStep = ClampInt(Step(WaveWords(b, 0), OscWord::WaveTone), 0, 127);
  int32_t p = syncMode == kFixedFreqOsc ? coarseStep : note + coarseStep - 64;
  const int32_t t = engine->GetPitchOffset(p, unisonIndex, randomPitch);
  if (pitchKeyValid && pitchKey[0] == coarseStep && pitchKey[1] == fineStep && pitchKey[2] == toneStep &&
      pitchKey[3] == t) {
    return currentIncrement;
  }
  pitchKey[0] = coarseStep;
  pitchKey[1] = fineStep;
  pitchKey[2] = toneStep;
  pitchKey[3] = t;
  pitchKeyValid = true;
  int32_t f = fineStep - 64 + (t >> 4);
  const float factor = SixteenthCentRatioTable[t & 15];
  CarryCents(&f, &p);
  coarse = int16_t(syncMode == kFixedFreqOsc ? p : p - note);
  fine = int16_t(f);

  double multiple = 1.0;
  if (interpolationPoints == 2) {
    const int32_t h1 = waves[0].harmonic;
    multiple = h1;
    // Harmonic 0 keeps the constant table it got at note start (it never moves anyway).
    const int32_t c = ClampInt(HarmonicSemitoneTable[h1] - toneStep + p + 127, 0, 127);
    const WaveTableRecord* r = h1 > 0 ? BuiltRecord(kWaveBank1024, waves[0].waveType, c) : nullptr;
    if (r) {
      table.BaseCents = r->BaseCents;
      table.BaseNote = r->BaseNote;
      table.Length = r->Length;
      table.ReadTable = r->ReadTable;
      table.TableEnd = r->ReadTable + r->Length;
      table.IncrementPerHertz = r->IncrementPerHertz;
    }
  }
  const int32_t q = ClampInt(p + 128 - table.BaseNote, 0, 255);
  double increment = double(SemitoneStepTable[q]) * std::exp2((f - table.BaseCents) / 1200.0) * multiple;
  if (syncMode != kFixedFreqOsc) increment *= double(factor);
  currentIncrement = increment;
  phaseMask = table.Length * 65536 - 1;
  return increment;
}

float CAdditiveWaveTableSynth::GetEnvelopeLevelScale() const {
  return interpolationPoints == 2 && level != 0.0f ? waves[0].level : 1.0f;
}

void CAdditiveWaveTableSynth::SelectRenderKernels() {
  const bool am = InputBuffer(2) != nullptr;
  const bool fm = InputBuffer(3) != nullptr;
  const bool pm = InputBuffer(4) != nullptr;
  const bool sync = syncMode == kSyncToOsc1 && syncMaster != nullptr;
  AdditiveKernelPair k;
  if (level == 0.0f) {
    k = GetAdditiveLevelZeroKernels(am);
  } else if (interpolationPoints == 2) {
    if (sync) {
      k = GetAdditiveSyncKernels(false, am, fm);
    } else if (noise) {
      k = GetAdditiveNoiseKernels(am);
    } else if (!dualPhase) {
      k = GetAdditive2PointKernels(kAdditiveSingle, AdditiveModulation2Point(am, fm, pm));
    } else {
      const int32_t op = waves[1].op;
      if (op < kWaveAdd || op > kWaveMultiply) return;  // no member for another operator
      k = GetAdditive2PointKernels(kAdditiveSum + op, AdditiveModulation2Point(am, fm, pm));
    }
  } else {
    k = sync ? GetAdditiveSyncKernels(true, am, fm) : GetAdditive8PointKernels(AdditiveModulation8Point(am, fm, pm));
  }
  renderWrite = k.write;
  renderAdd = k.add;
}

}  // namespace qv
