// The engine's mix and effect chain, and the engine side of its effect units, effect LFOs,
// vocoders and arpeggiator: building, binding, block size, rate, reset, the per-host-block
// parameters and the per-block rendering.
//
// Per internal block (RenderBlock): the host input is limited into the mono input block and
// followed by the input envelope; after the voices the mixer writes the voice mix in place
// (input x gain + voices or vocoders x master gain + denormal noise), and RenderEffects runs the
// chain from it: EQ routing -> echo -> chorus lines with the tremolo gain ramps, written straight
// into the reverb's input rings -> reverb into the outputs. Without voices and input the chain
// rings out on noise for the tail it computed while it ran (RenderEffectTails), then writes
// zeros while the chorus lines empty.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Arpeggiator.h"
#include "core/ChorusDelay.h"
#include "core/DspPrimitives.h"
#include "core/EngineParams.h"
#include "fx/EchoUnit.h"
#include "fx/EffectLfo.h"
#include "fx/Reverb.h"
#include "fx/Vocoder.h"
#include "params/LookupTables.h"
#include "params/ProcessValues.h"
#include "synth/SynthEngine.h"

namespace qv {

namespace {

constexpr float kInputLimit = 511.0f / 256.0f;
constexpr int32_t kNoiseSpan = 1024;  // the mixer's noise index runs over the table's first 1024
constexpr int32_t kMinTailSamples = 16384;
constexpr int32_t kExtraTailBlocks = 16;
constexpr int kCentreFeedbackStep = 64;  // "Chorus: Feedback" without feedback

enum MixCase { kInputAndVoices, kInputOnly, kVoicesOnly, kNoiseOnly };

// mix[i] = input[i] gIn + source[i] gM + noise[i]; each gain ramps by its step after each sample.
template <MixCase C>
void MixChannel(float* mix, const float* input, const float* source, const float* noise, int32_t n, float gIn,
                float dIn, float gM, float dM) {
  for (int32_t i = 0; i < n; ++i) {
    float v;
    if (C == kInputAndVoices) v = input[i] * gIn + source[i] * gM + noise[i];
    else if (C == kInputOnly) v = input[i] * gIn + noise[i];
    else if (C == kVoicesOnly) v = source[i] * gM + noise[i];
    else v = noise[i];
    mix[i] = v;
    gIn += dIn;
    gM += dM;
  }
}

using MixRoutine = void (*)(float*, const float*, const float*, const float*, int32_t, float, float, float, float);
constexpr MixRoutine kMixRoutines[4] = {&MixChannel<kInputAndVoices>, &MixChannel<kInputOnly>,
                                        &MixChannel<kVoicesOnly>, &MixChannel<kNoiseOnly>};

}  // namespace

// ---- building, binding, block size, rate (set-up thread) ----

void CSynthEngine::BuildEffectParts() {
  const int32_t rate = sampleRate_;
  chorusLfo_ = new CEffectLfo(EffectLfoKind::kChorus, rate, sharedState_, this);
  vibratoLfo_ = new CEffectLfo(EffectLfoKind::kVibrato, rate, sharedState_, this);
  tremoloLfo_ = new CEffectLfo(EffectLfoKind::kTremolo, rate, sharedState_, this);
  echo_ = new CEchoUnit(rate, this, sharedState_);
  reverb_ = new CReverbSIMD(rate, this, sharedState_);
  for (CVocoder*& v : vocoders_) v = new CVocoder(rate, this, sharedState_);
  arpeggiator_ = new CArpeggiator(this, sharedState_);
  chorusWords_ = GetUnitBlock(kBlockChorus);
  for (ChorusLine& l : chorus_) {
    // The ring, its guard and room for four-wide reads past it.
    l.line.ring = static_cast<float*>(AllocateAligned(kChorusRingSize + 4, &l.raw, sizeof(float)));
    std::memset(l.line.ring, 0, sizeof(float) * (kChorusRingSize + 4));
  }
  chorusFresh_ = kChorusRingSize;
  for (int b = 0; b < kEqBandCount; ++b)
    for (int c = 0; c < 2; ++c) eqUnits_[c][b] = new CEqFilter;
  std::memset(eqWork_, 0, sizeof eqWork_);
  std::memset(eqSum_, 0, sizeof eqSum_);
  std::memset(vocoderOut_, 0, sizeof vocoderOut_);
  std::memset(echoOut_, 0, sizeof echoOut_);
  AdoptEffectBlockSize();
}

void CSynthEngine::DeleteEffectParts() {
  delete chorusLfo_;
  delete vibratoLfo_;
  delete tremoloLfo_;
  delete echo_;
  delete reverb_;
  for (CVocoder* v : vocoders_) delete v;
  delete arpeggiator_;
  for (auto& channel : eqUnits_)
    for (CEqFilter* u : channel) delete u;
  for (ChorusLine& l : chorus_) FreeAligned(l.raw);
}

void CSynthEngine::BindEffectParams() {
  if (!echo_) return;
  chorusWords_ = GetUnitBlock(kBlockChorus);
  echo_->BindParams(GetUnitBlock(kBlockEcho));
  chorusLfo_->BindParams(chorusWords_);
  vibratoLfo_->BindParams(GetUnitBlock(kBlockVibrato));
  tremoloLfo_->BindParams(GetUnitBlock(kBlockTremolo));
  for (CVocoder* v : vocoders_) v->BindParams(GetUnitBlock(kBlockVocoder));
  arpeggiator_->BindParams(GetUnitBlock(kBlockArpeggiator), words_[kParamKeyboardLatch]);
  for (int b = 0; b < kEqBandCount; ++b)
    for (int c = 0; c < 2; ++c) eqUnits_[c][b]->BindParams(GetUnitBlock(kBlockEqBand1 + b));
  reverb_->BindParams(GetUnitBlock(kBlockReverb));
  // A block rendered before the first control step finds a valid echo routine and EQ routing.
  UpdateEchoInputMode();
  echo_->UpdateParams();
  BuildEqRouting();
}

void CSynthEngine::AdoptEffectBlockSize() {
  if (!echo_) return;
  const int16_t n = blockSize_;
  const int32_t host = lastHostBlockSize_ > 0 ? lastHostBlockSize_.load() : 512;
  vibratoLfo_->SetBlockSize(int16_t(blocksPerHostBlock_));
  // The vibrato's phase step per value is the step per sample times N: it follows every N, not
  // only the one of construction.
  vibratoLfo_->SetScale(float(n));
  chorusLfo_->SetBlockSize(n);
  tremoloLfo_->SetBlockSize(n);
  reverb_->SetBlockSize(n, host);
  for (CVocoder* v : vocoders_) v->SetBlockSize(n, host);
  arpeggiator_->SetBlockSize(n, int16_t(host));
  for (auto& channel : eqUnits_)
    for (CEqFilter* u : channel) u->SetBlockSize(n);
  BuildEqRouting();  // its blocks lie N apart
}

void CSynthEngine::SetEffectSampleRate() {
  if (!echo_) return;
  echo_->SetSampleRate(sampleRate_);
  reverb_->SetSampleRate(sampleRate_);
  for (CVocoder* v : vocoders_) v->SetSampleRate(sampleRate_);
  // The effect LFOs take the new rate's wavetable at the next control step; the chorus delays
  // follow the rate's ShortTimeTable at the next block.
}

void CSynthEngine::UpdateEchoInputMode() {
  if (echo_) echo_->SetInputChannels(mixChannels_);
}

// ---- reset (set-up thread, or the audio thread for a MIDI Start) ----

void CSynthEngine::ResetEffects() {
  if (!echo_) return;
  vibratoLfo_->Reset();
  tremoloLfo_->Reset();
  for (CVocoder* v : vocoders_) v->Reset();
  arpeggiator_->Reset();
  echo_->Reset();
  for (auto& channel : eqUnits_)
    for (CEqFilter* u : channel) u->Reset();
  reverb_->Reset();
  // The chorus rings count as cleared: what they hold from before is zeroed just before the
  // reader can reach it (ClearStaleChorus), so a reset never clears them at once.
  chorusFresh_ = 0;
  ResetChorus();
  prevMasterGain_ = 0.0f;
  prevInputGain_ = 0.0f;
  chorusFeedbackStep_ = int16_t(LoadParameterWord(&chorusWords_[EffectLfoWord::ChorusFeedback]) >> 7);
  ComputeTailBlocks();
  inputLevel_ = 0.0;
  tailCounter_ = 0;
  tailState_ = 0;
  for (ChorusLine& l : chorus_) l.prevGain = 0.0f;
  envelopeRampStart_ = 0.0f;
  lastPeak_ = 0.0f;
}

void CSynthEngine::ResetChorus() {
  chorusLfo_->Reset();
  const ParameterValue* w = chorusWords_;
  const int32_t words[2] = {EffectLfoWord::ChorusLeftDelay, EffectLfoWord::ChorusRightDelay};
  for (int c = 0; c < 2; ++c) {
    ChorusLine& l = chorus_[c];
    l.line.writePos = 0;
    l.line.readFrac = 0;
    l.prevInc = 0;
    // The delay of the word's step, clamped to what the ring holds.
    l.delay = ChorusDelaySamples(ParameterValue((LoadParameterWord(&w[words[c]]) >> 7) << 7));
    l.line.readPos = (kChorusRingMask - l.delay) & kChorusRingMask;
  }
}

// ---- control routine (audio thread, once per host block) ----

void CSynthEngine::ApplyEffectParameters() {
  const bool vocoderBypass = Word(kParamVocoderBypass) != 0;
  const bool chorusBypass = Word(kParamChorusBypass) != 0;
  if (echo_) {
    if (!vocoderBypass && vocoderBypassed_)
      for (CVocoder* v : vocoders_) v->Reset();
    // The flag may have been inverted by a staged preset, so that a chorus that stays on restarts.
    if (!chorusBypass && chorusBypassed_) ResetChorus();
  }
  vocoderBypassed_ = vocoderBypass;
  chorusBypassed_ = chorusBypass;
  if (!echo_) return;
  BuildEqRouting();
  echo_->UpdateParams();
  vibratoLfo_->SetWaveform();
  tremoloLfo_->SetWaveform();
  chorusLfo_->SetWaveform();
}

void CSynthEngine::RenderVibratoValues() {
  if (vibratoLfo_) vibratoLfo_->RenderBlock(vibratoValues_);
}

// The arpeggiator writes the block list in time order. Its steps are timed on the host block; a
// host whose block is not a whole number of internal blocks (old RTAS hosts) gets the notes of
// the rest in the last internal block, as the host's own events, so no note-off is lost.
void CSynthEngine::RunArpeggiator() {
  if (!arpeggiator_) {
    std::memcpy(blockEvents_, hostEvents_, sizeof(MidiEventRecord) * size_t(hostEventCount_));
    blockEventCount_ = hostEventCount_;
    return;
  }
  arpeggiator_->Process(hostEvents_, hostEventCount_, blockEvents_, kEventListCapacity, blockEventCount_);
  const uint32_t limit = uint32_t(blocksPerHostBlock_) * uint32_t(blockSize_);
  if (limit == 0) return;
  for (int32_t i = 0; i < blockEventCount_; ++i)
    if (uint32_t(blockEvents_[i].offset) >= limit) blockEvents_[i].offset = int32_t(limit - 1);
}

// ---- audio input ----

void CSynthEngine::ReadAudioInput() {
  const int32_t n = blockSize_;
  const float* in = currentInput_;
  for (int32_t i = 0; i < n; ++i) {
    const float x = in[i];
    monoInput_[i] = x > kInputLimit ? kInputLimit : (x < -kInputLimit ? -kInputLimit : x);
  }
}

// The envelope follows the input one internal block late, as a straight line per block.
void CSynthEngine::FollowInputLevel() {
  const int32_t n = blockSize_;
  if (currentInput_ == SilentInputBlock) {
    inputLevel_ = 0.0;
    lastPeak_ = 0.0f;
    std::memset(inputEnvelopeBlock_, 0, sizeof(float) * size_t(n));
    return;
  }
  const float* decay = TimeStepDecayTable;
  const double a = decay[Step(kParamAudioInputEnvAttack, 127)];
  const double d = decay[Step(kParamAudioInputEnvDecay, 127)];
  const float slope = (lastPeak_ - envelopeRampStart_) * GetInvBlockSize();
  for (int32_t i = 0; i < n; ++i) inputEnvelopeBlock_[i] = envelopeRampStart_ + float(i) * slope;
  envelopeRampStart_ = lastPeak_;
  // Lane 0 only. Both candidates are computed while the comparison runs, and the choice is a
  // mask, not a branch (the input's sign of change is not predictable): the recursion waits for
  // one multiply, one add and a select per sample.
  const __m128d va = _mm_set_sd(a), vd = _mm_set_sd(d), ra = _mm_set_sd(1.0 - a), rd = _mm_set_sd(1.0 - d);
  const __m128d absMask = _mm_castsi128_pd(_mm_set_epi64x(0, 0x7fffffffffffffffLL));
  __m128d level = _mm_set_sd(inputLevel_), peak = _mm_setzero_pd();
  for (int32_t i = 0; i < n; ++i) {
    // x = |input|; c = x > level ? a : d; level = level c + x (1 - c); peak = max(peak, level)
    const __m128d x = _mm_and_pd(_mm_set_sd(double(monoInput_[i])), absMask);
    const __m128d attack = _mm_add_sd(_mm_mul_sd(level, va), _mm_mul_sd(x, ra));
    const __m128d decay = _mm_add_sd(_mm_mul_sd(level, vd), _mm_mul_sd(x, rd));
    const __m128d rising = _mm_cmpgt_sd(x, level);
    level = _mm_or_pd(_mm_and_pd(rising, attack), _mm_andnot_pd(rising, decay));
    peak = _mm_max_sd(peak, level);
  }
  inputLevel_ = _mm_cvtsd_f64(level);
  lastPeak_ = float(_mm_cvtsd_f64(peak));
}

// ---- mixer ----

void CSynthEngine::MixVoicesMono(bool voicesActive) { MixVoices(voicesActive, 1); }
void CSynthEngine::MixVoicesStereo(bool voicesActive) { MixVoices(voicesActive, 2); }

namespace {

// A block of the voice mix holding an infinity, a NaN or a level no patch reaches (the voice
// filters hold their recursions in range, and 512 voices of the loudest patch peak near 200) is
// silenced before the chain: in the echo, chorus and reverb rings it would stay for good.
constexpr float kRunawayLevel = 1e6f;

void SilenceIfRunaway(float* mix, int32_t count) {
  float worst = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const float a = std::fabs(mix[i]);
    worst = a > worst || a != a ? a : worst;  // a NaN sticks (no later compare replaces it)
  }
  if (!(worst <= kRunawayLevel)) std::memset(mix, 0, sizeof(float) * size_t(count));
}

}  // namespace

