/*
 * Runs a text script against a plug-in host and logs what happens. Each line is cut into words,
 * and the runner picks the command by the first word, calls the host or the module with arguments
 * built from the rest, and logs the outcome. The runner carries the state between lines: the
 * loaded module, the window, the sample rate, and the processes by number with their recorded
 * output. A script therefore goes in order: load opens the host, setup makes a process and logs
 * its number, and the process commands then name that number. A failed command is counted and the
 * script goes on. The host's notifications are logged after each command.
 */
#include "rtashost/HostScript.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <map>
#include <ostream>
#include <sstream>
#include <vector>

namespace qvhost {

namespace {

// Newlines of a name shown as '|', so that a log line stays one line.
std::string OneLine(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c == '\n') c = '|';
  return out;
}

// Shows the low 16 bits alone, in at least four digits: 0x100 gives 0x0100 and -1 gives 0xFFFF.
std::string Hex(int32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%04X", unsigned(v) & 0xFFFFu);
  return b;
}

// The two leading spaces set a notification under the line of the command it follows. Which fields
// are printed depends on the kind, and a node's name goes through OneLine because a newline in it
// would break the one-line form.
std::string NotificationLine(const Notification& n) {
  std::ostringstream s;
  s << "  notify ";
  switch (n.kind) {
    case Notification::kMidiOpened: s << "midi-open " << n.token << " result " << n.value; break;
    case Notification::kMidiClosed: s << "midi-close " << n.token; break;
    case Notification::kNodeEnabled: s << "node " << n.token << " " << n.control << " \"" << OneLine(n.name) << "\""; break;
    case Notification::kControlChanged: s << "changed " << n.token << " " << n.control << " " << n.value; break;
    case Notification::kControlTouched: s << "touched " << n.token << " " << n.control; break;
    case Notification::kControlReleased: s << "released " << n.token << " " << n.control; break;
  }
  return s.str();
}

// One process's recording. Renders append to both sides by the same number of samples, so left and
// right stay equal in length.
struct Output {
  std::vector<float> left, right;
};

// Keeps references to the host, the log and the options, so all three must outlive it.
class Runner {
 public:
  Runner(CRtasHost& host, std::ostream& log, const ScriptOptions& options)
      : host_(host), log_(log), options_(options) {}
  // A script may end without a close command. The host is closed first, while the module's code is
  // still loaded, and the module is unloaded after that.
  ~Runner() {
    if (host_.IsOpen()) host_.Close();
    UnloadModuleFile(&module_);
  }

