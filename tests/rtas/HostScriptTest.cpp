#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "RtasTestRig.h"
#include "pll/PlugInControls.h"
#include "rtashost/HostScript.h"
#include "synth/SharedEngineState.h"

using namespace qv;
using qvtest::RtasRig;

namespace {

// The log's lines; a render's peak below the inaudible level (the mixer's denormal noise) reads
// as 0.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string line; std::getline(s, line);) {
    const size_t at = line.rfind(" peak ");
    if (line.rfind("render", 0) == 0 && at != std::string::npos &&
        std::fabs(std::atof(line.c_str() + at + 6)) < qvtest::kInaudible)
      line = line.substr(0, at) + " peak 0";
    lines.push_back(line);
  }
  return lines;
}

// The control value of a discrete parameter's step, as a script writes it.
std::string StepValue(int32_t parameter, int32_t step) {
  const int32_t items = GetParameterItemCount(parameter);
  return std::to_string(DiscreteValueFromStep(step, 0, items > 0 ? items - 1 : 127));
}

qvhost::ScriptOptions LinkedOptions(const std::string& folder) {
  qvhost::ScriptOptions o;
  o.load = [](const std::string&, qvhost::ModuleEntries* out, std::string*) {
    *out = qvtest::LinkedModule();
    return true;
  };
  o.setGestalt = &DaeSetGestaltAnswer;
  o.folder = folder;
  return o;
}

TEST(RtasHostScript, AScriptDrivesTheModuleAndLogsWhatItSaw) {
  RtasRig rig;  // the folders, settings and test voices; the script's host does the rest
  rig.host.Close();
  const std::string folder = rig.root().root();
  // The chain passes the mix through, as in the rig's own processes: "EQ: Band 1: Bypass" on,
  // "EQ: Filter Structure" "1 + 8 Series" (controls 72 and 120).
  const std::string bandOff = StepValue(71, 1), series = StepValue(kParamEqFilterStructure, 4);
  const std::string script =
      "vqta 1\n"
      "load QuillarventPlugIn.dpm\n"
      "setup 4\n"
      "set 1 72 " + bandOff + "\n"
      "set 1 120 " + series + "\n"
      "connections 2   # the host's connection list\n"
      "tempo 90\n"
      "render 1 512\n"
      "midi 1 0 600 0x90 60 100\n"
      "render 1 512 100\n"
      "get 1 2\n"
      "set 1 2 0\n"
      "text 1 3 0\n"
      "value 1 7 Parallel\n"
      "key 1 e 0x0800\n"
      "window 1 open\n"
      "key 1 e 0x0800\n"
      "idle 1\n"
      "chunk-save 1 saved.chunk\n"
      "chunk-compare 1 saved.chunk\n"
      "set 1 249 0x10000000\n"
      "chunk-compare 1 saved.chunk\n"
      "chunk-load 1 elck saved.chunk\n"
      "render 1 100\n"
      "chunk-compare 1 saved.chunk\n"
      "wav 1 out.wav\n"
      "release-engine 1\n"
      "render 1 100\n"
      "destroy 1\n"
      "bogus 1\n"
      "release-type\n"
      "close\n";
  std::istringstream in(script);
  std::ostringstream log;
  qvhost::CRtasHost host;
  const int failures = qvhost::RunHostScript(host, in, log, LinkedOptions(folder));
  const std::vector<std::string> expected = {
      "vqta 1: ok",
      "load: ok",
      "  identities maker qrda product qvst type qvrt category 2048 options 5,48,8 stems 1/1 setting 2",
      "  maker \"Qorda Audio|Qorda|\"",
      "  plug-in \"Quillarvent Plug-In|QuillarventPlugIn|Quillarvent|QuilVt\" 1",
      "  type \"Quillarvent|QuilVt\"",
      "  views BackgroundPictView,MultiPanelView,TabView,SliderNv,PictDialControlEditor,UpDownButton,"
      "ControlLabel,ControlPicture,StaticCustomText,PictButton,TextCustomPopup,PictDropdown,Picture,Label",
      "setup: process 1 result 0",
      "  notify midi-open 1 result 0",
      "  notify node 1 0 \"Quillarvent|QuilVt\"",
      "set 1 72 " + bandOff + ": ok",
      "set 1 120 " + series + ": ok",
      "connections 2: ok",
      "tempo 90: ok",
      "render 1 512: ok frames 512 peak 0",
      "midi 1 0 600: ok",
      "render 1 512: ok frames 512 peak 1",
      "render 1 100: ok frames 100 peak 1",
      "get 1 2: 2113929216",
      "set 1 2 0: ok",
      "text 1 3 0: \"0 cents, +440.0 Hz\"",
      "value 1 7 \"Parallel\": 0",
      "key 1 e 0x0800: not handled",
      "window 1 open: ok",
      "key 1 e 0x0800: handled",
      "idle 1: ok",
      // With the window open the idle brings the Easy controls in step with their first
      // parameters (Easy 3, 4, 6 and 7 of the default slots differ from them at the start).
      "  notify changed 1 1037 2113929216",
      "  notify changed 1 1038 1073741824",
      "  notify changed 1 1040 0",
      "  notify changed 1 1041 0",
      "chunk-save 1: 13552 bytes",
      "chunk-compare 1: equal",
      "set 1 249 0x10000000: ok",
      "  notify changed 1 1035 268435456",  // "Filter 1: Cutoff Freq" leads Easy 1
      "chunk-compare 1: unequal",
      "chunk-load 1 elck: ok",
      "render 1 100: ok frames 100 peak 1",
      "chunk-compare 1: equal",
      "wav 1: 1224 frames",
      "release-engine 1: ok",
      "render 1 100: ok frames 100 peak 0",
      "destroy 1: ok",
      "  notify midi-close 1",
      "error: unknown command bogus",
      "release-type: ok",
      "close: ok",
  };
  EXPECT_EQ(Lines(log.str()), expected);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(GetSharedEngineState(), nullptr);
  // The recording: a float WAV of 1224 stereo frames at 44100 Hz, the note from frame 512 + 64.
  const std::string wav = qvtest::ReadFileBytes(qvtest::Join(folder, "out.wav"));
  ASSERT_EQ(wav.size(), 44u + 1224 * 8);
  const uint8_t format[] = {'R', 'I', 'F', 'F', 0x64, 0x26, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                            16, 0, 0, 0, 3, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x20, 0x62, 0x05, 0,
                            8, 0, 32, 0, 'd', 'a', 't', 'a', 0x40, 0x26, 0, 0};
  EXPECT_EQ(std::memcmp(wav.data(), format, sizeof format), 0);
  // 600 lies in the engine block from 576, the first that sounds: it fades in from 0.
  const auto frame = [&](int32_t t, int channel) {
    float v;
    std::memcpy(&v, wav.data() + 44 + size_t(t) * 8 + size_t(channel) * 4, 4);
    return v;
  };
  EXPECT_LT(std::fabs(frame(575, 0)), qvtest::kInaudible);
  EXPECT_LT(std::fabs(frame(576, 0)), qvtest::kInaudible);
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(frame(577, c), qvtest::FadeInSample(qvtest::kUnitLevel, 1, 64));
    EXPECT_EQ(frame(639, c), qvtest::FadeInSample(qvtest::kUnitLevel, 63, 64));
    EXPECT_EQ(frame(640, c), 1.0f);
  }
}

}  // namespace