void CSynthEngine::MixVoices(bool voicesActive, int channels) {
  const int32_t n = blockSize_;
  if (voicesActive) SilenceIfRunaway(voiceMix_, n * channels);
  const bool inOn = audioInputEnabled_ && currentInput_ != SilentInputBlock;
  const float gIn = float(LookupParamCurve(Word(kParamAudioInputVolume), LinearUnitCurve));
  const float gM = float(LookupParamCurve(Word(kParamMasterVolume), LinearUnitCurve)) * 0.125f;
  const float dIn = (gIn - prevInputGain_) * GetInvBlockSize();
  float startM = prevMasterGain_;
  float dM = (gM - prevMasterGain_) * GetInvBlockSize();
  const float* source = voiceMix_;
  if (!vocoderBypassed_ && vocoders_[0]) {
    const bool modulatorIsSynth = Step(kParamVocoderModulator, 1) == 1;
    const bool carrierIsSynth = Step(kParamVocoderCarrier, 1) == 1;
    // The voices are usable only while some play; the input block always is.
    if ((!modulatorIsSynth || voicesActive) && (!carrierIsSynth || voicesActive)) {
      for (int c = 0; c < channels; ++c) {
        const float* voices = voiceMix_ + c * n;
        vocoders_[c]->Process(modulatorIsSynth ? voices : monoInput_, carrierIsSynth ? voices : monoInput_,
                              vocoderOut_ + c * n);
      }
      source = vocoderOut_;
      startM *= 8.0f;
      dM *= 8.0f;
      // The vocoded input is heard even though no note sounds.
      if (!modulatorIsSynth && !carrierIsSynth) voicesActive = true;
    }
  }
  const MixRoutine mix = kMixRoutines[inOn ? (voicesActive ? kInputAndVoices : kInputOnly)
                                           : (voicesActive ? kVoicesOnly : kNoiseOnly)];
  const float* noise = (noiseTable_ ? noiseTable_ : SilentInputBlock) + noiseIndex_;
  // Both channels take the same input sample and noise value.
  for (int c = 0; c < channels; ++c)
    mix(voiceMix_ + c * n, currentInput_, source + c * n, noise, n, prevInputGain_, dIn, startM, dM);
  prevInputGain_ = gIn;
  prevMasterGain_ = gM;
  noiseIndex_ = (noiseIndex_ + n) % kNoiseSpan;
}