  // Returns whether the command succeeded. It reads w[0] at once, so the caller must not pass an
  // empty list. The commands down to close need no process.
  bool Run(const std::vector<std::string>& w) {
    const std::string& c = w[0];
    if (c == "vqta") return Vqta(w);
    // The rate is kept here too, as a whole number, because the test tone and the WAV file need
    // it.
    if (c == "rate") return Number(w, 1, [&](double v) { host_.SetSampleRate(v); rate_ = int32_t(v); });
    if (c == "connections") return Number(w, 1, [&](double v) { host_.SetConnectionCount(int32_t(v)); });
    if (c == "tempo") return Number(w, 1, [&](double v) { host_.SetTempo(v); });
    if (c == "midi-result") return Number(w, 1, [&](double v) { host_.SetMidiConnectionResult(int32_t(v)); });
    if (c == "load") return Load(w);
    if (c == "ticks") {
      if (!options_.setTicks) return Fail("ticks: no clock");
      return Number(w, 1, [&](double v) { options_.setTicks(uint32_t(v)); });
    }
    if (c == "setup") return SetUp(w);
    if (c == "release-type") return Status("release-type", host_.Call(kQvOpReleaseType, nullptr, nullptr));
    if (c == "close") {
      host_.Close();
      UnloadModuleFile(&module_);
      log_ << "close: ok\n";
      return true;
    }
    // From here on the second word must be the number of a process that setup made. This holds for
    // hover and pixel as well, though they make no use of the process. A misspelt command with no
    // valid number after it is reported as "no such process", not as unknown.
    void* p = w.size() > 1 ? Process(w[1]) : nullptr;
    if (!p) return Fail(c + ": no such process");
    if (c == "prime") return Prime(p, w);
    if (c == "midi") return Midi(p, w);
    if (c == "render") return Render(p, w);
    if (c == "render-fixed") return RenderFixed(p, w);
    if (c == "input") return Input(p, w);
    if (c == "idle") return Status("idle " + w[1], host_.Call(kQvOpIdle, p, nullptr));
    if (c == "set" || c == "get") return SetGet(p, w);
    if (c == "text") return Text(p, w);
    if (c == "value") return Value(p, w);
    if (c == "key") return Key(p, w);
    if (c == "window") return Window(p, w);
    if (c == "hover") return Hover(w);
    if (c == "mouse") return Mouse(p, w);
    if (c == "pixel") return Pixel(w);
    if (c == "chunk-save") return ChunkSave(p, w);
    if (c == "chunk-load") return ChunkLoad(p, w);
    if (c == "chunk-compare") return ChunkCompare(p, w);
    if (c == "wav") return Wav(p, w);
    if (c == "release-engine") return Status("release-engine " + w[1], host_.Call(kQvOpReleaseEngine, p, nullptr));
    if (c == "destroy") {
      host_.DestroyProcess(p);
      log_ << "destroy " << w[1] << ": ok\n";
      return true;
    }
    return Fail("unknown command " + c);
  }

 private:
  bool Fail(const std::string& text) {
    log_ << "error: " << text << "\n";
    return false;
  }
  // The common ending of the commands that have a result code: one log line, and success for kQvOk
  // alone. Any other code is logged as its number.
  bool Status(const std::string& what, int32_t r) {
    log_ << what << ": " << (r == kQvOk ? std::string("ok") : "error " + std::to_string(r)) << "\n";
    return r == kQvOk;
  }
  // Reads word i as a number, hands it to f and logs the command as done. The value goes as a
  // double and each caller narrows it as it needs. A missing word is a failure, while a word that
  // is not a number reads as 0.
  template <class F>
  bool Number(const std::vector<std::string>& w, size_t i, F f) {
    if (w.size() <= i) return Fail(w[0] + ": missing number");
    f(std::strtod(w[i].c_str(), nullptr));
    log_ << w[0] << " " << w[i] << ": ok\n";
    return true;
  }
  // Puts a relative name under the script's folder. A leading slash or backslash, or a colon as
  // second character, marks a full path, which stays as it is: with the folder "out", "a.wav"
  // becomes "out/a.wav" but "C:\a.wav" is unchanged.
  std::string PathOf(const std::string& name) const {
    if (options_.folder.empty() || name.empty() || name[0] == '/' || name[0] == '\\' ||
        (name.size() > 1 && name[1] == ':'))
      return name;
    return options_.folder + "/" + name;
  }
  // Null for a number that setup has not handed out, which Run turns into a failure.
  void* Process(const std::string& id) {
    auto it = processes_.find(std::atoi(id.c_str()));
    return it == processes_.end() ? nullptr : it->second;
  }

  // The optional third word is an error code passed along with the value. It is 0 when left out,
  // and the log names it just when it is not 0.
  bool Vqta(const std::vector<std::string>& w) {
    if (w.size() < 2 || !options_.setGestalt) return Fail("vqta: no value or no DAE");
    const int32_t error = w.size() > 2 ? std::atoi(w[2].c_str()) : 0;
    options_.setGestalt(0x76717461u, std::atoi(w[1].c_str()), error);
    log_ << "vqta " << w[1] << (error ? " error " + w[2] : std::string()) << ": ok\n";
    return true;
  }

