/*
 * Renders a MIDI file through a fresh plug-in instance into a WAV file. Options are collected and
 * range-checked first, then the input files are read, and after that the plug-in is loaded,
 * configured, switched on, played and switched off. The output is written as the last step, so an
 * earlier failure leaves the output path untouched. CVstHost holds both the instance and the
 * rendered audio, and the function's return value is the exit code.
 */
#include "tools/vsthost/RenderCommand.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "tools/vsthost/FileAccess.h"
#include "tools/vsthost/MidiFile.h"
#include "tools/vsthost/VstHost.h"
#include "tools/vsthost/WavFile.h"

namespace qvhost {

using namespace vst2;

// A const array at namespace scope is normally local to its file; the extern declaration in the
// header is what lets other files link to it.
const char kRenderUsage[] =
    "usage: vsthost PLUGIN.dll SCRIPT\n"
    "       vsthost PLUGIN.dll --midi PHRASE.mid --out FILE.wav [--preset FILE.tfx]\n"
    "               [--program N] [--rate HZ] [--block FRAMES] [--tail SECONDS]\n";

namespace {

// These values index the name table as well as the value and given arrays, so the names must stay
// in the same order. kOptionCount is the array size and also means "no such option".
enum Option { kMidi, kOut, kPreset, kProgram, kRate, kBlock, kTail, kOptionCount };
const char* const kOptionNames[kOptionCount] = {"--midi", "--out", "--preset", "--program", "--rate", "--block", "--tail"};

// The rates the engine is made for, the blocks a MIDI file is played in, the longest tail.
constexpr int64_t kLowestRate = 22050, kHighestRate = 192000;
constexpr int64_t kLargestBlock = 65536;
constexpr double kLongestTail = 600.0;

// Decimal digits with an optional sign (a leading 0 or 0x is no other base here).
bool WholeNumber(const std::string& text, int64_t& out) {
  const size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  // Refuses an empty text or a lone sign, which also makes reading text[0] below valid. Twelve
  // digits at most keep the sum far inside 64 bits.
  if (text.size() == start || text.size() - start > 12) return false;
  int64_t v = 0;
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  out = text[0] == '-' ? -v : v;
  return true;
}

// The whole text must be used up, so "1.5s" fails at the s. errno catches values out of range, and
// isfinite rejects "inf" and "nan", which strtod accepts.
bool Number(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(text.c_str(), &end);
  return *end == 0 && errno == 0 && std::isfinite(out);
}

}  // namespace

bool IsRenderForm(const std::vector<std::string>& arguments) {
  return !arguments.empty() && arguments[0].compare(0, 2, "--") == 0;
}

int RunRenderCommand(const std::string& plugin, const std::vector<std::string>& arguments,
                     const EntryLoader& loader, std::ostream& errors) {
  std::string value[kOptionCount];
  // Kept apart from the values because an empty string can be a given value too.
  bool given[kOptionCount] = {};
  auto usage = [&](const std::string& what) {
    errors << "vsthost: " << what << "\n" << kRenderUsage;
    return kRenderWrongArguments;
  };
  // Options come in pairs, and the word after a name is taken as its value whatever it looks like:
  // "--out --rate" names an output file "--rate".
  for (size_t i = 0; i < arguments.size(); i += 2) {
    int k = 0;
    while (k < kOptionCount && arguments[i] != kOptionNames[k]) ++k;
    if (k == kOptionCount) return usage("unknown option \"" + arguments[i] + "\"");
    if (i + 1 >= arguments.size()) return usage(arguments[i] + " needs a value");
    if (given[k]) return usage(arguments[i] + " is given twice");
    given[k] = true;
    value[k] = arguments[i + 1];
  }
  if (!given[kMidi] || !given[kOut]) return usage("--midi and --out are needed");
  // An option, its value as given, and what is wrong with it.
  auto fail = [&](Option k, const std::string& what, int code) {
    errors << "vsthost: " << kOptionNames[k] << " \"" << value[k] << "\": " << what << "\n";
    return code;
  };

  // Defaults that stay in force when an option is absent. The range tests below run on the parsed
  // number, since a failed parse ends the condition first.
  int64_t rate = 44100, block = 512;
  double tail = 1.0;
  if (given[kRate] && (!WholeNumber(value[kRate], rate) || rate < kLowestRate || rate > kHighestRate))
    return fail(kRate, "not a whole number of Hz from 22050 to 192000", kRenderWrongArguments);
  if (given[kBlock] && (!WholeNumber(value[kBlock], block) || block < 1 || block > kLargestBlock))
    return fail(kBlock, "not a whole number of frames from 1 to 65536", kRenderWrongArguments);
  if (given[kTail] && (!Number(value[kTail], tail) || tail < 0.0 || tail > kLongestTail))
    return fail(kTail, "not a number of seconds from 0 to 600", kRenderWrongArguments);

  // The files first: a missing one costs no plug-in.
  std::vector<uint8_t> bytes, preset;
  std::string reason;
  MidiSequence phrase;
  if (!ReadWholeFile(value[kMidi], bytes, reason)) return fail(kMidi, "cannot read (" + reason + ")", kRenderFailed);
  if (!ParseMidiFile(bytes.data(), bytes.size(), phrase, reason))
    return fail(kMidi, "cannot play: " + reason, kRenderFailed);
  if (given[kPreset] && !ReadWholeFile(value[kPreset], preset, reason))
    return fail(kPreset, "cannot load (" + reason + ")", kRenderFailed);

  // The destructor closes the instance on every return below, so the library behind the entry must
  // stay loaded until this function has returned.
  CVstHost host;
  // Set before Create because the plug-in may ask for the block size while its entry is still
  // running.
  host.settings.blockAnswer = int32_t(block);
  PluginEntryProc entry = nullptr;
  std::string error;
  if (!loader(entry, error)) {
    errors << "vsthost: " << error << "\n";
    return kRenderFailed;
  }
  if (!host.Create(entry)) {
    errors << "vsthost: \"" << plugin << "\": the plug-in's entry returned no instance\n";
    return kRenderFailed;
  }
  // Rate and block size are set while the plug-in is still switched off; effMainsChanged with 1
  // follows once program and preset are in place too.
  host.Dispatch(effOpen);
  host.Dispatch(effSetSampleRate, 0, 0, nullptr, float(rate));
  host.Dispatch(effSetBlockSize, 0, intptr_t(block));
  if (given[kProgram]) {
    // The interface ignores a program outside the bank: the render would be of another one.
    const int32_t programs = host.Effect()->numPrograms;
    // This option is checked late because the number of programs is known only from the instance.
    // With 0 programs no number passes.
    int64_t program = -1;
    if (!WholeNumber(value[kProgram], program) || program < 0 || program >= programs)
      return fail(kProgram,
                  programs > 0 ? "not one of the plug-in's programs (0 to " + std::to_string(programs - 1) + ")"
                               : "the plug-in has no programs",
                  kRenderWrongArguments);
    host.Dispatch(effSetProgram, 0, intptr_t(program));
  }
  // The preset comes after the program, so with both given the chunk is applied last. SetChunk
  // works on its own copy, which leaves the size intact for the message.
  if (given[kPreset] && host.SetChunk(preset) == 0)
    return fail(kPreset, "cannot load (the plug-in refused its " + std::to_string(preset.size()) + " bytes)",
                kRenderFailed);
  host.Dispatch(effMainsChanged, 0, 1);
  // A refused block renders silence, which would look like a render of a quiet phrase.
  std::string refusal;
  // Captures refusal by reference, so it reports the text that the BlockRefused call just before
  // it filled in.
  auto refused = [&] {
    return fail(kBlock,
                refusal + " The engine is muted at a host block size of " + std::to_string(block) + " at " +
                    std::to_string(rate) + " Hz; no file written.",
                kRenderFailed);
  };
  // Asked before playing, to spare a useless render, and again afterwards, to catch a refusal that
  // arose during playback.
  if (host.BlockRefused(refusal)) return refused();
  host.PlayMidi(phrase, int32_t(rate), int32_t(block), tail);
  host.Dispatch(effMainsChanged, 0, 0);
  if (host.BlockRefused(refusal)) return refused();
  // The audio is in host.left and host.right, where PlayMidi collected it block by block.
  if (!WriteWholeFile(value[kOut], BuildFloatWav(host.left, host.right, int32_t(rate)), reason))
    return fail(kOut, "cannot write (" + reason + ")", kRenderFailed);
  return kRenderDone;
}

}  // namespace qvhost