// ---- effect chain ----

void CSynthEngine::BuildEqRouting() {
  if (!eqUnits_[0][0]) return;
  qv::BuildEqRouting(Word(kParamEqFilterStructure) >> 7, eqUnits_, voiceMix_, eqWork_, eqSum_, blockSize_,
                     &eqRouting_);
}

void CSynthEngine::RenderEffects(float* left, float* right, bool add) {
  const int32_t n = blockSize_;
  UpdateChorusDelays();
  // The routing copies the dry mix into the sum block first for "1 + 8 Series"; its output
  // blocks lie N apart, as the echo reads a stereo input.
  RunEqRouting(eqRouting_, mixChannels_ == 2);
  ReadChorusParameters();
  echo_->render(echo_, eqRouting_.output[0], echoOut_[0], echoOut_[1], n);
  RenderEffectLfos();
  const float* const echoed[2] = {echoOut_[0], echoOut_[1]};
  RenderChorus(echoed);
  EndChorusBlock();
  if (add) reverb_->ProcessAdd(left, right);
  else reverb_->Process(left, right);
  ComputeTailBlocks();
  tailState_ = 1;
  tailCounter_ = tailBlocks_;
}

void CSynthEngine::RenderEffectTails(float* left, float* right, bool add) {
  const int32_t n = blockSize_;
  const float* noise = (noiseTable_ ? noiseTable_ : SilentInputBlock) + noiseIndex_;
  noiseIndex_ = (noiseIndex_ + n) % kNoiseSpan;
  UpdateChorusDelays();
  AdvanceEqRouting(eqRouting_, mixChannels_ == 2);
  ReadChorusParameters();
  RenderEffectLfos();
  if (tailState_ != 0) {
    echo_->render(echo_, noise, echoOut_[0], echoOut_[1], n);
    const float* const echoed[2] = {echoOut_[0], echoOut_[1]};
    RenderChorus(echoed);
    if (add) reverb_->ProcessAdd(left, right);
    else reverb_->Process(left, right);
  } else {
    const int32_t start = chorus_[0].line.writePos;
    ChorusLineState* const lines[2] = {&chorus_[0].line, &chorus_[1].line};
    const DelayLineRamp ramps[2] = {ChorusRamp(0), ChorusRamp(1)};
    ModulatedDelaySilentPairBlock(n, lines, ramps);
    if (chorusFresh_ < kChorusRingSize) chorusFresh_ = std::min(kChorusRingSize, std::max(chorusFresh_, start + n));
    if (!add) WriteZeros(left, right, n);
  }
  EndChorusBlock();
  const int32_t old = tailBlocks_;
  ComputeTailBlocks();
  if (tailBlocks_ > old) tailCounter_ += tailBlocks_ - old;
  if (tailCounter_ != 0) {
    tailState_ = 2;
    if (--tailCounter_ == 0) tailState_ = 0;
  }
}