  bool Load(const std::vector<std::string>& w) {
    if (w.size() < 2 || !options_.load) return Fail("load: no module");
    std::string error;
    if (!options_.load(PathOf(w[1]), &module_, &error)) return Fail("load: " + error);
    // The resources come from the same path as the module and are opened before the host enters
    // the module through Open.
    if (options_.openResources) options_.openResources(PathOf(w[1]));
    const int32_t r = host_.Open(module_);
    if (r != kQvOk) return Status("load", r);
    const QvTypeInfo& t = host_.GetTypeInfo();
    log_ << "load: ok\n";
    log_ << "  identities maker " << CodeText(t.manufacturerId) << " product " << CodeText(t.productId)
         << " type " << CodeText(t.typeId) << " category " << t.category << " options";
    for (int32_t i = 0; i < t.optionCount; ++i) log_ << (i ? "," : " ") << t.options[i];
    log_ << " stems " << t.inputStemFormat << "/" << t.outputStemFormat << " setting " << t.nextSetting << "\n";
    log_ << "  maker \"" << OneLine(t.manufacturerNames) << "\"\n";
    log_ << "  plug-in \"" << OneLine(t.plugInNames) << "\" " << t.plugInNamesValue << "\n";
    log_ << "  type \"" << OneLine(t.typeNames) << "\"\n";
    log_ << "  views";
    for (int32_t i = 0; i < t.viewCount; ++i) log_ << (i ? "," : " ") << t.viewNames[i];
    log_ << "\n";
    return true;
  }

  bool SetUp(const std::vector<std::string>& w) {
    int32_t result = 0;
    void* p = host_.SetUpProcess(int16_t(w.size() > 1 ? std::atoi(w[1].c_str()) : 0), &result);
    if (!p) return Fail("setup: refused (" + std::to_string(result) + ")");
    // The host's token serves as the process number, so the script learns from this log line what
    // to write in later commands.
    const int id = int(host_.TokenOf(p));
    processes_[id] = p;
    log_ << "setup: process " << id << " result " << result << "\n";
    return true;
  }

  bool Prime(void* p, const std::vector<std::string>& w) {
    QvIntArgs a{w.size() > 2 ? std::atoi(w[2].c_str()) : 0, 0};
    return Status("prime " + w[1], host_.Call(kQvOpPrime, p, &a));
  }

  // The stamp and the status may be written in hex, as in 0x90, since they are read with base 0.
  // The node and the two data bytes are decimal, and 0x40 there would read as 0. Queueing gives no
  // result code, so the command succeeds once its seven words are present.
  bool Midi(void* p, const std::vector<std::string>& w) {
    if (w.size() < 7) return Fail("midi: p node stamp status data1 data2");
    host_.QueueMidi(p, std::atoi(w[2].c_str()), uint32_t(std::strtoul(w[3].c_str(), nullptr, 0)),
                    uint8_t(std::strtoul(w[4].c_str(), nullptr, 0)), uint8_t(std::atoi(w[5].c_str())),
                    uint8_t(std::atoi(w[6].c_str())));
    log_ << "midi " << w[1] << " " << w[2] << " " << w[3] << ": ok\n";
    return true;
  }

  // The input for the next render: empty when the process has no input connected, otherwise one
  // pointer per channel up to the connected one, all to the same tone. With channel 3 connected
  // the list holds three equal pointers. The samples live in tone_, not in a local, because the
  // pointers are used after this returns; they hold until the next call for the same process.
  std::vector<const float*> Inputs(void* p, int32_t frames) {
    std::vector<const float*> in;
    auto it = inputChannel_.find(p);
    if (it == inputChannel_.end()) return in;
    std::vector<float>& tone = tone_[p];
    tone.resize(size_t(frames));
    // The phase comes from the process's clock, so the sine goes on from one buffer to the next
    // without a jump: at clock 512 the first sample is number 512 of the tone.
    uint32_t clock = host_.GetClock(p);
    for (int32_t i = 0; i < frames; ++i)
      tone[size_t(i)] = float(0.25 * std::sin(2.0 * 3.141592653589793 * 440.0 * double(clock + uint32_t(i)) / rate_));
    in.assign(size_t(it->second), tone.data());
    return in;
  }

