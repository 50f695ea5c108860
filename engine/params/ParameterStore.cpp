#include "params/ParameterStore.h"
#include "params/TextHelpers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace qv {
namespace {

// ---- PatchImage layout, generated from each unit's word order ----
struct Layout {
  int32_t wordOf[kStoreParamCount];
  int32_t owner[kPatchWordCount];
  PatchBlockInfo blocks[kPatchBlockCount];
  char blockNames[kPatchBlockCount][24];
  bool valid = true;
  Layout();

  int32_t FindIndex(const char* code) const {
    ParameterCode c = MakeParameterCode(code);
    for (int32_t i = 0; i < kStoreParamCount; ++i) {
      if (GetParameterCode(i) == c) return i;
    }
    return -1;
  }
  // Word `pos` of block `b` holds the parameter with this code.
  void Place(int32_t b, int32_t pos, const char* code) {
    int32_t index = FindIndex(code);
    int32_t word = blocks[b].firstWord + pos;
    if (index < 0 || pos < 0 || pos >= blocks[b].wordCount || wordOf[index] >= 0 || owner[word] >= 0) {
      valid = false;
      return;
    }
    wordOf[index] = word;
    owner[word] = index;
  }
  void PlaceFormat(int32_t b, int32_t pos, const char* format, int n, int k = 0) {
    char code[8];
    std::snprintf(code, sizeof code, format, n, k);
    Place(b, pos, code);
  }
  void Name(int32_t b, const char* format, int n = 0) {
    std::snprintf(blockNames[b], sizeof blockNames[b], format, n);
  }
};

// Envelope letters of the oscillator and filter envelopes ("o1va", "f1fa"), by word.
const struct {
  int32_t word;
  char letter;
} kEnvelopeLetters[] = {
    {EnvelopeWord::ModSrc, 'm'},        {EnvelopeWord::InitialLevel, 'i'}, {EnvelopeWord::AttackTime, 'a'},
    {EnvelopeWord::LengthVelSens, 'h'}, {EnvelopeWord::DecayTime, 'c'},    {EnvelopeWord::SustainLevel, 's'},
    {EnvelopeWord::ReleaseTime, 'r'},   {EnvelopeWord::FinalLevel, 'f'},   {EnvelopeWord::KeySens, 'k'},
    {EnvelopeWord::VelocitySens, 'v'},  {EnvelopeWord::AttackLevel, 'z'},  {EnvelopeWord::SyncToBeat, 'b'},
    {EnvelopeWord::Slope, 'y'},
};

Layout::Layout() {
  for (auto& w : wordOf) w = -1;
  for (auto& o : owner) o = -1;
  for (int32_t b = 0; b < kPatchBlockCount; ++b) {
    blocks[b].name = blockNames[b];
    blocks[b].firstWord = PatchBlockStart(b);
    blocks[b].wordCount = (b >= kBlockEqBand1 && b <= kBlockEqBand8) ? int32_t(EqBandWord::Count) : PatchBlockSpan(b);
    blockNames[b][0] = 0;
  }
  Name(kBlockCommon, "Common");
  for (int n = 1; n <= 3; ++n) {
    int32_t osc = kBlockOsc1 + (n - 1);
    int32_t vol = kBlockOsc1VolEnv + 2 * (n - 1), freq = vol + 1;
    int32_t filter = kBlockFilter1 + (n - 1), filterEnv = kBlockFilter1Env + (n - 1);
    Name(osc, "Osc %d", n);
    Name(vol, "Osc %d: Vol Env", n);
    Name(freq, "Osc %d: Freq Env", n);
    Name(filter, "Filter %d", n);
    Name(filterEnv, "Filter %d: Envelope", n);
    // Oscillator: general words, the eight waves, the EQ bands, clip, phase sensitivity.
    const struct { int32_t word; const char* suffix; } general[] = {
        {OscWord::Bypass, "bp"},     {OscWord::EqBypass, "eb"}, {OscWord::Volume, "vl"},
        {OscWord::FineTune, "fn"},   {OscWord::CoarseTune, "ct"}, {OscWord::SyncMode, "sn"},
        {OscWord::EqSaturationLevel, "es"}, {OscWord::AvgFilterLength, "av"},
        {OscWord::EqClip, "ec"},     {OscWord::PhaseVelocitySensitivity, "pv"}};
    for (const auto& g : general) {
      char code[8];
      std::snprintf(code, sizeof code, "o%d%s", n, g.suffix);
      Place(osc, g.word, code);
    }
    const char waveLetters[6] = {'h', 'v', 't', 'p', 'o', 'n'};  // harmonic, volume, type, phase, operator, tone
    for (int k = 1; k <= 8; ++k) {
      for (int a = 0; a < 6; ++a) {
        char code[8];
        std::snprintf(code, sizeof code, "o%d%c%d", n, waveLetters[a], k);
        Place(osc, OscWord::Wave1 + 6 * (k - 1) + a, code);
      }
    }
    for (int band = 0; band <= 21; ++band) PlaceFormat(osc, OscWord::EqBand0 + band, "o%d%02d", n, band);
    // Envelopes.
    for (const auto& e : kEnvelopeLetters) {
      char code[8];
      std::snprintf(code, sizeof code, "o%dv%c", n, e.letter);
      Place(vol, e.word, code);
      std::snprintf(code, sizeof code, "o%df%c", n, e.letter);
      Place(freq, e.word, code);
      std::snprintf(code, sizeof code, "f%df%c", n, e.letter);
      Place(filterEnv, e.word, code);
    }
    PlaceFormat(freq, EnvelopeWord::ModType, "o%dfo", n);
    PlaceFormat(filterEnv, EnvelopeWord::Amount, "f%dmn", n);
    // Filter.
    const struct { int32_t word; const char* suffix; } filterWords[] = {
        {FilterWord::Bypass, "bp"},          {FilterWord::Resonance, "re"},     {FilterWord::Cutoff, "cf"},
        {FilterWord::FilterType, "ft"},      {FilterWord::Distortion, "dt"},    {FilterWord::Gain, "gn"},
        {FilterWord::KeySync, "ks"},         {FilterWord::CutoffVelSens, "cv"}, {FilterWord::ResonanceVelSens, "rv"},
        {FilterWord::GainVelSens, "gv"},     {FilterWord::CutoffModSrc, "cm"},  {FilterWord::ResonanceModSrc, "rm"},
        {FilterWord::GainModSrc, "gm"},      {FilterWord::Pan, "pa"},           {FilterWord::PanVelSens, "pv"},
        {FilterWord::PanKeySens, "pk"},      {FilterWord::PanModSrc, "pm"}};
    for (const auto& f : filterWords) {
      char code[8];
      std::snprintf(code, sizeof code, "f%d%s", n, f.suffix);
      Place(filter, f.word, code);
    }
  }
  for (int n = 1; n <= 4; ++n) {
    int32_t mod = kBlockMod1 + (n - 1), env = kBlockMod1Env + (n - 1);
    Name(mod, "Mod %d", n);
    Name(env, "Mod %d: Vol Env", n);
    const struct { int32_t word; const char* suffix; } modWords[] = {
        {ModulatorWord::LevelScalingBypass, "bp"}, {ModulatorWord::WaveType, "wt"},  {ModulatorWord::Mode, "lm"},
        {ModulatorWord::DcOffset, "dc"},           {ModulatorWord::DcMode, "dm"},    {ModulatorWord::Volume, "vl"},
        {ModulatorWord::CoarseTune, "ct"},         {ModulatorWord::FineTune, "ft"},  {ModulatorWord::Phase, "ph"},
        {ModulatorWord::FreqMultiplier, "hn"},     {ModulatorWord::FmAmount, "fl"},  {ModulatorWord::FmSource, "fs"},
        {ModulatorWord::ModulationType, "mt"},     {ModulatorWord::BeatMultiplier, "fm"},
        {ModulatorWord::BeatMultiplier2, "f3"},    {ModulatorWord::PolyMode, "pm"},  {ModulatorWord::Tone, "tn"}};
    for (const auto& m : modWords) {
      char code[8];
      std::snprintf(code, sizeof code, "m%d%s", n, m.suffix);
      Place(mod, m.word, code);
    }
    for (int band = 0; band <= 21; ++band) PlaceFormat(mod, ModulatorWord::LevelScalingBand0 + band, "m%d%02d", n, band);
    PlaceFormat(env, EnvelopeWord::Bypass, "m%dep", n);
    for (const auto& e : kEnvelopeLetters) {
      if (e.word == EnvelopeWord::ModSrc) continue;  // a modulator envelope has no source
      char code[8];
      std::snprintf(code, sizeof code, "m%de%c", n, e.letter);
      Place(env, e.word, code);
    }
  }
  for (int n = 1; n <= 2; ++n) {
    int32_t lfo = kBlockCtrlLfo1 + (n - 1);
    Name(lfo, "Ctrl LFO%d", n);
    const struct { int32_t word; const char* suffix; } lfoWords[] = {
        {CtrlLfoWord::Bypass, "bp"},     {CtrlLfoWord::SyncToBeat, "md"}, {CtrlLfoWord::Rate, "rt"},
        {CtrlLfoWord::StartValue, "sv"}, {CtrlLfoWord::EndValue, "ev"},   {CtrlLfoWord::CtrlNbr, "cn"},
        {CtrlLfoWord::WaveType, "wt"},   {CtrlLfoWord::BeatMultiplier, "bm"}, {CtrlLfoWord::BeatMultiplier2, "b3"}};
    for (const auto& l : lfoWords) {
      char code[8];
      std::snprintf(code, sizeof code, "l%d%s", n, l.suffix);
      Place(lfo, l.word, code);
    }
  }
  // Effect LFO sections.
  Name(kBlockTremolo, "Tremolo");
  Name(kBlockVibrato, "Vibrato");
  Name(kBlockChorus, "Chorus");
  const struct { int32_t block; const char* codes[9]; } lfoSections[] = {
      // sync, rate, amount, wave, phase, ratio, beat mult, beat mult 2, bypass
      {kBlockTremolo, {"trsm", "trrt", "tram", "trwt", "trph", "trtd", "trbm", "trb3", "trbp"}},
      {kBlockVibrato, {"vbsm", "vbrt", "vbam", "vbwt", nullptr, nullptr, "vbbm", "vbb3", "vbbp"}},
      {kBlockChorus, {"chsm", "chmr", "chma", "chwt", "chph", "chtd", "chbm", "chb3", nullptr}}};
  const int32_t lfoPositions[9] = {EffectLfoWord::SyncToBeat, EffectLfoWord::Rate, EffectLfoWord::Amount,
                                   EffectLfoWord::WaveType,   EffectLfoWord::PhaseDiff, EffectLfoWord::FreqRatio,
                                   EffectLfoWord::BeatMultiplier, EffectLfoWord::BeatMultiplier2, EffectLfoWord::Bypass};
  for (const auto& s : lfoSections) {
    for (int i = 0; i < 9; ++i) {
      if (s.codes[i]) Place(s.block, lfoPositions[i], s.codes[i]);
    }
  }
  Place(kBlockVibrato, EffectLfoWord::VibratoDelay, "vbdl");
  Place(kBlockChorus, EffectLfoWord::ChorusLeftDelay, "chdl");
  Place(kBlockChorus, EffectLfoWord::ChorusRightDelay, "chdr");
  Place(kBlockChorus, EffectLfoWord::ChorusWetAmount, "cham");
  Place(kBlockChorus, EffectLfoWord::ChorusFeedback, "chfb");
  Place(kBlockChorus, EffectLfoWord::ChorusBypass, "chbp");
  // Arpeggiator.
  Name(kBlockArpeggiator, "Arpeggiator");
  const char* arpCodes[7] = {"arpb", "arpr", "arpm", "arpl", "arpi", "arpd", "arpn"};
  for (int i = 0; i < 7; ++i) Place(kBlockArpeggiator, i, arpCodes[i]);
  for (int k = 0; k < 16; ++k) {
    PlaceFormat(kBlockArpeggiator, ArpeggiatorWord::StepVolume1 + k, "av%02d", k);
    PlaceFormat(kBlockArpeggiator, ArpeggiatorWord::StepLength1 + k, "al%02d", k);
    PlaceFormat(kBlockArpeggiator, ArpeggiatorWord::StepDelta1 + k, "ad%02d", k);
  }
  // Patterns.
  for (int p = 1; p <= 2; ++p) {
    int32_t b = kBlockPattern1 + (p - 1);
    Name(b, "Pattern %d", p);
    PlaceFormat(b, PatternWord::LoopStart, "p%dls", p);
    PlaceFormat(b, PatternWord::LoopEnd, "p%dle", p);
    PlaceFormat(b, PatternWord::Bypass, "p%dbp", p);
    PlaceFormat(b, PatternWord::StepScale, "p%dss", p);
    for (int s = 1; s <= 32; ++s) PlaceFormat(b, PatternWord::Step1Level + s - 1, "p%d%02d", p, s);
  }
  // EQ bands.
  for (int k = 1; k <= 8; ++k) {
    int32_t b = kBlockEqBand1 + (k - 1);
    Name(b, "EQ: Band %d", k);
    const char letters[6] = {'b', 'r', 'f', 't', 'd', 'g'};
    for (int j = 0; j < 6; ++j) {
      char code[8];
      std::snprintf(code, sizeof code, "eq%d%c", k, letters[j]);
      Place(b, j, code);
    }
  }
  Name(kBlockEcho, "Echo");
  const char* echoCodes[8] = {"ecbp", "ecdl", "ecd2", "ecfb", "eclp", nullptr, "ecam", "ecpp"};
  for (int i = 0; i < 8; ++i) {
    if (echoCodes[i]) Place(kBlockEcho, i, echoCodes[i]);
  }
  Name(kBlockReverb, "Reverb");
  const char* reverbCodes[11] = {"rvrt", "rvpn", "rvds", "rvwd", "rvam", "rvtm", "rvlp", "rvl2", "rvhp", nullptr, "rvbp"};
  for (int i = 0; i < 11; ++i) {
    if (reverbCodes[i]) Place(kBlockReverb, i, reverbCodes[i]);
  }
  Name(kBlockVocoder, "Vocoder");
  const char* vocoderCodes[7] = {"vocb", "vocm", "vocc", "vocf", "voci", "voca", "vocd"};
  for (int i = 0; i < 7; ++i) Place(kBlockVocoder, i, vocoderCodes[i]);
  for (int band = 0; band < 16; ++band) PlaceFormat(kBlockVocoder, VocoderWord::Band0 + band, "vo%02d", band);
  Name(kBlockMicrotune, "Microtune");
  for (int k = 0; k < 128; ++k) {
    char code[8];
    if (k < 100) std::snprintf(code, sizeof code, "m%03d", k);
    else std::snprintf(code, sizeof code, "mt%02d", k - 100);
    Place(kBlockMicrotune, k, code);
  }
  // Everything no unit reads as a block, in index order.
  int32_t next = 0;
  for (int32_t i = 0; i < kStoreParamCount; ++i) {
    if (wordOf[i] >= 0) continue;
    if (next >= CommonWord::Count) {
      valid = false;
      break;
    }
    wordOf[i] = blocks[kBlockCommon].firstWord + next;
    owner[wordOf[i]] = i;
    ++next;
  }
  if (next != CommonWord::Count) valid = false;
}

const Layout& GetLayout() {
  static const Layout layout;
  return layout;
}

void ClearStaged(StagedPreset& s) {
  for (auto& w : s.words) w = -1;
  s.linkCount = 0;
  s.replaceLinks = false;
}

}  // namespace

