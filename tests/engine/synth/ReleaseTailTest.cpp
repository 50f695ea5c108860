// Notes that follow one another on the engine's real voices: a release keeps ringing under the
// next note (a free voice takes the new note), so one note after another sounds as the two
// notes played apart, and a melody through a resonant filter has no click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "VoiceTestSupport.h"
#include "support/SoundChecks.h"

using namespace qv;
using qvtest::VoiceEngineRig;

namespace {

constexpr int32_t kHost = 512;

// A bright tone (eight harmonics) with a release of about half a second through "Filter 1", a
// resonant 12 dB low-pass; every effect passes the mix through.
void ResonantPatch(CSynthEngine& e) {
  qvtest::LayerOn(e, 0, {1, 2, 3, 4, 5, 6, 7, 8});
  qvtest::SetWord(e, kBlockOsc1VolEnv, EnvelopeWord::ReleaseTime, 70);
  qvtest::SetWord(e, kBlockOsc1VolEnv, EnvelopeWord::AttackTime, 20);
  qvtest::FilterBypass(e, 0, false);
  qvtest::SetWord(e, kBlockFilter1, FilterWord::FilterType, kFilterLowpass12);
  qvtest::SetWord(e, kBlockFilter1, FilterWord::Cutoff, 75);
  qvtest::SetWord(e, kBlockFilter1, FilterWord::Resonance, 115);
  qvtest::SetWord(e, kBlockFilter1, FilterWord::Gain, 64);
  qvtest::SetWord(e, kBlockFilter1Env, EnvelopeWord::Amount, 0);
  qvtest::PassMixThrough(&e);
}

struct Note {
  int key;
  int32_t on, off;  // samples from the start
};

struct Stereo {
  std::vector<float> left, right;
};

// `blocks` host blocks with the notes played on a fresh engine.
Stereo Render(const std::vector<Note>& notes, int blocks) {
  VoiceEngineRig rig(44100, kHost);
  ResonantPatch(*rig.engine);
  Stereo out;
  for (int b = 0; b < blocks; ++b) {
    const int32_t start = b * kHost;
    std::vector<MidiEventRecord> ev;
    for (const Note& n : notes) {
      if (n.on >= start && n.on < start + kHost) ev.push_back(qvtest::On(n.on - start, n.key));
      if (n.off >= start && n.off < start + kHost) ev.push_back(qvtest::Off(n.off - start, n.key));
    }
    std::stable_sort(ev.begin(), ev.end(),
                     [](const MidiEventRecord& a, const MidiEventRecord& c) { return a.offset < c.offset; });
    rig.Run(ev);
    out.left.insert(out.left.end(), rig.left.begin(), rig.left.begin() + kHost);
    out.right.insert(out.right.end(), rig.right.begin(), rig.right.begin() + kHost);
  }
  return out;
}

}  // namespace

// A is released, and B starts while A's release still sounds: the rendering equals A rendered
// alone plus B rendered alone, up to the rounding of the sum (A's release used to be cut off
// where B took its voice).
TEST(ReleaseTail, NoteAfterAReleaseSoundsAsTheTwoNotesApart) {
  const Note a{60, 0, 8192}, b{67, 8192 + 2048, 30000};
  const Stereo both = Render({a, b}, 48), aAlone = Render({a}, 48), bAlone = Render({b}, 48);
  const float peak = qvtest::PeakOf(both.left);
  ASSERT_GT(peak, 0.05f);
  // A's release is still well audible where B starts.
  ASSERT_GT(qvtest::PeakOf(aAlone.left, size_t(b.on), size_t(b.on + 512)), 0.01f);
  for (int c = 0; c < 2; ++c) {
    const std::vector<float>& x = c ? both.right : both.left;
    const std::vector<float>& xa = c ? aAlone.right : aAlone.left;
    const std::vector<float>& xb = c ? bAlone.right : bAlone.left;
    float worst = 0.0f;
    size_t at = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      const float d = std::fabs(x[i] - (xa[i] + xb[i]));
      if (d > worst) {
        worst = d;
        at = i;
      }
    }
    EXPECT_LT(worst, peak * 1e-5f) << "channel " << c << " sample " << at << " (B starts at " << b.on << ")";
  }
}

// A legato-played melody (each note starts as the previous one is released) through the
// resonant patch: no step between samples beyond what the notes make when each is heard alone.
TEST(ReleaseTail, MelodyThroughAResonantFilterHasNoClick) {
  const int keys[] = {60, 62, 64, 65, 67, 65, 64, 62, 60};
  std::vector<Note> melody;
  float ownStep = 0.0f;
  for (size_t k = 0; k < sizeof keys / sizeof keys[0]; ++k) {
    const int32_t on = int32_t(k) * 6000 + 100;
    melody.push_back(Note{keys[k], on, on + 6000});
    const Stereo alone = Render({Note{keys[k], 100, 12000}}, 40);
    ownStep = std::max({ownStep, qvtest::LargestStep(alone.left), qvtest::LargestStep(alone.right)});
  }
  const Stereo played = Render(melody, 150);
  for (const std::vector<float>* x : {&played.left, &played.right}) {
    ASSERT_EQ(qvtest::FirstNotFinite(*x), x->size());
    EXPECT_GT(qvtest::PeakOf(*x), 0.05f);
    // A release under the next note adds its own steps to the note's: at most the sum of two.
    EXPECT_LE(qvtest::LargestStep(*x), 2.0f * ownStep);
  }
}