// A length the engine refuses (34 frames, or a fixed-mode buffer of 40 calls of 32 and 8, at its
// 32-frame engine block) renders silence: the command fails with the engine's words and the
// length; a length it takes renders again without a word.
TEST(RtasHostScript, ALengthTheEngineRefusesFailsInItsWords) {
  RtasRig rig;
  rig.host.Close();
  const std::string script =
      "vqta 1\n"
      "load QuillarventPlugIn.dpm\n"
      "setup 4\n"
      "render 1 512 34 512\n"
      "render-fixed 1 40\n"
      "render-fixed 1 512\n"
      "destroy 1\n"
      "release-type\n"
      "close\n";
  std::istringstream in(script);
  std::ostringstream log;
  qvhost::CRtasHost host;
  const int failures = qvhost::RunHostScript(host, in, log, LinkedOptions(rig.root().root()));
  std::vector<std::string> renders;
  for (const std::string& line : Lines(log.str()))
    if (line.rfind("render", 0) == 0 || line.rfind("  refused", 0) == 0) renders.push_back(line);
  const std::string refused = "  refused: ERROR: Buffer size is not compatible with the Quillarvent engine. The engine "
                              "is muted at a host buffer of ";
  const std::vector<std::string> expected = {
      "render 1 512: ok frames 512 peak 0",
      "render 1 34: ok frames 34 peak 0",
      refused + "34 frames.",
      "render 1 512: ok frames 512 peak 0",
      "render-fixed 1 40: ok frames 40 peak 0",
      refused + "40 frames.",
      "render-fixed 1 512: ok frames 512 peak 0",
  };
  EXPECT_EQ(renders, expected);
  EXPECT_EQ(failures, 2);
}