  // Appends a render's output to the process's recording and logs its level.
  bool Rendered(void* p, const std::string& what, int32_t r, const std::vector<float>& l, const std::vector<float>& rr) {
    Output& o = outputs_[p];
    o.left.insert(o.left.end(), l.begin(), l.end());
    o.right.insert(o.right.end(), rr.begin(), rr.end());
    // A NaN compares false inside std::max and leaves the peak as it was, so the peak alone would
    // hide it. The finite flag catches it, and stays false from the first bad sample on.
    double peak = 0.0;
    bool finite = true;
    for (size_t i = 0; i < l.size(); ++i) {
      finite = finite && std::isfinite(l[i]) && std::isfinite(rr[i]);
      peak = std::max(peak, std::max(std::fabs(double(l[i])), std::fabs(double(rr[i]))));
    }
    log_ << what << ": " << (r == kQvOk ? std::string("ok") : "error " + std::to_string(r)) << " frames " << l.size()
         << " peak " << peak << (finite ? "" : " not-finite") << "\n";
    // A length the module refused renders silence, which would pass for a quiet render.
    QvRefusalArgs refusal{};
    // Asked just after a render that reported kQvOk. If the length was refused the command fails,
    // although its log line already says ok; the line below it gives the reason.
    if (r == kQvOk && host_.Call(kQvOpGetRefusedLength, p, &refusal) == kQvOk && refusal.refused) {
      // Ends the text inside its buffer whatever the module wrote, since it is printed as a C
      // string.
      refusal.line[sizeof refusal.line - 1] = 0;
      log_ << "  refused: " << refusal.line << " The engine is muted at a host buffer of " << l.size()
           << " frames.\n";
      return false;
    }
    return r == kQvOk;
  }

  // Every word after the process is the length of one buffer, rendered in turn: "render 1 512 64"
  // makes two renders and two log lines. With no length it returns false.
  bool Render(void* p, const std::vector<std::string>& w) {
    bool ok = w.size() > 2;
    for (size_t i = 2; i < w.size(); ++i) {
      const int32_t count = std::atoi(w[i].c_str());
      // The buffers start at -1, not 0, so samples the module leaves unwritten show up as a peak
      // of at least 1 instead of passing for silence.
      std::vector<float> l(size_t(count > 0 ? count : 0), -1.0f), r(l.size(), -1.0f);
      const auto in = Inputs(p, count);
      const int32_t result = host_.RenderVariable(p, count, l.data(), r.data(), in);
      // Rendered stands before "&& ok" so that it still runs, recording and logging this buffer,
      // after an earlier one has failed.
      ok = Rendered(p, "render " + w[1] + " " + w[i], result, l, r) && ok;
    }
    return ok;
  }

  // Renders buffers of one length through the host's fixed path, one if no number is given. The
  // buffers' starting value and the order in the ok expression matter here as they do in Render.
  bool RenderFixed(void* p, const std::vector<std::string>& w) {
    if (w.size() < 3) return Fail("render-fixed: p length [buffers]");
    const int32_t length = std::atoi(w[2].c_str());
    const int buffers = w.size() > 3 ? std::atoi(w[3].c_str()) : 1;
    bool ok = true;
    for (int b = 0; b < buffers; ++b) {
      std::vector<float> l(size_t(length > 0 ? length : 0), -1.0f), r(l.size(), -1.0f);
      const auto in = Inputs(p, length);
      const int32_t result = host_.RenderFixed(p, length, l.data(), r.data(), in);
      ok = Rendered(p, "render-fixed " + w[1] + " " + w[2], result, l, r) && ok;
    }
    return ok;
  }