namespace {

// One sine note through "Filter 1" at the top resonance, its layer's release short (a few
// milliseconds): the filter, struck by the note's end, rings on at its cutoff for as long as its
// resonance lasts. `seconds` rendered, the note held for half a second.
Stereo RingingNote(int type, int cutoff, int seconds) {
  VoiceEngineRig rig(44100, kHost);
  CSynthEngine& e = *rig.engine;
  qvtest::LayerOn(e, 0, {1});
  qvtest::SetWord(e, kBlockOsc1VolEnv, EnvelopeWord::ReleaseTime, 60);
  qvtest::FilterBypass(e, 0, false);
  qvtest::SetWord(e, kBlockFilter1, FilterWord::FilterType, type);
  qvtest::SetWord(e, kBlockFilter1, FilterWord::Cutoff, cutoff);
  qvtest::SetWord(e, kBlockFilter1, FilterWord::Resonance, 127);
  qvtest::SetWord(e, kBlockFilter1, FilterWord::Gain, 64);
  qvtest::SetWord(e, kBlockFilter1Env, EnvelopeWord::Amount, 0);
  qvtest::PassMixThrough(&e);
  Stereo out;
  const int blocks = seconds * 44100 / kHost, off = 22050 / kHost;
  for (int b = 0; b < blocks; ++b) {
    std::vector<MidiEventRecord> ev;
    if (b == 0) ev.push_back(qvtest::On(0, 57));
    if (b == off) ev.push_back(qvtest::Off(0, 57));
    rig.Run(ev);
    out.left.insert(out.left.end(), rig.left.begin(), rig.left.begin() + kHost);
    out.right.insert(out.right.end(), rig.right.begin(), rig.right.begin() + kHost);
  }
  return out;
}

}  // namespace

// A voice ends when what it plays has died away, not when its layers end: a filter that still
// rings plays on. Every sample finite; the mix falls silent (under -140 dBFS for good) at the
// latest 2.4 s after the note's end (the layer's release, then a ring of two seconds at most that
// fades over 20 ms);
// and the 5 ms before it falls silent lie 30 dB or more under what the note played while held.
// A ring that dies within the voice's tail ends where it has died (a 12 dB low-pass at 1.2 kHz:
// 60 dB in about a fifth of a second); one that outlasts it (at 60 Hz, seconds) fades out
// smoothly: no step between samples stands out from those of the ring around it. Both channels;
// the plain and the cascaded low-pass, a band-pass and an Analog type.
TEST(ReleaseTail, AVoiceEndsOnlyOnceItsFilterHasRungOut) {
  const struct { int type, cutoff; bool outlasts; } rows[] = {
      {kFilterLowpass12, 78, false}, {kFilterLowpass24, 78, false}, {kFilterBandpass12, 50, false},
      {kFilterAnalogLowpass24, 78, false}, {kFilterLowpass12, 28, true}, {kFilterLowpass24, 28, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE("type " + std::to_string(row.type) + " cutoff " + std::to_string(row.cutoff));
    const Stereo s = RingingNote(row.type, row.cutoff, 4);
    const size_t off = size_t(22050 / kHost) * kHost;
    for (const std::vector<float>* x : {&s.left, &s.right}) {
      ASSERT_EQ(qvtest::FirstNotFinite(*x), x->size());
      const float held = qvtest::PeakOf(*x, 0, off);
      ASSERT_GT(held, 1e-3f) << "the note sounds";
      size_t silent = x->size();
      while (silent > 0 && std::fabs((*x)[silent - 1]) < 1e-7f) --silent;
      ASSERT_LT(silent, x->size()) << "it falls silent";
      EXPECT_LE(silent, off + size_t(2.4 * 44100)) << "within the layer's release, the tail and its fade";
      EXPECT_GT(silent, off + 441) << "the ring is heard after the note's end";
      const float end = qvtest::PeakOf(*x, silent - 220, silent);
      EXPECT_LE(20.0 * std::log10(end / held), -30.0) << "the last 5 ms before the silence";
      if (row.outlasts) {
        EXPECT_GT(silent, off + size_t(1.9 * 44100)) << "rings for the voice's whole tail";
        EXPECT_LT(qvtest::LargestIsolatedStep(*x, 1024, held * 1e-4f), 4.0) << "a smooth fade";
      }
    }
  }
}