bool PatchLayoutIsValid() { return GetLayout().valid; }

const PatchBlockInfo* GetPatchBlockInfo(int32_t block) {
  if (block < 0 || block >= kPatchBlockCount) return nullptr;
  return &GetLayout().blocks[block];
}

int32_t GetParameterWordOffset(int32_t index) {
  if (index < 0 || index >= kStoreParamCount) return -1;
  return GetLayout().wordOf[index];
}

int32_t GetWordOwner(int32_t word) {
  if (word < 0 || word >= kPatchWordCount) return -1;
  return GetLayout().owner[word];
}

// ---- CSynthPreset ----

CSynthPreset::CSynthPreset() = default;
CSynthPreset::~CSynthPreset() = default;

void CSynthPreset::Reset() {
  for (int32_t i = 0; i < parameterCount_; ++i) SetParameter(i, GetDefaultStep(i));
}

void CSynthPreset::SetParameter(int32_t index, int16_t value) {
  if (values_ && index >= 0 && index < parameterCount_) values_[index] = value;
}

int16_t CSynthPreset::GetParameter(int32_t index) {
  return (values_ && index >= 0 && index < parameterCount_) ? values_[index] : int16_t(0);
}

void CSynthPreset::SetName(const char* text) {
  if (nameField_) CopyBounded(nameField_, kPresetNameSize, text, 126);
}