  // Besides telling the module, this switches the test tone: an entry in inputChannel_ makes
  // Inputs produce it and "off" removes the entry. The tone needs at least one channel, so a
  // number below 1 is stored as 1, while the module gets the number as written.
  bool Input(void* p, const std::vector<std::string>& w) {
    if (w.size() < 3) return Fail("input: p channel|off");
    if (w[2] == "off") {
      inputChannel_.erase(p);
      return Status("input " + w[1] + " off", host_.Call(kQvOpDisconnectInput, p, nullptr));
    }
    QvIntArgs a{std::atoi(w[2].c_str()), 0};
    inputChannel_[p] = a.value > 0 ? a.value : 1;
    return Status("input " + w[1] + " " + w[2], host_.Call(kQvOpConnectInput, p, &a));
  }

  // One argument block serves both directions: set fills the value, get sends 0 there and reads
  // the result field. The value may be decimal or 0x hex and may be negative.
  bool SetGet(void* p, const std::vector<std::string>& w) {
    if (w.size() < 3 || (w[0] == "set" && w.size() < 4)) return Fail(w[0] + ": p control [value]");
    QvControlValue a{std::atoi(w[2].c_str()), w[0] == "set" ? int32_t(std::strtol(w[3].c_str(), nullptr, 0)) : 0, 0};
    if (w[0] == "set") return Status("set " + w[1] + " " + w[2] + " " + w[3], host_.Call(kQvOpSetControlValue, p, &a));
    const int32_t r = host_.Call(kQvOpGetControlValue, p, &a);
    if (r != kQvOk) return Status("get " + w[1] + " " + w[2], r);
    log_ << "get " << w[1] << " " << w[2] << ": " << a.result << "\n";
    return true;
  }

  bool Text(void* p, const std::vector<std::string>& w) {
    if (w.size() < 4) return Fail("text: p control value");
    // Zeroed first, so a text the module does not fill in is logged as empty.
    QvControlText a{};
    a.index = std::atoi(w[2].c_str());
    a.value = int32_t(std::strtol(w[3].c_str(), nullptr, 0));
    a.size = kQvNameSize;
    const int32_t r = host_.Call(kQvOpValueToText, p, &a);
    if (r != kQvOk) return Status("text", r);
    log_ << "text " << w[1] << " " << w[2] << " " << w[3] << ": \"" << OneLine(a.text) << "\"\n";
    return true;
  }

  bool Value(void* p, const std::vector<std::string>& w) {
    if (w.size() < 4) return Fail("value: p control text");
    QvControlText a{};
    a.index = std::atoi(w[2].c_str());
    // The line was split at blanks, so the text is put together again with single spaces: "value 1
    // 5 -6.0 dB" sends "-6.0 dB". Longer runs of blanks are not kept. A text too long for the
    // argument block is cut there, while the log shows it whole.
    std::string text = w[3];
    for (size_t i = 4; i < w.size(); ++i) text += " " + w[i];
    std::snprintf(a.text, sizeof a.text, "%s", text.c_str());
    const int32_t r = host_.Call(kQvOpTextToValue, p, &a);
    if (r != kQvOk) return Status("value", r);
    log_ << "value " << w[1] << " " << w[2] << " \"" << text << "\": " << a.value << "\n";
    return true;
  }

  // Sends the first character of the word; a blank cannot be sent, as words are split at blanks.
  // Whether the module handled the key is logged but does not decide success, and a script that
  // cares must look at the log.
  bool Key(void* p, const std::vector<std::string>& w) {
    if (w.size() < 4) return Fail("key: p char modifiers");
    QvEventArgs a{};
    a.event.what = 3;
    a.event.message = uint8_t(w[2][0]);
    a.event.modifiers = uint16_t(std::strtoul(w[3].c_str(), nullptr, 0));
    const int32_t r = host_.Call(kQvOpKeyEvent, p, &a);
    if (r != kQvOk) return Status("key", r);
    log_ << "key " << w[1] << " " << w[2] << " " << Hex(a.event.modifiers) << ": "
         << (a.handled ? "handled" : "not handled") << "\n";
    return true;
  }

