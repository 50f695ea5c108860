/*
 * Runs a text script that drives a plug-in host, one command a line. Run hands each line to
 * RunLine, which splits it into words, checks them, acts on host_ and prints results to out_;
 * lines starting with editor go on to RunEditorCommand. A failure comes back as false with a
 * message, and Run stops there. State carries over from line to line: load must come before
 * commands that need an effect, rate sets the rate_ that play and write use later, and editor_
 * holds the window between editor commands.
 */
#include "tools/vsthost/HostScript.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "tools/vsthost/FileAccess.h"
#include "tools/vsthost/MidiFile.h"
#include "tools/vsthost/WavFile.h"

namespace qvhost {

using namespace vst2;

namespace {

// '\r' counts as a blank, so scripts with CRLF line ends split the same way; getline removes only
// the '\n'.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The line's words, split at blanks; '#' outside a quoted word ends the line, and `kept` is the
// line up to there. A word that starts with a double quote runs to the next lone one and keeps
// its blanks and '#' ("" inside stands for one quote); a quote elsewhere in a word is a character
// like any other. False with a message.
bool SplitLine(const std::string& line, std::vector<std::string>& words, std::string& kept, std::string& error) {
  words.clear();
  size_t i = 0;
  const size_t n = line.size();
  for (;;) {
    while (i < n && IsBlank(line[i])) ++i;
    // Tested only between words, but an unquoted word also stops at '#', so ab#c gives the word ab
    // and the rest is dropped.
    if (i >= n || line[i] == '#') break;
    std::string w;
    if (line[i] == '"') {
      for (++i;; ++i) {
        if (i >= n) {
          error = "a quoted word without its closing quote";
          return false;
        }
        // Example: "a ""b"" c" becomes the single word a "b" c, and "" alone becomes an empty
        // word, which is still pushed.
        if (line[i] != '"') {
          w += line[i];
        } else if (i + 1 < n && line[i + 1] == '"') {
          w += '"';
          ++i;
        } else {
          break;
        }
      }
      ++i;
      // After the closing quote only a blank, '#' or the line's end may follow: "a"b is refused,
      // "a"#b is the word a and a comment.
      if (i < n && !IsBlank(line[i]) && line[i] != '#') {
        error = "a quoted word must end at a blank";
        return false;
      }
    } else {
      while (i < n && !IsBlank(line[i]) && line[i] != '#') w += line[i++];
    }
    words.push_back(w);
  }
  kept = line.substr(0, i);
  return true;
}

// The text after the first word, blanks around it removed.
std::string RestOfLine(const std::string& line) {
  size_t p = line.find_first_not_of(" \t");
  p = line.find_first_of(" \t", p);
  if (p == std::string::npos) return std::string();
  p = line.find_first_not_of(" \t", p);
  if (p == std::string::npos) return std::string();
  size_t e = line.find_last_not_of(" \t\r");
  return line.substr(p, e - p + 1);
}

// Base 0 lets the prefix choose: 0x10 is 16, 010 is 8 and 10 is 10. An empty word, trailing
// characters (12x) and values beyond 64 bits are refused, and out then keeps its old value.
bool ToInt(const std::string& w, int64_t& out) {
  if (w.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(w.c_str(), &end, 0);
  if (errno || *end) return false;
  out = v;
  return true;
}

bool ToDouble(const std::string& w, double& out) {
  if (w.empty()) return false;
  char* end = nullptr;
  out = std::strtod(w.c_str(), &end);
  return *end == 0;
}

// The highest byte comes first: 0x41424344 gives ABCD.
std::string FourChars(int32_t v) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += char((uint32_t(v) >> shift) & 0xFF);
  return s;
}

// What editor idle ... until INDEX waits on: start is the parameter's value when the wait began.
struct ParameterWatch {
  CVstHost* host;
  int32_t index;
  float start;
};

// The stop callback for CEditorWindow::Run; context must point to a ParameterWatch that outlives
// the run. The comparison is exact, so the smallest change ends the wait.
bool ParameterMoved(void* context) {
  auto* w = static_cast<ParameterWatch*>(context);
  return w->host->GetParameter(w->index) != w->start;
}

}  // namespace

// A script that ends or fails without editor close has its window closed here, before the members
// are destroyed.
CHostScript::~CHostScript() {
  if (editor_) editor_->Close();
}

bool CHostScript::RunEditorCommand(const std::vector<std::string>& w, std::string& error) {
  if (w.size() < 2) {
    error = "editor takes open, idle, key, knob-mode, screenshot or close";
    return false;
  }
  if (!host_.Effect()) {
    error = "editor needs a loaded plug-in (load)";
    return false;
  }
  const std::string& what = w[1];
  int64_t a = 0;
  if (what == "open") {
    // The window object is made once and kept after editor close, so a later editor open uses it
    // again.
    if (!editor_) editor_ = CreateEditorWindow();
    if (!editor_) {
      error = "this host has no windows";
      return false;
    }
    if (!editor_->Open(host_, error)) return false;
    int32_t x = 0, y = 0;
    editor_->ScreenOrigin(x, y);
    out_ << "editor at " << x << " " << y << std::endl;  // at once: a watcher may wait for it
    return true;
  }
  if (what == "key") {
    if (w.size() < 3 || w.size() > 5) {
      error = "editor key CHAR [VIRTUAL [MODIFIER]]";
      return false;
    }
    // Character, virtual key and modifier; those left out stay 0.
    int64_t v[3] = {0, 0, 0};
    for (size_t i = 2; i < w.size(); ++i) {
      // A single character that is not a digit stands for its own byte, so A sends 65. A digit is
      // read as a number: 7 sends 7, and the character '7' has to be written as 55.
      if (i == 2 && w[i].size() == 1 && !(w[i][0] >= '0' && w[i][0] <= '9')) {
        v[0] = uint8_t(w[i][0]);
        continue;
      }
      if (!ToInt(w[i], v[i - 2])) {
        error = "not a whole number: " + w[i];
        return false;
      }
    }
    const intptr_t used = host_.Dispatch(effEditKeyDown, int32_t(v[0]), intptr_t(v[1]), nullptr, float(v[2]));
    out_ << "key " << v[0] << (used ? " used" : " not used") << "\n";
    return true;
  }
  if (what == "knob-mode") {
    if (w.size() != 3 || !ToInt(w[2], a)) {
      error = "editor knob-mode N";
      return false;
    }
    host_.Dispatch(effSetEditKnobMode, 0, intptr_t(a));
    return true;
  }
  // The commands below work on the window itself; key and knob-mode come before this check because
  // they go straight to the effect.
  if (!editor_ || !editor_->IsOpen()) {
    error = "editor " + what + " needs an open editor (editor open)";
    return false;
  }
  if (what == "idle") {
    if ((w.size() != 3 && w.size() != 5) || !ToInt(w[2], a) || a < 0 || (w.size() == 5 && w[3] != "until")) {
      error = "editor idle MS [until INDEX]";
      return false;
    }
    // Index -1 means no parameter is watched, and Run then gets no stop callback and lasts its
    // full time.
    ParameterWatch watch{&host_, -1, 0.0f};
    if (w.size() == 5) {
      int64_t index = 0;
      if (!ToInt(w[4], index)) {
        error = "not a whole number: " + w[4];
        return false;
      }
      watch.index = int32_t(index);
      watch.start = host_.GetParameter(watch.index);
    }
    // The watch lives on this stack frame, which is enough because it is used only while Run is
    // going. The time returned is not looked at, so a parameter that doesn't move before MS runs
    // out is still a success.
    editor_->Run(int32_t(a), watch.index >= 0 ? &ParameterMoved : nullptr, &watch);
    return true;
  }
  if (what == "screenshot") {
    if (w.size() != 3) {
      error = "editor screenshot FILE.bmp";
      return false;
    }
    return editor_->Screenshot(w[2], error);
  }
  if (what == "close") {
    editor_->Close();
    return true;
  }
  error = "editor takes open, idle, key, knob-mode, screenshot or close";
  return false;
}

// Blank and comment lines count too, so the number in the message matches a text editor's. What
// earlier lines did stays done when a later one fails.
bool CHostScript::Run(const std::string& script, std::string& error) {
  std::istringstream in(script);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string message;
    if (!RunLine(line, message)) {
      error = "line " + std::to_string(number) + ": " + message;
      return false;
    }
  }
  return true;
}

