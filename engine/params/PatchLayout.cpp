// The PatchImage layout, generated from one table per unit: which parameter (by its code) each
// word of the unit's block holds. Parameters no unit reads fill the common block in index order.
#include "params/PatchLayout.h"

#include <cstdio>

#include "params/ParameterTable.h"

namespace qv {
namespace {

// `count` words from `firstWord`, `stride` apart, holding the codes `format` gives for the unit
// number (when the unit repeats) and then k = firstNumber, firstNumber + 1, ...
struct WordRun {
  // Counted from the start of the unit's block; Place adds the block's own start.
  int32_t firstWord;
  int32_t count;
  int32_t stride;
  const char* format;
  int32_t firstNumber;
};
// With a count of 1 the stride is never applied, and a format with no place for k simply ignores
// the extra argument.
#define QV_WORD(word, format) {word, 1, 0, format, 0}

// ---- one table per unit ----

const WordRun kOscWords[] = {
    QV_WORD(OscWord::Bypass, "o%dbp"),     QV_WORD(OscWord::EqBypass, "o%deb"),
    QV_WORD(OscWord::Volume, "o%dvl"),     QV_WORD(OscWord::FineTune, "o%dfn"),
    QV_WORD(OscWord::CoarseTune, "o%dct"), QV_WORD(OscWord::SyncMode, "o%dsn"),
    QV_WORD(OscWord::EqSaturationLevel, "o%des"), QV_WORD(OscWord::AvgFilterLength, "o%dav"),
    // The eight waves, six words each.
    {OscWord::Wave1 + OscWord::WaveHarmonic, 8, 6, "o%dh%d", 1},
    {OscWord::Wave1 + OscWord::WaveVolume, 8, 6, "o%dv%d", 1},
    {OscWord::Wave1 + OscWord::WaveType, 8, 6, "o%dt%d", 1},
    {OscWord::Wave1 + OscWord::WavePhase, 8, 6, "o%dp%d", 1},
    {OscWord::Wave1 + OscWord::WaveOperator, 8, 6, "o%do%d", 1},
    {OscWord::Wave1 + OscWord::WaveTone, 8, 6, "o%dn%d", 1},
    {OscWord::EqBand0, 22, 1, "o%d%02d", 0},
    QV_WORD(OscWord::EqClip, "o%dec"),     QV_WORD(OscWord::PhaseVelocitySensitivity, "o%dpv"),
};

// Envelope words by the last letter of their code ("o1va": "Osc 1: Vol Env: Attack Time").
const struct {
  int32_t word;
  // Appended to the unit's formatted envelopePrefix: "f%df" for unit 2 gives "f2f", and 'c' makes
  // it "f2fc".
  char letter;
} kEnvelopeLetters[] = {
    {EnvelopeWord::ModSrc, 'm'},        {EnvelopeWord::InitialLevel, 'i'}, {EnvelopeWord::AttackTime, 'a'},
    {EnvelopeWord::LengthVelSens, 'h'}, {EnvelopeWord::DecayTime, 'c'},    {EnvelopeWord::SustainLevel, 's'},
    {EnvelopeWord::ReleaseTime, 'r'},   {EnvelopeWord::FinalLevel, 'f'},   {EnvelopeWord::KeySens, 'k'},
    {EnvelopeWord::VelocitySens, 'v'},  {EnvelopeWord::AttackLevel, 'z'},  {EnvelopeWord::SyncToBeat, 'b'},
    {EnvelopeWord::Slope, 'y'},
};
// The letters above are looked up for every envelope, so a word that only one kind has goes in a
// table of its own, like this one and the next two.
const WordRun kFreqEnvelopeWords[] = {QV_WORD(EnvelopeWord::ModType, "o%dfo")};
// "f1mn" does not begin with the filter envelope's prefix "f1f", so no letter could produce it.
const WordRun kFilterEnvelopeWords[] = {QV_WORD(EnvelopeWord::Amount, "f%dmn")};
const WordRun kModEnvelopeWords[] = {QV_WORD(EnvelopeWord::Bypass, "m%dep")};

// Entries may stand in any order because each names its word, but a word or code listed twice
// makes Place reject the second. The filter type "f1ft" shares the envelope prefix "f1f" without a
// clash, as 't' is not an envelope letter.
const WordRun kFilterWords[] = {
    QV_WORD(FilterWord::Bypass, "f%dbp"),          QV_WORD(FilterWord::Resonance, "f%dre"),
    QV_WORD(FilterWord::Cutoff, "f%dcf"),          QV_WORD(FilterWord::FilterType, "f%dft"),
    QV_WORD(FilterWord::Distortion, "f%ddt"),      QV_WORD(FilterWord::Gain, "f%dgn"),
    QV_WORD(FilterWord::KeySync, "f%dks"),         QV_WORD(FilterWord::CutoffVelSens, "f%dcv"),
    QV_WORD(FilterWord::ResonanceVelSens, "f%drv"), QV_WORD(FilterWord::GainVelSens, "f%dgv"),
    QV_WORD(FilterWord::CutoffModSrc, "f%dcm"),    QV_WORD(FilterWord::ResonanceModSrc, "f%drm"),
    QV_WORD(FilterWord::GainModSrc, "f%dgm"),      QV_WORD(FilterWord::Pan, "f%dpa"),
    QV_WORD(FilterWord::PanVelSens, "f%dpv"),      QV_WORD(FilterWord::PanKeySens, "f%dpk"),
    QV_WORD(FilterWord::PanModSrc, "f%dpm"),
};

// The 22 bands of modulator 1 take the codes "m100" to "m121", those of modulator 4 "m400" to
// "m421". The microtune codes have to keep clear of these.
const WordRun kModulatorWords[] = {
    QV_WORD(ModulatorWord::LevelScalingBypass, "m%dbp"), QV_WORD(ModulatorWord::WaveType, "m%dwt"),
    QV_WORD(ModulatorWord::Mode, "m%dlm"),               QV_WORD(ModulatorWord::DcOffset, "m%ddc"),
    QV_WORD(ModulatorWord::DcMode, "m%ddm"),             QV_WORD(ModulatorWord::Volume, "m%dvl"),
    QV_WORD(ModulatorWord::CoarseTune, "m%dct"),         QV_WORD(ModulatorWord::FineTune, "m%dft"),
    QV_WORD(ModulatorWord::Phase, "m%dph"),              QV_WORD(ModulatorWord::FreqMultiplier, "m%dhn"),
    QV_WORD(ModulatorWord::FmAmount, "m%dfl"),           QV_WORD(ModulatorWord::FmSource, "m%dfs"),
    QV_WORD(ModulatorWord::ModulationType, "m%dmt"),     QV_WORD(ModulatorWord::BeatMultiplier, "m%dfm"),
    QV_WORD(ModulatorWord::BeatMultiplier2, "m%df3"),    QV_WORD(ModulatorWord::PolyMode, "m%dpm"),
    QV_WORD(ModulatorWord::Tone, "m%dtn"),
    {ModulatorWord::LevelScalingBand0, 22, 1, "m%d%02d", 0},
};

const WordRun kCtrlLfoWords[] = {
    QV_WORD(CtrlLfoWord::Bypass, "l%dbp"),     QV_WORD(CtrlLfoWord::SyncToBeat, "l%dmd"),
    QV_WORD(CtrlLfoWord::Rate, "l%drt"),       QV_WORD(CtrlLfoWord::StartValue, "l%dsv"),
    QV_WORD(CtrlLfoWord::EndValue, "l%dev"),   QV_WORD(CtrlLfoWord::CtrlNbr, "l%dcn"),
    QV_WORD(CtrlLfoWord::WaveType, "l%dwt"),   QV_WORD(CtrlLfoWord::BeatMultiplier, "l%dbm"),
    QV_WORD(CtrlLfoWord::BeatMultiplier2, "l%db3"),
};

// Tremolo, vibrato and chorus use the same EffectLfoWord positions, each in its own block. These
// units do not repeat, so their codes carry no unit number.
const WordRun kTremoloWords[] = {
    QV_WORD(EffectLfoWord::SyncToBeat, "trsm"), QV_WORD(EffectLfoWord::Rate, "trrt"),
    QV_WORD(EffectLfoWord::Amount, "tram"),     QV_WORD(EffectLfoWord::WaveType, "trwt"),
    QV_WORD(EffectLfoWord::PhaseDiff, "trph"),  QV_WORD(EffectLfoWord::FreqRatio, "trtd"),
    QV_WORD(EffectLfoWord::BeatMultiplier, "trbm"), QV_WORD(EffectLfoWord::BeatMultiplier2, "trb3"),
    QV_WORD(EffectLfoWord::Bypass, "trbp"),
};
const WordRun kVibratoWords[] = {
    QV_WORD(EffectLfoWord::VibratoDelay, "vbdl"),
    QV_WORD(EffectLfoWord::SyncToBeat, "vbsm"), QV_WORD(EffectLfoWord::Rate, "vbrt"),
    QV_WORD(EffectLfoWord::Amount, "vbam"),     QV_WORD(EffectLfoWord::WaveType, "vbwt"),
    QV_WORD(EffectLfoWord::BeatMultiplier, "vbbm"), QV_WORD(EffectLfoWord::BeatMultiplier2, "vbb3"),
    QV_WORD(EffectLfoWord::Bypass, "vbbp"),
};
// Two codes here are easily swapped: "cham" is the wet amount, while "chma" is the Amount word
// shared with the other effect LFOs.
const WordRun kChorusWords[] = {
    QV_WORD(EffectLfoWord::ChorusLeftDelay, "chdl"), QV_WORD(EffectLfoWord::ChorusRightDelay, "chdr"),
    QV_WORD(EffectLfoWord::ChorusWetAmount, "cham"), QV_WORD(EffectLfoWord::ChorusFeedback, "chfb"),
    QV_WORD(EffectLfoWord::ChorusBypass, "chbp"),
    QV_WORD(EffectLfoWord::SyncToBeat, "chsm"), QV_WORD(EffectLfoWord::Rate, "chmr"),
    QV_WORD(EffectLfoWord::Amount, "chma"),     QV_WORD(EffectLfoWord::WaveType, "chwt"),
    QV_WORD(EffectLfoWord::PhaseDiff, "chph"),  QV_WORD(EffectLfoWord::FreqRatio, "chtd"),
    QV_WORD(EffectLfoWord::BeatMultiplier, "chbm"), QV_WORD(EffectLfoWord::BeatMultiplier2, "chb3"),
};

// The step words are named from 1 but their codes count from 0: StepVolume1 holds "av00" and the
// sixteenth step "av15".
const WordRun kArpeggiatorWords[] = {
    QV_WORD(ArpeggiatorWord::Bypass, "arpb"), QV_WORD(ArpeggiatorWord::Octaves, "arpr"),
    QV_WORD(ArpeggiatorWord::Mode, "arpm"),   QV_WORD(ArpeggiatorWord::NumberOfSteps, "arpl"),
    QV_WORD(ArpeggiatorWord::Repeat, "arpi"), QV_WORD(ArpeggiatorWord::Duration, "arpd"),
    QV_WORD(ArpeggiatorWord::Beats, "arpn"),
    {ArpeggiatorWord::StepVolume1, 16, 1, "av%02d", 0},
    {ArpeggiatorWord::StepLength1, 16, 1, "al%02d", 0},
    {ArpeggiatorWord::StepDelta1, 16, 1, "ad%02d", 0},
};

// Unlike the arpeggiator, step codes count from 1 here: pattern 2 runs from "p201" to "p232".
const WordRun kPatternWords[] = {
    QV_WORD(PatternWord::LoopStart, "p%dls"), QV_WORD(PatternWord::LoopEnd, "p%dle"),
    QV_WORD(PatternWord::Bypass, "p%dbp"),    QV_WORD(PatternWord::StepScale, "p%dss"),
    {PatternWord::Step1Level, 32, 1, "p%d%02d", 1},
};

const WordRun kEqBandWords[] = {
    QV_WORD(EqBandWord::Bypass, "eq%db"),     QV_WORD(EqBandWord::Resonance, "eq%dr"),
    QV_WORD(EqBandWord::Frequency, "eq%df"),  QV_WORD(EqBandWord::Type, "eq%dt"),
    QV_WORD(EqBandWord::Distortion, "eq%dd"), QV_WORD(EqBandWord::Gain, "eq%dg"),
};

const WordRun kEchoWords[] = {
    QV_WORD(EchoWord::Bypass, "ecbp"),   QV_WORD(EchoWord::Delay, "ecdl"),  QV_WORD(EchoWord::RightDelay, "ecd2"),
    QV_WORD(EchoWord::Feedback, "ecfb"), QV_WORD(EchoWord::LpCutoff, "eclp"), QV_WORD(EchoWord::Amount, "ecam"),
    QV_WORD(EchoWord::PingPong, "ecpp"),
};

const WordRun kReverbWords[] = {
    QV_WORD(ReverbWord::RoomType, "rvrt"), QV_WORD(ReverbWord::Pan, "rvpn"),        QV_WORD(ReverbWord::Distance, "rvds"),
    QV_WORD(ReverbWord::Width, "rvwd"),    QV_WORD(ReverbWord::WetAmount, "rvam"),  QV_WORD(ReverbWord::ReverbTime, "rvtm"),
    QV_WORD(ReverbWord::HighCut, "rvlp"),  QV_WORD(ReverbWord::HighCut2, "rvl2"),   QV_WORD(ReverbWord::LowCut, "rvhp"),
    QV_WORD(ReverbWord::Bypass, "rvbp"),
};

const WordRun kVocoderWords[] = {
    QV_WORD(VocoderWord::Bypass, "vocb"),           QV_WORD(VocoderWord::Modulator, "vocm"),
    QV_WORD(VocoderWord::Carrier, "vocc"),          QV_WORD(VocoderWord::FrequencySpacing, "vocf"),
    QV_WORD(VocoderWord::InitialFrequency, "voci"), QV_WORD(VocoderWord::EnvAttackTime, "voca"),
    QV_WORD(VocoderWord::EnvDecayTime, "vocd"),
    {VocoderWord::Band0, 16, 1, "vo%02d", 0},
};

// The codes change form at note 100 because "m100" already belongs to band 0 of modulator 1. Notes
// 0 to 99 are "m000" to "m099", and notes 100 to 127 are "mt00" to "mt27".
const WordRun kMicrotuneWords[] = {
    {MicrotuneWord::Note0, 100, 1, "m%03d", 0},
    {MicrotuneWord::Note0 + 100, 28, 1, "mt%02d", 0},
};

#undef QV_WORD

// Every kind of unit: its first block and how many it has (blocks `blockStep` apart), the name
// of unit n, its word table and, for envelopes, the code prefix of its letters.
struct UnitLayout {
  int32_t firstBlock;
  // Also decides what the formats receive: above 1 they get the unit number and then k, at 1 only
  // k. Raising a unit from 1 to 2 therefore means adding a leading %d to each of its codes.
  int32_t units;
  // With a step of 2, units 1, 2 and 3 take firstBlock, firstBlock + 2 and firstBlock + 4.
  int32_t blockStep;
  const char* nameFormat;
  const WordRun* runs;
  int32_t runCount;
  const char* envelopePrefix;  // "o%dv": "o1va", ...; null for other units
  // When false, the 'm' letter is skipped and its code is never looked up.
  bool envelopeModSource;      // the envelope reads a modulation source word
};
// Takes the length from the array's type, so a table can grow without a change in kUnits, and a
// plain pointer does not compile.
template <size_t N>
constexpr int32_t Count(const WordRun (&)[N]) { return int32_t(N); }

// A parameter that no row here claims falls into the common block and moves the later ones there
// up by a word. Since the common block must come out exactly full, adding or removing a claim also
// means adjusting CommonWord::Count.
const UnitLayout kUnits[] = {
    {kBlockOsc1, 3, 1, "Osc %d", kOscWords, Count(kOscWords), nullptr, false},
    {kBlockOsc1VolEnv, 3, 2, "Osc %d: Vol Env", nullptr, 0, "o%dv", true},
    {kBlockOsc1FreqEnv, 3, 2, "Osc %d: Freq Env", kFreqEnvelopeWords, Count(kFreqEnvelopeWords), "o%df", true},
    {kBlockFilter1, 3, 1, "Filter %d", kFilterWords, Count(kFilterWords), nullptr, false},
    {kBlockFilter1Env, 3, 1, "Filter %d: Envelope", kFilterEnvelopeWords, Count(kFilterEnvelopeWords), "f%df", true},
    {kBlockMod1, 4, 1, "Mod %d", kModulatorWords, Count(kModulatorWords), nullptr, false},
    {kBlockMod1Env, 4, 1, "Mod %d: Vol Env", kModEnvelopeWords, Count(kModEnvelopeWords), "m%de", false},
    {kBlockCtrlLfo1, 2, 1, "Ctrl LFO%d", kCtrlLfoWords, Count(kCtrlLfoWords), nullptr, false},
    {kBlockTremolo, 1, 1, "Tremolo", kTremoloWords, Count(kTremoloWords), nullptr, false},
    {kBlockVibrato, 1, 1, "Vibrato", kVibratoWords, Count(kVibratoWords), nullptr, false},
    {kBlockChorus, 1, 1, "Chorus", kChorusWords, Count(kChorusWords), nullptr, false},
    {kBlockArpeggiator, 1, 1, "Arpeggiator", kArpeggiatorWords, Count(kArpeggiatorWords), nullptr, false},
    {kBlockPattern1, 2, 1, "Pattern %d", kPatternWords, Count(kPatternWords), nullptr, false},
    {kBlockEqBand1, 8, 1, "EQ: Band %d", kEqBandWords, Count(kEqBandWords), nullptr, false},
    {kBlockEcho, 1, 1, "Echo", kEchoWords, Count(kEchoWords), nullptr, false},
    {kBlockReverb, 1, 1, "Reverb", kReverbWords, Count(kReverbWords), nullptr, false},
    {kBlockVocoder, 1, 1, "Vocoder", kVocoderWords, Count(kVocoderWords), nullptr, false},
    {kBlockMicrotune, 1, 1, "Microtune", kMicrotuneWords, Count(kMicrotuneWords), nullptr, false},
};

// wordOf and owner are inverse maps: where wordOf[i] is w, owner[w] is i. In both, -1 means
// unassigned.
struct Layout {
  int32_t wordOf[kStoreParamCount];
  int32_t owner[kPatchWordCount];
  // Each name points into blockNames of the same object, so a copied Layout would still refer to
  // the original's text.
  PatchBlockInfo blocks[kPatchBlockCount];
  char blockNames[kPatchBlockCount][24];
  // Only ever goes from true to false. A failed placement does not stop the constructor, so the
  // rest of the layout is still filled in.
  bool valid = true;
  Layout();