// The chain's tail in internal blocks: the echo's and the reverb's tails and the chorus feedback
// passes, at least 16384 samples, plus 16 blocks. The chorus tail takes the longer of the two
// lines (the right one may be the longer), and a feedback of full magnitude still decays by 0.98
// per pass, so steps 0 and 127 ring for their passes too.
void CSynthEngine::ComputeTailBlocks() {
  if (!echo_) return;
  const int32_t delay = std::max(chorus_[0].delay, chorus_[1].delay);
  int64_t s = int64_t(echo_->GetTailLength()) + int64_t(reverb_->GetTailLength()) +
              int64_t(EffectFeedbackRepeats(chorusFeedbackStep_)) * delay;
  if (s < kMinTailSamples) s = kMinTailSamples;
  const int64_t blocks = s / blockSize_ + kExtraTailBlocks;
  tailBlocks_ = int32_t(blocks > INT32_MAX ? INT32_MAX : blocks);
}

// New delays move the read positions, so each line's delay follows its word at once.
void CSynthEngine::UpdateChorusDelays() {
  const ParameterValue* w = chorusWords_;
  const int32_t words[2] = {EffectLfoWord::ChorusLeftDelay, EffectLfoWord::ChorusRightDelay};
  for (int c = 0; c < 2; ++c) {
    ChorusLine& l = chorus_[c];
    const int32_t d = ChorusDelaySamples(LoadParameterWord(&w[words[c]]));
    l.line.readPos = (l.line.readPos + l.delay - d) & kChorusRingMask;
    l.delay = d;
  }
}