bool CHostScript::RunLine(const std::string& rawLine, std::string& error) {
  std::string line = rawLine;
  std::vector<std::string> w;
  // The commands that take the rest of the line as their text take it as it stands, quotes and all.
  const size_t first = line.find_first_not_of(" \t");
  // '#' ends the command word as well, so a comment may follow it without a blank. If nothing ends
  // it, the count passed to substr is too large and is cut at the line's end.
  const size_t firstEnd = line.find_first_of(" \t#", first);
  const std::string command = first == std::string::npos ? std::string() : line.substr(first, firstEnd - first);
  if (command == "host-product" || command == "program-name") {
    // For these two commands the first '#' starts a comment even inside quotes. Only the command
    // goes into w; the text is taken from line by RestOfLine.
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    w.push_back(command);
  } else if (!SplitLine(rawLine, w, line, error)) {
    return false;
  }
  // Blank and comment-only lines succeed and do nothing. Past this point w[0] exists, which
  // argCount's w.size() - 1 relies on.
  if (w.empty()) return true;
  const std::string& c = w[0];
  auto argCount = [&](size_t low, size_t high) {
    if (w.size() - 1 >= low && w.size() - 1 <= high) return true;
    error = c + " takes " + std::to_string(low) + (high > low ? " to " + std::to_string(high) : "") + " arguments";
    return false;
  };
  // Neither this nor numArg checks that word i exists, so argCount or a size test has to come
  // first in each condition.
  auto intArg = [&](size_t i, int64_t& v) {
    if (ToInt(w[i], v)) return true;
    error = "not a whole number: " + w[i];
    return false;
  };
  auto numArg = [&](size_t i, double& v) {
    if (ToDouble(w[i], v)) return true;
    error = "not a number: " + w[i];
    return false;
  };
  auto needEffect = [&]() {
    if (host_.Effect()) return true;
    error = c + " needs a loaded plug-in (load)";
    return false;
  };
  int64_t a = 0;
  double x = 0, y = 0;

  // These change only the host's settings and need no effect, so a script can give them before
  // load.
  if (c == "host-version" || c == "host-vendor-version" || c == "host-block") {
    if (!argCount(1, 1) || !intArg(1, a)) return false;
    (c == "host-version" ? host_.settings.version
                         : c == "host-block" ? host_.settings.blockAnswer : host_.settings.vendorVersion) = int32_t(a);
    return true;
  }
  if (c == "editor") return RunEditorCommand(w, error);
  if (c == "host-product") {
    host_.settings.product = RestOfLine(line);
    return true;
  }
  // loader_ supplies the entry and its own message on failure; Create then makes the instance from
  // that entry.
  if (c == "load") {
    if (!argCount(0, 0)) return false;
    PluginEntryProc entry = nullptr;
    if (!loader_(entry, error)) return false;
    if (!host_.Create(entry)) {
      error = "the plug-in's entry returned no instance";
      return false;
    }
    return true;
  }
  if (c == "open" || c == "close" || c == "resume" || c == "suspend") {
    if (!argCount(0, 0) || !needEffect()) return false;
    if (c == "open") host_.Dispatch(effOpen);
    else if (c == "close") {
      if (editor_) editor_->Close();  // the editor goes before its effect
      host_.Close();
    }
    else host_.Dispatch(effMainsChanged, 0, c == "resume" ? 1 : 0);
    return true;
  }
  if (c == "rate") {
    if (!argCount(1, 1) || !needEffect() || !numArg(1, x)) return false;
    // The effect gets the rate as a float, while play and write use the whole number kept here:
    // 44100.5 is kept as 44100.
    rate_ = int32_t(x);
    host_.Dispatch(effSetSampleRate, 0, 0, nullptr, float(x));
    return true;
  }
  if (c == "block") {
    if (!argCount(1, 1) || !needEffect() || !intArg(1, a)) return false;
    // Unlike host-block, this also tells the effect; the stored value becomes play's default
    // block.
    host_.settings.blockAnswer = int32_t(a);
    host_.Dispatch(effSetBlockSize, 0, intptr_t(a));
    return true;
  }
  if (c == "time") {
    // Checked ahead of argCount, which would refuse a single argument.
    if (w.size() == 2 && w[1] == "none") {
      host_.NoTime();
      return true;
    }
    if (!argCount(2, 2) || !numArg(1, x) || !numArg(2, y)) return false;
    host_.SetTime(x, y);
    return true;
  }
  if (c == "advance") {
    if (!argCount(1, 1)) return false;
    if (w[1] != "on" && w[1] != "off") {
      error = "advance takes on or off";
      return false;
    }
    host_.advanceTime = w[1] == "on";
    return true;
  }
  // The first number may be any integer; the others must be 0 to 255, and a missing fifth is 0.
  // For example, event 0 0x90 60 100 queues 0 with the bytes 144, 60, 100, 0. argCount's limit of
  // 5 keeps v in bounds.
  if (c == "event") {
    if (!argCount(4, 5)) return false;
    int64_t v[5] = {0, 0, 0, 0, 0};
    for (size_t i = 1; i < w.size(); ++i) {
      if (!intArg(i, v[i - 1])) return false;
      if (i > 1 && (v[i - 1] < 0 || v[i - 1] > 255)) {
        error = "not a byte: " + w[i];
        return false;
      }
    }
    host_.QueueEvent(int32_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3]), uint8_t(v[4]));
    return true;
  }
  if (c == "send") {
    if (!argCount(0, 0) || !needEffect()) return false;
    host_.SendEvents();
    return true;
  }
  if (c == "render") {
    if (!argCount(1, 2) || !needEffect() || !intArg(1, a)) return false;
    if (a <= 0 || a > (1 << 20)) {
      error = "render takes 1 to 1048576 frames";
      return false;
    }
    if (w.size() == 3 && w[2] != "add") {
      error = "render FRAMES [add]";
      return false;
    }
    host_.Render(int32_t(a), w.size() == 3);
    return true;
  }
  if (c == "param") {
    if (!argCount(2, 2) || !needEffect() || !intArg(1, a) || !numArg(2, x)) return false;
    host_.SetParameter(int32_t(a), float(x));
    return true;
  }
  if (c == "program") {
    if (!argCount(1, 1) || !needEffect() || !intArg(1, a)) return false;
    host_.Dispatch(effSetProgram, 0, intptr_t(a));
    return true;
  }
  if (c == "program-name") {
    if (!needEffect()) return false;
    std::string name = RestOfLine(line);
    // At most 63 bytes are sent, 64 with the terminating zero. For an empty name &name[0] is that
    // zero, so the effect gets an empty string.
    name.resize(63 < name.size() ? 63 : name.size());
    host_.Dispatch(effSetProgramName, 0, 0, &name[0]);
    return true;
  }
  if (c == "save-chunk" || c == "load-chunk") {
    if (!argCount(1, 1) || !needEffect()) return false;
    std::vector<uint8_t> bytes;
    std::string reason;
    if (c == "save-chunk") {
      bytes = host_.GetChunk();
      // An empty chunk fails before the file is opened, so an existing file is not replaced with
      // nothing.
      if (bytes.empty() || !WriteWholeFile(w[1], bytes, reason)) {
        error = "cannot save the chunk to " + w[1];
        return false;
      }
      return true;
    }
    if (!ReadWholeFile(w[1], bytes, reason)) {
      error = "cannot read " + w[1];
      return false;
    }
    if (host_.SetChunk(bytes) == 0) {
      error = "the plug-in refused the chunk " + w[1];
      return false;
    }
    return true;
  }
  if (c == "play") {
    if (!argCount(1, 3) || !needEffect()) return false;
    // Defaults for play FILE [BLOCK [TAIL]]: the block from block or host-block when positive,
    // otherwise 512 frames, and a tail of 1 second.
    a = host_.settings.blockAnswer > 0 ? host_.settings.blockAnswer : 512;
    x = 1.0;
    if (w.size() > 2 && !intArg(2, a)) return false;
    if (w.size() > 3 && !numArg(3, x)) return false;
    // The tail test is written as a negated range so that nan, which strtod accepts, is refused
    // too. The default block passes through the same limits.
    if (a <= 0 || a > 65536 || !(x >= 0.0 && x <= 600.0)) {
      error = "play takes a block of 1 to 65536 frames and a tail of 0 to 600 seconds";
      return false;
    }
    MidiSequence sequence;
    if (!ReadMidiFile(w[1], sequence, error)) return false;
    host_.PlayMidi(sequence, rate_, int32_t(a), x);
    return true;
  }
  // Needs no loaded effect: it saves the samples held in host_.left and host_.right, labelled with
  // the current rate_.
  if (c == "write") {
    if (!argCount(1, 1)) return false;
    return WriteFloatWav(w[1], host_.left, host_.right, rate_, error);
  }
  if (c == "print") {
    if (!argCount(1, 2) || !needEffect()) return false;
    AEffect* e = host_.Effect();
    const std::string& what = w[1];
    if (what == "info") {
      // Formatted apart so that out_ stays in decimal for the numbers after it; 0x, eight digits
      // and the zero take 11 bytes.
      char flags[16];
      std::snprintf(flags, sizeof flags, "0x%X", unsigned(e->flags));
      out_ << "unique-id " << FourChars(e->uniqueID) << "\n"
           << "version " << e->version << "\n"
           << "parameters " << e->numParams << "\n"
           << "programs " << e->numPrograms << "\n"
           << "inputs " << e->numInputs << "\n"
           << "outputs " << e->numOutputs << "\n"
           << "flags " << flags << "\n"
           << "initial-delay " << e->initialDelay << "\n"
           << "effect-name " << host_.GetString(effGetEffectName) << "\n"
           << "product " << host_.GetString(effGetProductString) << "\n"
           << "vendor " << host_.GetString(effGetVendorString) << "\n"
           << "vendor-version " << host_.Dispatch(effGetVendorVersion) << "\n"
           << "category " << host_.Dispatch(effGetPlugCategory) << "\n"
           << "vst-version " << host_.Dispatch(effGetVstVersion) << "\n";
      return true;
    }
    if (what == "param") {
      if (w.size() != 3 || !intArg(2, a)) {
        // intArg has already set a message for a bad number, so only a wrong word count gets this
        // one. That relies on error arriving empty, as it does from Run.
        if (error.empty()) error = "print param INDEX";
        return false;
      }
      out_ << "param " << a << " " << host_.GetString(effGetParamName, int32_t(a)) << " = "
           << host_.GetParameter(int32_t(a)) << " (" << host_.GetString(effGetParamDisplay, int32_t(a)) << ")\n";
      return true;
    }
    if (what == "program") {
      out_ << "program " << host_.Dispatch(effGetProgram) << " " << host_.GetString(effGetProgramName) << "\n";
      return true;
    }
    if (what == "programs") {
      for (int32_t i = 0; i < e->numPrograms; ++i) {
        // Zeroed for each program, so an index the effect leaves unanswered prints an empty name
        // instead of the previous one.
        char text[512] = {};
        host_.Dispatch(effGetProgramNameIndexed, i, 0, text);
        out_ << i << " " << text << "\n";
      }
      return true;
    }
    if (what == "chunk-size") {
      out_ << "chunk-size " << host_.GetChunk().size() << "\n";
      return true;
    }
    // The largest absolute sample of both channels, 0 when there are none: left 0.25, -0.5 and
    // right 0.1 give 0.5. fmax passes over a NaN sample. The frame count is the left channel's.
    if (what == "peak") {
      float peak = 0.0f;
      for (float v : host_.left) peak = std::fmax(peak, std::fabs(v));
      for (float v : host_.right) peak = std::fmax(peak, std::fabs(v));
      out_ << "frames " << host_.left.size() << " peak " << peak << "\n";
      return true;
    }
    error = "print takes info, param INDEX, program, programs, chunk-size or peak";
    return false;
  }
  error = "unknown command " + c;
  return false;
}

}  // namespace qvhost