  // Word `pos` of block `b` holds the parameter with this code.
  void Place(int32_t b, int32_t pos, const char* code) {
    const int32_t index = FindIndex(code);
    const int32_t word = blocks[b].firstWord + pos;
    // Refuses an unknown code, a position outside the block, a parameter already placed and a word
    // already taken. The order matters: index and pos are checked before they are used to
    // subscript wordOf and owner.
    if (index < 0 || pos < 0 || pos >= blocks[b].wordCount || wordOf[index] >= 0 || owner[word] >= 0) {
      valid = false;
      return;
    }
    wordOf[index] = word;
    owner[word] = index;
  }
  static int32_t FindIndex(const char* code) {
    const ParameterCode c = MakeParameterCode(code);
    // Covers all kStoreParamCount rows, whereas ParameterIndexFromCode stops at kSynthParamCount.
    // It reads the rows directly and so does not depend on BuildParameterTables.
    for (int32_t i = 0; i < kStoreParamCount; ++i)
      if (GetParameterCode(i) == c) return i;
    return -1;
  }
};

Layout::Layout() {
  // Both maps must be cleared before the first Place, which takes anything from 0 up as already
  // assigned.
  for (auto& w : wordOf) w = -1;
  for (auto& o : owner) o = -1;
  for (int32_t b = 0; b < kPatchBlockCount; ++b) {
    blocks[b].name = blockNames[b];
    blocks[b].firstWord = PatchBlockStart(b);
    // Place uses this as its upper bound, so in an EQ band a position past the last EqBandWord is
    // refused whatever PatchBlockSpan gives.
    blocks[b].wordCount = (b >= kBlockEqBand1 && b <= kBlockEqBand8) ? int32_t(EqBandWord::Count) : PatchBlockSpan(b);
    blockNames[b][0] = 0;
  }
  // The common block has no row in kUnits, so it gets its name here and its words in the last
  // pass.
  std::snprintf(blockNames[kBlockCommon], sizeof blockNames[0], "Common");
  // Every code built below has four characters, which leaves room for the terminator.
  char code[8];
  for (const UnitLayout& u : kUnits) {
    for (int32_t n = 1; n <= u.units; ++n) {
      const int32_t b = u.firstBlock + u.blockStep * (n - 1);
      std::snprintf(blockNames[b], sizeof blockNames[b], u.nameFormat, n);
      // A code names its unit only when the unit repeats ("o2vl", but "tram").
      for (int32_t r = 0; r < u.runCount; ++r) {
        const WordRun& run = u.runs[r];
        for (int32_t i = 0; i < run.count; ++i) {
          // For "o%dv%d" with n = 2, i = 4 and firstNumber 1 this writes "o2v5", which goes 4 * 6
          // = 24 words after the volume of wave 1.
          if (u.units > 1) std::snprintf(code, sizeof code, run.format, n, run.firstNumber + i);
          else std::snprintf(code, sizeof code, run.format, run.firstNumber + i);
          Place(b, run.firstWord + i * run.stride, code);
        }
      }
      // The unit's own runs are placed by now, so an envelope with an extra table gets both those
      // words and the lettered ones.
      if (!u.envelopePrefix) continue;
      for (const auto& e : kEnvelopeLetters) {
        if (e.word == EnvelopeWord::ModSrc && !u.envelopeModSource) continue;
        // For "o%dv" and unit 1 the length is 3, so the letter lands at index 3 and the terminator
        // at 4, giving "o1va" for 'a'.
        const int length = std::snprintf(code, sizeof code, u.envelopePrefix, n);
        code[length] = e.letter;
        code[length + 1] = 0;
        Place(b, e.word, code);
      }
    }
  }
  // Everything no unit reads as a block, in index order.
  int32_t next = 0;
  // Has to follow the unit loop, because a parameter counts as left over only while its wordOf is
  // still -1.
  for (int32_t i = 0; i < kStoreParamCount; ++i) {
    if (wordOf[i] >= 0) continue;
    // Stops before a surplus parameter could be written past the end of the common block.
    if (next >= CommonWord::Count) {
      valid = false;
      break;
    }
    wordOf[i] = blocks[kBlockCommon].firstWord + next;
    owner[wordOf[i]] = i;
    ++next;
  }
  // Catches the opposite case, too few left over, which would leave common words without an owner.
  if (next != CommonWord::Count) valid = false;
}

const Layout& GetLayout() {
  // Built on the first call from whichever thread comes first; the language makes others wait
  // until it is complete. It is const from then on, so reading needs no lock.
  static const Layout layout;
  return layout;
}

}  // namespace

// The getters below answer from the same layout without consulting this flag, so a caller that
// depends on a complete mapping has to ask here.
bool PatchLayoutIsValid() { return GetLayout().valid; }

const PatchBlockInfo* GetPatchBlockInfo(int32_t block) {
  if (block < 0 || block >= kPatchBlockCount) return nullptr;
  return &GetLayout().blocks[block];
}

// The offset counts from the start of the whole image, not of a block. Besides a bad index, -1 can
// also mean a parameter left unplaced in a layout that is not valid.
int32_t GetParameterWordOffset(int32_t index) {
  if (index < 0 || index >= kStoreParamCount) return -1;
  return GetLayout().wordOf[index];
}

// The reverse of GetParameterWordOffset; -1 stands both for a word outside the image and for one
// that holds no parameter.
int32_t GetWordOwner(int32_t word) {
  if (word < 0 || word >= kPatchWordCount) return -1;
  return GetLayout().owner[word];
}

}  // namespace qv