// ---- CComplexMidiSynthPreset ----

CComplexMidiSynthPreset::CComplexMidiSynthPreset(int32_t ownerId, PatchImage* image, int32_t tag) {
  (void)ownerId;
  (void)tag;
  if (!image) {
    image = new PatchImage;
    ownsImage_ = true;
  }
  std::memset(static_cast<void*>(image), 0, sizeof(PatchImage));
  image_ = image;
  imageSize_ = int32_t(sizeof(PatchImage));
  parameterCount_ = kSynthParamCount;
  nameField_ = image->name;
  for (auto& s : staged_) ClearStaged(s);
  BuildParameterPointerTable();
  LoadDefaultValues();
  SetDefaultMidiLinks();
  SetName("<empty preset>");
  std::memcpy(image->magic, "QVPF", 4);
  image->version[0] = 1;
  image->version[1] = 0;
  image->version[2] = 1;
  image->version[3] = 0;
  image->size = imageSize_;
}

CComplexMidiSynthPreset::~CComplexMidiSynthPreset() {
  if (ownsImage_) delete image_;
}

void CComplexMidiSynthPreset::Reset() {
  uint32_t m = middle_.load(std::memory_order_acquire);
  while ((m & kStagedDirty) &&
         !middle_.compare_exchange_weak(m, m & ~kStagedDirty, std::memory_order_acq_rel)) {
  }
}

