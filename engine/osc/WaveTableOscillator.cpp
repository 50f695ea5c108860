/*
 * Turns a modulator's parameter words and its note into the table, phase increment, gain and
 * render function that the kernels work with. NoteOn latches the settings and sets the starting
 * pitch and phase. While a table note sounds, its kernel calls UpdatePitch in each block that it
 * renders and then advances the glide itself. SelectRenderKernels depends on the wave type, mode
 * and wiring, so it has to run again when one of them changes. The two idle marks differ in use:
 * state mutes the gain, while hardState tells the next NoteOn whether it may continue from the old
 * phase and pitch.
 */
#include "osc/WaveTableOscillator.h"

#include <cmath>

#include "core/DspPrimitives.h"
#include "core/EngineContext.h"
#include "core/ModulatorMath.h"
#include "osc/WavetableSets.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

namespace qv {

namespace {

// Table family of the 1024-sample bank for the table waves; -1 for the others.
int32_t FamilyOfWave(int32_t wave) {
  switch (wave) {
    case kModWaveSine: return 0;
    case kModWaveTriangle: case kModWaveTriangleSH: return 1;
    case kModWaveSquare: return 2;
    // Both sawtooth directions read the same table; SetupWaveform turns one into the other with
    // waveSign.
    case kModWaveSawtooth: case kModWaveRevSawtooth:
    case kModWaveSawtoothSH: case kModWaveRevSawtoothSH: return 3;
    default: return -1;
  }
}

// This range test and the comparisons in SelectRenderKernels and UpdatePitch rely on the order of
// ModWaveType.
bool IsPatternWave(int32_t w) { return w >= kModWavePattern1SH && w <= kModWavePattern2Glide; }
bool IsControlRateMode(int32_t m) { return m == kModSyncToBeat || m == kModLowFreqOsc; }

constexpr int32_t kBandCount = 22;

}  // namespace

CWaveTableOscillator::CWaveTableOscillator(int32_t rate, int16_t points, int32_t type,
                                           CSharedEngineState* shared, bool voice, int32_t unison)
    : CMIDISynth(rate, points, type, shared), perVoice(voice), unisonIndex(unison) {
  // Until a note binds a table, read the (always present) sine array rather than nothing.
  readTable = SineTable1024;
  length = 1024;
  // The mask wraps a 16.16 phase and works only for power-of-two lengths: 1024 * 65536 - 1 has its
  // low 26 bits set.
  phaseMask = length * 65536 - 1;
  hardState = kModuleIdle;
  // Engine-wide oscillators feed every voice: they only count their consumers.
  if (perVoice) SetConsumerStorage(consumerStorage_, kConsumerCapacity);
}

int32_t CWaveTableOscillator::Step(int32_t i, int32_t maxStep) const {
  return WordStep(Word(i), maxStep);
}

float CWaveTableOscillator::KeyLevel(int32_t note) const {
  const int32_t n = note < 0 ? 0 : (note > 127 ? 127 : note);
  const int32_t b = KeyBandTable[n];
  // Notes 126 and 127 lie in the top band, whose upper neighbour is itself.
  const int32_t b1 = b + 1 < kBandCount ? b + 1 : kBandCount - 1;
  // The weights are addressed as one flat array, where the note's entry gives the offset of its
  // pair.
  const float* w = &CosineInterpWeights[0][0] + KeyBandWeightTable[n];
  const ParameterValue* bands = Word(ModulatorWord::LevelScalingBand0);
  const double l0 = LookupParamCurve(LoadParameterWord(bands + b), LinearUnitCurve);
  const double l1 = LookupParamCurve(LoadParameterWord(bands + b1), LinearUnitCurve);
  return float(2.0 * (l0 * w[0] + l1 * w[1]));
}

float CWaveTableOscillator::LevelScaleNow() const {
  // A bypass word of 0 means that scaling is active. Engine-wide oscillators follow no note, so
  // they stay at 1.
  if (perVoice && LoadParameterWord(Word(ModulatorWord::LevelScalingBypass)) == 0) return KeyLevel(note);
  return 1.0f;
}

float CWaveTableOscillator::BlockGain() const {
  if (state == kModuleIdle) return 0.0f;
  return float(LookupParamCurve(LoadParameterWord(Word(ModulatorWord::Volume)), LinearUnitCurve)) *
         levelScale * waveSign;
}

CWaveTableOscillator::Tuning CWaveTableOscillator::TunePitch(int32_t p, int32_t fineCents) const {
  const int16_t t = engine->GetPitchOffset(p, unisonIndex, randomPitch);
  // The offset counts sixteenths of a cent. The shift rounds down and the mask keeps the positive
  // rest: -5 gives -1 cent plus 11/16, which is -5/16.
  Tuning r{p, fineCents + (t >> 4), SixteenthCentRatioTable[t & 15]};
  if (r.fine >= 100) {
    // 250 cents become 2 semitones and 50 cents.
    const int32_t q = r.fine / 100;
    r.note += q;
    r.fine -= 100 * q;
  } else if (r.fine <= -100) {
    // The mirrored case: -250 gives 150 / 100 + 1 = 2, so the note drops by 2 and -50 cents
    // remain. Exactly -100 gives one semitone and 0 cents.
    const int32_t q = (-100 - r.fine) / 100 + 1;
    r.note -= q;
    r.fine += 100 * q;
  }
  return r;
}

int32_t CWaveTableOscillator::TableNoteFor(int32_t p) const {
  const int32_t s = Step(ModulatorWord::FreqMultiplier, 15);
  // "Tone" shifts the table choice but not the pitch: at 127 it cancels the added 127, at 100 it
  // selects a table 27 notes higher, up to the clamp.
  const int32_t w = HarmonicSemitoneTable[s + 1] - Step(ModulatorWord::Tone, 127) + p + 127;
  return w < 0 ? 0 : (w > 127 ? 127 : w);
}

double CWaveTableOscillator::BaseIncrement(const Tuning& t) const {
  // The increment is relative to the pitch at which the bound table was built, so the table must
  // be selected before this is called.
  int32_t i = t.note - baseNote + kSemitoneStepBias;
  i = i < 0 ? 0 : (i > 255 ? 255 : i);
  const int32_t s = Step(ModulatorWord::FreqMultiplier, 15);
  // Multiplier step s plays harmonic s + 1, so step 2 triples the increment.
  return double(SemitoneStepTable[i]) * std::exp2(double(t.fine - baseCents) / 1200.0) * double(s + 1);
}

void CWaveTableOscillator::CopyRecord(const WaveTableRecord* r) {
  // Records exist from start-up, tables from the first rate build: keep the old table until then.
  if (!r || !r->ReadTable) return;
  // These fields belong together: an increment computed from one record's base pitch would be out
  // of tune on another table. Callers that change the table refresh phaseMask afterwards.
  readTable = r->ReadTable;
  length = r->Length;
  baseNote = r->BaseNote;
  baseCents = r->BaseCents;
  incrementPerHertz = r->IncrementPerHertz;
}

void CWaveTableOscillator::SelectTable() {
  const int32_t family = FamilyOfWave(waveType);
  if (family >= 0) CopyRecord(GetWaveTableRecord(kWaveBank1024, family, tableNote));
}

void CWaveTableOscillator::SetupWaveform(bool restart) {
  if (FamilyOfWave(waveType) >= 0) {
    waveSign = (waveType == kModWaveRevSawtooth || waveType == kModWaveRevSawtoothSH) ? -1.0f : 1.0f;
    SelectTable();
  } else if (waveType == kModWaveRandomSH || waveType == kModWaveRandomGlide) {
    waveSign = 1.0f;
    if (restart && waveType == kModWaveRandomGlide) lineTarget = 0.0;
  } else if (IsPatternWave(waveType)) {
    // The pattern waves restore the sign a note-off cleared, or a pattern would stay silent
    // from its second note on.
    waveSign = 1.0f;
    const bool second = waveType >= kModWavePattern2SH;
    // Bind comes first because the starting level below reads the pattern's bypass flag, levels
    // and curve.
    pattern.Bind(engine->GetUnitBlock(second ? kBlockPattern2 : kBlockPattern1));
    if (restart) {
      const double level = LookupParamCurve(LoadParameterWord(Word(ModulatorWord::Volume)), LinearUnitCurve) * levelScale;
      const double first =
          pattern.bypassed ? level : LookupParamCurve(LoadParameterWord(pattern.levels), pattern.curve) * level;
      // The glide kernel starts each new line at lineTarget, so the first line begins at the first
      // step's level.
      if (waveType == kModWavePattern1Glide || waveType == kModWavePattern2Glide)
        lineTarget = first;
      else
        previousSample = float(first);
    }
  }
}

void CWaveTableOscillator::NoteOn() {
  modulationType = Step(ModulatorWord::ModulationType, 1);
  // Step 64 is the centre, giving -64..63 semitones.
  coarse = int16_t(Step(ModulatorWord::CoarseTune, 127) - 64);
  fine = int16_t(Step(ModulatorWord::FineTune, 127) - 64);
  mode = Step(ModulatorWord::Mode, 3);
  // A step past the list selects nothing: the wave stays as it was.
  const int32_t w = LoadParameterWord(Word(ModulatorWord::WaveType)) >> 7;
  if (w >= 0 && w <= kModWaveLast) waveType = w;

  tableNote = 0;
  noiseState = 0.0;
  holdCountdown = blockSize;
  pattern.index = -1;
  state = kModuleHeld;
  mono = engine->IsMono();
  legato = engine->IsLegato();
  if (perVoice) {
    // A new attack restarts the vibrato delay; a legato key keeps the fade it has reached.
    if (hardState == kModuleIdle || !mono || !legato) {
      fadeCounter = 0;
      fade = 0.0f;
    } else {
      // A legato key of a sounding voice: the modulator plays on as its voice does, without the
      // start delay's silent blocks (a sweep that stopped for them would click).
      startDelay = 0;
    }
  } else {
    if (LoadParameterWord(Word(ModulatorWord::PolyMode)) == 0) return;
    SelectRenderKernels();
  }
  // This must precede SetupWaveform, which scales a pattern's first level by it.
  levelScale = LevelScaleNow();

  // These waves need neither table nor pitch, so they return once seeded. The sign is restored
  // because NoteOff set it to 0, which would keep the gain at 0.
  if (waveType == kModWaveNoise || waveType == kModWaveRandomSH || waveType == kModWaveRandomGlide) {
    seed = uint32_t(EngineRandom());
    waveSign = 1.0f;
    if (waveType == kModWaveRandomGlide) lineValue = lineTarget = 0.0;
    return;
  }

  // A fixed frequency undoes the centring and uses the raw step 0..127 as its note.
  const int32_t p = mode == kModSyncToNote ? note + coarse : (mode == kModFixedFreq ? coarse + 64 : 0);
  const uint32_t x = NextModRandom(uint32_t(engine->GetRandomSeed()));
  // Storing the advanced seed in the engine makes the next draw continue the sequence. UpdatePitch
  // reuses randomPitch, so the detuning drawn here lasts for the whole note.
  engine->SetRandomSeed(int32_t(x));
  randomPitch = int32_t(x & 0x7fff);
  const Tuning t = TunePitch(p, fine);
  coarse = int16_t(coarse + (t.note - p));
  fine = int16_t(t.fine);
  tableNote = IsControlRateMode(mode) ? 0 : TableNoteFor(t.note);
  SetupWaveform(true);
  // Only a hard-stopped oscillator starts from zero; a sounding one keeps its phase and last
  // sample to avoid a jump. Phase and the offset in effect are cleared together because the phase
  // includes that offset.
  if (hardState == kModuleIdle) {
    previousSample = 0.0f;
    previousGain = 0.0f;
    phaseOffsetInEffect = 0;
    phase = 0;
    previousPmOffset = 0.0f;
  }
  interpolationPoints = 2;
  if (mode == kModFixedFreq) {
    currentIncrement = BaseIncrement(t);  // no sixteenth-cent factor in this mode
    glideBlocks = 0;
    glideStep = 0.0;
    lastIncrement = TruncClamped(currentIncrement, kMaxPhaseStep);
  } else if (mode == kModSyncToNote) {
    const double target = BaseIncrement(t) * t.sixteenth;
    const int32_t blocks = engine->GetPortamentoBlocks();
    // Glide only from a pitch that sounded: after a hard stop (or before any note) the
    // increment is stale or 0, and a glide from there would sweep up from 0 Hz.
    if (mono && blocks > 0 && hardState != kModuleIdle) {
      glideBlocks = blocks;
      // From 1000 to 1500 in 10 blocks the step is 50, which TargetIncrement adds once per block.
      glideStep = (target - currentIncrement) / blocks;
    } else {
      // No glide, or a portamento of 0 blocks: the new pitch at once.
      glideBlocks = 0;
      glideStep = 0.0;
      // The kernels ramp from lastIncrement, so setting it to the target keeps the first block
      // from sliding up from the old pitch.
      lastIncrement = TruncClamped(target, kMaxPhaseStep);
      currentIncrement = target;
    }
  }
  phaseMask = length * 65536 - 1;
  // Set last, since the tests above need to know whether the oscillator was stopped before this
  // note.
  hardState = kModuleHeld;
}

void CWaveTableOscillator::NoteOff() {
  state = kModuleIdle;
  // With hardState idle, the next NoteOn resets the phase and skips the portamento.
  hardState = kModuleIdle;
  waveSign = 0.0f;
}

void CWaveTableOscillator::UpdatePitch() {
  // A straight ramp 0 -> 1 over the vibrato delay: k / D after k blocks.
  const int32_t delay = engine->GetVibratoDelayBlocks();
  if (fadeCounter < delay) {
    // Dividing by the blocks left keeps the ramp straight and lets it end at 1 even if the delay
    // changes midway. With a delay of 4 it gives 0.25, 0.5, 0.75 and 1.
    fade += (1.0f - fade) / float(delay - fadeCounter);
    ++fadeCounter;
    if (fade > 1.0f) fade = 1.0f;
  } else {
    fade = 1.0f;
  }
  levelScale = LevelScaleNow();
  // The tuning words are read again here instead of the latched coarse and fine, so turning them
  // bends a sounding note.
  const int32_t c = Step(ModulatorWord::CoarseTune, 127);
  const int32_t p = mode == kModSyncToNote ? note + c - 64 : c;
  const Tuning t = TunePitch(p, Step(ModulatorWord::FineTune, 127) - 64);
  tableNote = TableNoteFor(t.note);
  // The new record's base pitch has to be in place before BaseIncrement runs below.
  if (waveType <= kModWaveSquare) SelectTable();
  if (mode == kModFixedFreq) {
    currentIncrement = BaseIncrement(t);
    glideStep = 0.0;
  } else if (mode == kModSyncToNote) {
    const double target = BaseIncrement(t) * t.sixteenth;
    if (mono && glideBlocks > 0) {
      // Dividing the remaining distance by the remaining blocks lands on the target even if it
      // moved; with one block left the step covers all of it.
      glideStep = (target - currentIncrement) / glideBlocks;  // aim at the latest target
    } else {
      glideStep = 0.0;
      currentIncrement = target;
      glideBlocks = 0;
    }
  }
  phaseMask = length * 65536 - 1;
  hardState = kModuleHeld;
}

bool CWaveTableOscillator::IsInactive() {
  const ModuleConsumer* c = GetConsumers();
  const int32_t count = GetConsumerCount();
  // Without a consumer list only the count is known, so having no consumers is the sole inactive
  // case.
  if (!c) {
    inactive = count == 0;
    return inactive;
  }
  // More than two consumers count as active without asking them.
  bool all = count <= 2;
  for (int32_t i = 0; all && i < count; ++i) all = c[i].module && c[i].module->IsInactive();
  inactive = all;
  return inactive;
}

bool CWaveTableOscillator::AcceptsBlockRateInput(int port) {
  // The kernels read only the first envelope value of a block.
  if (port == 0) return true;
  if (port != 1) return false;
  const int32_t count = GetConsumerCount();
  if (count <= 2) return true;
  const ModuleConsumer* c = GetConsumers();
  if (!c) return false;
  for (int32_t i = 2; i < count; ++i) {
    if (!c[i].module || !c[i].module->AcceptsBlockRateInput(c[i].port)) return false;
  }
  return true;
}

void CWaveTableOscillator::SelectRenderKernels() {
  // Control-rate kernels then write a single sample, so one consumer that needs the full block
  // forces full output for all.
  bool blockRate = perVoice;
  if (perVoice) {
    const ModuleConsumer* c = GetConsumers();
    for (int32_t i = 0; blockRate && i < GetConsumerCount(); ++i)
      blockRate = c && c[i].module && c[i].module->AcceptsBlockRateInput(c[i].port);
  }
  blockRateOutput = blockRate;

  const bool env = inputs[0].connected && inputs[0].source;
  const bool port1 = inputs[1].connected && inputs[1].buffer;
  const bool self = port1 && inputs[1].buffer == kOwnOutputMarker;
  // Each envelope variant directly follows its plain kernel in ModKernel, so adding e selects it.
  const int e = env ? 1 : 0;
  int32_t k;
  // The order of tests decides: volume 0 wins over every wave, leaving just the DC offset, so
  // noise at volume 0 with an envelope gets kModKernelConstantEnv.
  if (LoadParameterWord(Word(ModulatorWord::Volume)) == 0) {
    k = kModKernelConstant + e;
  } else if (waveType == kModWaveNoise) {
    k = kModKernelNoise + e;
  } else if (waveType >= kModWaveTriangleSH && waveType <= kModWaveRevSawtoothSH) {
    k = kModKernelTableSH + e;
  } else if (waveType == kModWaveRandomSH) {
    k = kModKernelRandomSH + e;
  } else if (waveType == kModWaveRandomGlide) {
    k = kModKernelRandomGlide + e;
  } else if (waveType == kModWavePattern1SH || waveType == kModWavePattern2SH) {
    k = kModKernelPatternSH + e;
  } else if (waveType == kModWavePattern1Glide || waveType == kModWavePattern2Glide) {
    k = kModKernelPatternGlide + e;
  } else if (IsControlRateMode(mode)) {
    // Tested before port 1, because in these modes that input scales the rate instead of
    // modulating phase or frequency.
    k = kModKernelControlTable + e;
  } else if (!port1) {
    k = kModKernelTable + e;
  } else if (self) {
    // Feedback exists only as phase modulation; with frequency modulation selected, the plain
    // table kernel runs and ignores port 1.
    k = modulationType == kModPhaseModulation ? kModKernelSelfPhaseMod + e : kModKernelTable + e;
  } else {
    k = modulationType == kModPhaseModulation ? kModKernelPhaseMod + e : kModKernelFreqMod;
  }
  renderWrite = OscillatorKernels[k];
}

int32_t CWaveTableOscillator::GetKernelIndex() const {
  for (int32_t k = 0; k < kModKernelCount; ++k)
    if (renderWrite == OscillatorKernels[k]) return k;
  return -1;
}

void CWaveTableOscillator::ApplyWaveTypeAndMode() {
  const int32_t w = LoadParameterWord(Word(ModulatorWord::WaveType)) >> 7;
  if (w >= 0 && w <= kModWaveLast) waveType = w;
  mode = Step(ModulatorWord::Mode, 3);
  // Without a restart the pattern's starting level is not loaded again, so a change in mid-note
  // continues from the current values.
  SetupWaveform(false);
  SelectRenderKernels();
}

}  // namespace qv