  // Any word but "open" closes the window.
  bool Window(void* p, const std::vector<std::string>& w) {
    if (w.size() < 3) return Fail("window: p open|close");
    if (w[2] == "open") {
      window_ = options_.makeWindow ? options_.makeWindow() : nullptr;
      // With no window maker the runner's own address is passed, so the module still gets a
      // non-null pointer. window_ then stays null, which makes pixel fail and leaves nothing to
      // destroy on closing.
      QvWindowArgs a{window_ ? window_ : this};
      return Status("window " + w[1] + " open", host_.Call(kQvOpOpenWindow, p, &a));
    }
    // The module closes first, while the window still exists, and its result is kept as the
    // command's result after the window is destroyed.
    const bool ok = Status("window " + w[1] + " close", host_.Call(kQvOpCloseWindow, p, nullptr));
    if (window_ && options_.destroyWindow) options_.destroyWindow(window_);
    window_ = nullptr;
    return ok;
  }

  // Moves the pointer without sending the module an event. The vertical place comes first, as in
  // mouse and pixel.
  bool Hover(const std::vector<std::string>& w) {
    if (w.size() < 4 || !options_.setMouse) return Fail("hover: p v h (and a mouse)");
    options_.setMouse(int16_t(std::atoi(w[2].c_str())), int16_t(std::atoi(w[3].c_str())));
    log_ << "hover " << w[2] << " " << w[3] << ": ok\n";
    return true;
  }

  bool Mouse(void* p, const std::vector<std::string>& w) {
    if (w.size() < 4 || !options_.setMouse) return Fail("mouse: p v h [modifiers] (and a mouse)");
    QvEventArgs a{};
    a.event.what = 1;
    a.event.whereV = int16_t(std::atoi(w[2].c_str()));
    a.event.whereH = int16_t(std::atoi(w[3].c_str()));
    a.event.modifiers = w.size() > 4 ? uint16_t(std::strtoul(w[4].c_str(), nullptr, 0)) : 0;
    // The pointer is put at the event's place before the call, so code that asks for the mouse
    // during the press finds it where the event says.
    options_.setMouse(a.event.whereV, a.event.whereH);
    const int32_t r = host_.Call(kQvOpMouseDown, p, &a);
    if (r != kQvOk) return Status("mouse", r);
    log_ << "mouse " << w[2] << " " << w[3] << " " << Hex(a.event.modifiers) << ": "
         << (a.handled ? "handled" : "not handled") << "\n";
    return true;
  }

  bool Pixel(const std::vector<std::string>& w) {
    uint32_t rgb = 0;
    if (w.size() < 4 || !window_ || !options_.readPixel ||
        !options_.readPixel(window_, int16_t(std::atoi(w[2].c_str())), int16_t(std::atoi(w[3].c_str())), &rgb))
      return Fail("pixel: p v h (and an open window)");
    char text[8];
    // Masked to 24 bits, the colour takes exactly six digits, which fit in the eight characters
    // with the closing zero.
    std::snprintf(text, sizeof text, "%06X", unsigned(rgb & 0xFFFFFFu));
    log_ << "pixel " << w[2] << " " << w[3] << ": " << text << "\n";
    return true;
  }

  // Takes two calls: the first, with no buffer, asks for the size, and the second fills a buffer
  // of that size.
  bool ChunkSave(void* p, const std::vector<std::string>& w) {
    if (w.size() < 3) return Fail("chunk-save: p file");
    QvChunkArgs a{0x656C636Bu, nullptr, 0, 0};  // 'elck'
    int32_t r = host_.Call(kQvOpGetChunkSize, p, &a);
    if (r != kQvOk) return Status("chunk-save size", r);
    std::vector<uint8_t> bytes(size_t(a.byteCount));
    a.bytes = bytes.data();
    r = host_.Call(kQvOpGetChunk, p, &a);
    if (r != kQvOk) return Status("chunk-save", r);
    std::ofstream f(PathOf(w[2]), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(a.byteCount));
    // Tested after the write, which catches a file that could not be opened too, since writing to
    // such a stream does nothing and leaves it failed.
    if (!f) return Fail("chunk-save: cannot write " + w[2]);
    log_ << "chunk-save " << w[1] << ": " << a.byteCount << " bytes\n";
    return true;
  }