void CSynthEngine::ReadChorusParameters() {
  const ParameterValue* w = chorusWords_;
  int32_t step = LoadParameterWord(&w[EffectLfoWord::ChorusFeedback]) >> 7;
  step = step < 0 ? 0 : (step > 127 ? 127 : step);
  chorusFeedbackStep_ = int16_t(step);
  chorusFeedback_ = float(double(BipolarCurve[step]) * 0.98);
  chorusWet_ = LoadParameterWord(&w[EffectLfoWord::ChorusBypass]) != 0
                   ? 0.0f
                   : float(LookupParamCurve(LoadParameterWord(&w[EffectLfoWord::ChorusWetAmount]), BipolarCurve));
}

void CSynthEngine::RenderEffectLfos() {
  chorusLfo_->RenderStereoInt(chorusInc_);
  tremoloLfo_->RenderStereo(tremoloGain_);
}

// Per channel from the source (the echo's output) into the reverb's input ring at its write
// position: the tremolo gain ramp on the input, the chorus read increment ramp, and the wet
// delayed signal (none while the chorus is bypassed: the stage is then the tremolo alone). A
// block that crosses the ring's end goes on at its start, continuing the ramps.
void CSynthEngine::RenderChorus(const float* const source[2]) {
  const int32_t n = blockSize_;
  const int32_t o = reverb_->GetInputWritePosition();
  const int32_t size = reverb_->GetInputRingSize();
  const int32_t first = o + n <= size ? n : size - o;
  const bool feedback = chorusFeedbackStep_ != kCentreFeedbackStep;
  const int32_t start = chorus_[0].line.writePos;
  ClearStaleChorus(0);
  ClearStaleChorus(1);
  ChorusLineState* const lines[2] = {&chorus_[0].line, &chorus_[1].line};
  DelayLineRamp ramps[2] = {ChorusRamp(0), ChorusRamp(1)};
  float* const dst[2] = {reverb_->GetInputWritePointer(0), reverb_->GetInputWritePointer(1)};
  const float* const src[2] = {source[0], source[1]};
  ModulatedDelayPairBlock(src, dst, first, lines, chorusWet_, chorusFeedback_, feedback, ramps);
  if (first < n) {
    ramps[0].First = ramps[1].First = first;
    const float* const rest[2] = {source[0] + first, source[1] + first};
    float* const ringStart[2] = {dst[0] - o, dst[1] - o};
    ModulatedDelayPairBlock(rest, ringStart, n - first, lines, chorusWet_, chorusFeedback_, feedback, ramps);
  }
  if (chorusFresh_ < kChorusRingSize) chorusFresh_ = std::min(kChorusRingSize, std::max(chorusFresh_, start + n));
}

// This block's ramps of a line: the tremolo gain and the read increment, from the previous
// block's values to this block's.
DelayLineRamp CSynthEngine::ChorusRamp(int channel) const {
  const ChorusLine& l = chorus_[channel];
  return DelayLineRamp{l.prevGain, tremoloGain_[channel], l.prevInc, chorusInc_[channel], blockSize_, 0};
}

// After a Reset the ring positions the writer has not reached yet hold older sound: zero those
// the reader can touch in this block (it moves less than two samples per sample and reads one
// ahead). Nothing written since the reset is touched.
void CSynthEngine::ClearStaleChorus(int channel) {
  ChorusLineState& l = chorus_[channel].line;
  ClearStaleRing(l.ring, kChorusRingMask, 1, 0, chorusFresh_, l.readPos, 2 * blockSize_ + 2);
}

void CSynthEngine::EndChorusBlock() {
  for (int c = 0; c < 2; ++c) {
    chorus_[c].prevInc = chorusInc_[c];
    chorus_[c].prevGain = tremoloGain_[c];
  }
}

}  // namespace qv