int16_t CComplexMidiSynthPreset::GetParameter(int32_t index) {
  return int16_t(GetParameterWord(index) >> 7);
}

void CComplexMidiSynthPreset::BuildParameterPointerTable() {
  for (int32_t i = 0; i < kStoreParamCount; ++i) {
    int32_t w = GetParameterWordOffset(i);
    pointers_[i] = w >= 0 ? &image_->words[w] : nullptr;
  }
}

void CComplexMidiSynthPreset::LoadDefaultValues() {
  for (int32_t i = 0; i < kSynthParamCount; ++i) SetParameterRaw(i, GetDefaultStep(i), false);
}

void CComplexMidiSynthPreset::StoreWord(int32_t index, ParameterValue w) {
  ParameterValue* p = GetParameterPointer(index);
  if (p) StoreParameterWord(p, w);
}

void CComplexMidiSynthPreset::NotifyParameterChanged(int32_t index) {
  const CallbackRecord& r = callbacks_[activeCallback_.load(std::memory_order_acquire) & 1];
  if (r.function) r.function(r.context, index);
}

void CComplexMidiSynthPreset::SetChangeCallback(void* context, ParameterChangeCallback function) {
  int32_t next = 1 - (activeCallback_.load(std::memory_order_relaxed) & 1);
  callbacks_[next].context = context;
  callbacks_[next].function = function;
  activeCallback_.store(next, std::memory_order_release);
}