  // False means the file could not be opened. An empty file succeeds with no bytes, and the module
  // is then given a length of 0.
  bool ReadFile(const std::string& name, std::vector<uint8_t>& bytes) {
    std::ifstream f(PathOf(name), std::ios::binary);
    if (!f) return false;
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
  }

  bool ChunkLoad(void* p, const std::vector<std::string>& w) {
    if (w.size() < 4) return Fail("chunk-load: p kind file");
    std::vector<uint8_t> bytes;
    if (!ReadFile(w[3], bytes)) return Fail("chunk-load: cannot read " + w[3]);
    QvChunkArgs a{CodeFromText(w[2]), bytes.data(), int32_t(bytes.size()), 0};
    return Status("chunk-load " + w[1] + " " + w[2], host_.Call(kQvOpSetChunk, p, &a));
  }

  // An unequal chunk is a result, not a failure: the command fails just when the file cannot be
  // read or the module reports an error.
  bool ChunkCompare(void* p, const std::vector<std::string>& w) {
    if (w.size() < 3) return Fail("chunk-compare: p file");
    std::vector<uint8_t> bytes;
    if (!ReadFile(w[2], bytes)) return Fail("chunk-compare: cannot read " + w[2]);
    QvChunkArgs a{0, bytes.data(), int32_t(bytes.size()), 0};
    const int32_t r = host_.Call(kQvOpCompareChunk, p, &a);
    if (r != kQvOk) return Status("chunk-compare", r);
    log_ << "chunk-compare " << w[1] << ": " << (a.equal ? "equal" : "unequal") << "\n";
    return true;
  }

  // Writes all that the process has rendered so far and keeps it, so a later wav holds the earlier
  // frames again. A process that has not rendered gives 0 frames. The rate set last applies to the
  // whole file.
  bool Wav(void* p, const std::vector<std::string>& w) {
    if (w.size() < 3) return Fail("wav: p file");
    const Output& o = outputs_[p];
    if (!WriteWavFile(PathOf(w[2]), o.left, o.right, rate_)) return Fail("wav: cannot write " + w[2]);
    log_ << "wav " << w[1] << ": " << o.left.size() << " frames\n";
    return true;
  }

  CRtasHost& host_;
  std::ostream& log_;
  const ScriptOptions& options_;
  ModuleEntries module_;
  // Null while no window is open, and also when the options have no window maker.
  void* window_ = nullptr;
  // Holds until a rate command gives another.
  int32_t rate_ = 44100;
  std::map<int, void*> processes_;
  // A process has an entry just while its input is connected; the value is the channel, at least
  // 1.
  std::map<void*, int32_t> inputChannel_;
  // A buffer per process, so that making one process's tone leaves the pointers given out for
  // another valid.
  std::map<void*, std::vector<float>> tone_;
  std::map<void*, Output> outputs_;
};

// A '#' anywhere starts a comment, so a line with nothing before it gives no words and is skipped.
// There is no quoting: file names cannot hold blanks.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> w;
  std::istringstream s(line.substr(0, line.find('#')));
  for (std::string word; s >> word;) w.push_back(word);
  return w;
}

}  // namespace

// Returns the number of failed commands, 0 when all went well. Leaving the function destroys the
// runner, which closes a host still open; notifications from that closing are not logged, so a
// script that wants them must end with close.
int RunHostScript(CRtasHost& host, std::istream& script, std::ostream& log, const ScriptOptions& options) {
  Runner runner(host, log, options);
  int failures = 0;
  for (std::string line; std::getline(script, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    if (!runner.Run(w)) ++failures;
    // Taken after every command, failed ones too, so that each notification stands under the
    // command that brought it about.
    for (const Notification& n : host.TakeNotifications()) log << NotificationLine(n) << "\n";
  }
  return failures;
}

}  // namespace qvhost