void CComplexMidiSynthPreset::ApplyEasyMirror(int32_t index, ParameterValue w, bool notify) {
  if (index < kSynthParamCount) {
    const int32_t* links = GetEasyLinks();
    if (!links) return;
    const int32_t e = __atomic_load_n(&links[index], __ATOMIC_RELAXED);
    if (e < 0 || e >= kEasySlotCount) return;
    StoreWord(kFirstEasyParam + e, w);
    if (notify) NotifyParameterChanged(kFirstEasyParam + e);
    return;
  }
  const EasySlot* slots = GetEasySlots();
  if (!slots) return;
  const EasySlot& slot = slots[index - kFirstEasyParam];
  const int32_t count = LoadEasySlotCount(slot);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t p = LoadEasySlotParameter(slot, i);
    if (p < 0 || p >= kSynthParamCount) continue;
    StoreWord(p, ClampParameterWordFor(p, w));
    if (notify) NotifyParameterChanged(p);
  }
}

void CComplexMidiSynthPreset::SetParameterRaw(int32_t index, int32_t step, bool notify) {
  if (index < 0 || index >= kStoreParamCount) return;
  step = step < 0 ? 0 : (step > 127 ? 127 : step);
  ParameterValue w = ClampParameterWordFor(index, step << 7);
  StoreWord(index, w);
  if (notify) NotifyParameterChanged(index);
  ApplyEasyMirror(index, w, notify);
}

float CComplexMidiSynthPreset::GetParameterNormalized(int32_t index) {
  if (index < 0 || index >= kStoreParamCount) return 0.0f;
  return float(GetParameterWord(index)) * ParameterGetScale[index];
}

void CComplexMidiSynthPreset::SetParameterNormalized(int32_t index, float x, bool notify) {
  if (index < 0 || index >= kStoreParamCount) return;
  float scaled = x * ParameterSetScale[index];
  ParameterValue w = ClampParameterWordFor(index, double(scaled));
  StoreWord(index, w);
  if (notify) NotifyParameterChanged(index);
  ApplyEasyMirror(index, w, notify);
}

void CComplexMidiSynthPreset::WriteParameterWord(int32_t index, int32_t word, bool notify) {
  if (index < 0 || index >= kStoreParamCount) return;
  StoreWord(index, ClampParameterWordFor(index, word));
  if (notify) NotifyParameterChanged(index);
}

ParameterValue CComplexMidiSynthPreset::GetParameterWord(int32_t index) const {
  const ParameterValue* p = GetParameterPointer(index);
  return p ? LoadParameterWord(p) : ParameterValue(0);
}

ParameterValue* CComplexMidiSynthPreset::GetParameterPointer(int32_t index) const {
  return (index >= 0 && index < kStoreParamCount) ? pointers_[index] : nullptr;
}

ParameterValue* CComplexMidiSynthPreset::GetUnitBlock(int32_t block) const {
  const PatchBlockInfo* info = GetPatchBlockInfo(block);
  return info ? &image_->words[info->firstWord] : nullptr;
}

// ---- staging ----

StagedPreset& CComplexMidiSynthPreset::BeginStagedPreset() {
  StagedPreset& s = staged_[writeSlot_];
  ClearStaged(s);
  return s;
}

void CComplexMidiSynthPreset::CommitStagedPreset() {
  StagedPreset& s = staged_[writeSlot_];
  s.words[0] = -1;  // presets never carry "Master Bypass"
  if (s.linkCount < 0) s.linkCount = 0;
  if (s.linkCount > kMaxStagedLinks) s.linkCount = kMaxStagedLinks;
  uint32_t previous = middle_.exchange(writeSlot_ | kStagedDirty, std::memory_order_acq_rel);
  writeSlot_ = previous & 3;
}

bool CComplexMidiSynthPreset::IsPresetPending() const {
  return (middle_.load(std::memory_order_acquire) & kStagedDirty) != 0;
}

bool CComplexMidiSynthPreset::ApplyStagedPreset(ParameterChangeCallback written, void* context) {
  if (!(middle_.load(std::memory_order_acquire) & kStagedDirty)) return false;
  uint32_t previous = middle_.exchange(readSlot_, std::memory_order_acq_rel);
  readSlot_ = previous & 3;
  if (!(previous & kStagedDirty)) return false;  // dropped by Reset meanwhile
  const StagedPreset& s = staged_[readSlot_];
  for (int32_t i = 1; i < kSynthParamCount; ++i) {
    if (s.words[i] == -1) continue;
    WriteParameterWord(i, s.words[i], false);
    if (written) written(context, i);
  }
  int32_t links = s.linkCount < 0 ? 0 : (s.linkCount > kMaxStagedLinks ? kMaxStagedLinks : s.linkCount);
  if (links > 0) {
    if (s.replaceLinks) ClearMidiLinks();
    for (int32_t i = 0; i < links; ++i) {
      MidiLinkData data{s.links[i].scale, s.links[i].minimum};
      AddMidiLink(s.links[i].controller, s.links[i].parameter, 0, &data);
    }
  }
  return true;
}

}  // namespace qv
