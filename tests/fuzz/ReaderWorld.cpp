/*
 * Builds the process-wide state the reader checks share and supplies the tools that judge a load.
 * PrepareReaderWorld has to succeed first: it sets up folders, stores, plug-in instances and
 * fixture files in g_world, which the prior-state helpers read. A check then puts a store or
 * container into the prior state, takes a snapshot, runs a reader, takes another and compares it
 * with the earlier one or with a prediction such as ExpectedLinks. The comparisons take the
 * expected side first and return an empty string on equality, otherwise the failure text.
 */
#include "ReaderWorld.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

#include "ReaderChecks.h"
#include "params/FileHelpers.h"
#include "params/Folders.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "synth/SharedEngineState.h"
#include "synth/SynthEngine.h"
#include "vst/QuillarventEffect.h"

namespace qvfuzz {

using namespace qv;

namespace {

World g_world;
bool g_prepared = false;

// Text buffers of the store and the longest text a preset load leaves in each.
constexpr size_t kTextBufferSize[kTextCount] = {64, 64, 4096, 32, 32};
constexpr size_t kTextLimit[kTextCount] = {62, 62, 4094, 30, 30};

// Returns a writable pointer into the store itself: SetPriorState copies texts through it and
// TakeSnapshot reads from it, so the order of TextIndex, kTextBufferSize and this switch must
// agree.
char* StoreText(CComplexMidiSynthPreset& s, int t) {
  switch (t) {
    case kAuthor: return s.GetAuthor();
    case kCopyright: return s.GetCopyright();
    case kDescription: return s.GetDescription();
    case kCategory1: return s.GetCategory(false);
    default: return s.GetCategory(true);
  }
}

// 7919 and 16257 share no factor, so no two parameters get the same word before clamping. Index 0
// gives 1234, index 1 gives 9153 and index 2 gives 17072 - 16257 = 815. The clamp then moves the
// word into its parameter's own range.
ParameterValue PriorWord(int32_t index) {
  return ClampParameterWordFor(index, int32_t((uint32_t(index) * 7919u + 1234u) % 16257u));
}

// Needs storeB and the linkable list, because SetPriorState uses both. The expected slot values go
// into bankWhole and bankPartial, where -1 marks a parameter the preset does not carry.
bool WriteFixtures(World& w) {
  // The bank's whole preset: the prior words of a store.
  SetPriorState(*w.storeB);
  ChunkDataParser whole;
  whole.SetKind(kChunkKindPreset);
  w.storeB->SavePresetToChunk(whole);
  for (int i = 0; i < kSynthParamCount; ++i) w.bankWhole[i] = i == 0 ? int16_t(-1) : PriorWord(i);
  if (whole.SaveToFile(JoinPath(w.presetsFolder, "Bank Whole.tfx").c_str()) != 0) return false;
  // The bank's partial preset, in a folder below: four words.
  ChunkDataParser partial;
  partial.SetKind(kChunkKindPartial);
  for (int16_t& v : w.bankPartial) v = -1;
  const int32_t members[] = {5, 100, 803, 1033};
  for (int32_t i : members) {
    // The sum is clamped as int32_t before it is stored: member 5 gives 485, but member 1033 gives
    // 38521, which an int16_t cannot hold.
    w.bankPartial[i] = ClampParameterWordFor(i, 300 + 37 * i);
    partial.SetInt16(CodeName(i), w.bankPartial[i]);
  }
  std::string sub = JoinPath(w.presetsFolder, "Sub");
  if (!CreateFolderTree(sub.c_str())) return false;
  if (partial.SaveToFile(JoinPath(sub, "Bank Partial.tfx").c_str()) != 0) return false;
  w.bankWholeFile = ReadBytes(JoinPath(w.presetsFolder, "Bank Whole.tfx"));
  w.bankPartialFile = ReadBytes(JoinPath(sub, "Bank Partial.tfx"));
  // A decoy beside the presets folder (a bank line must never reach it), a file of another
  // kind and one whose header lies about its size.
  ChunkDataParser decoy;
  decoy.SetKind(kChunkKindPreset);
  CComplexMidiSynthPreset fresh(0, nullptr, -1);
  fresh.SetParameterRaw(1, 3, false);
  fresh.SavePresetToChunk(decoy);
  char parent[256];
  GetFolderOfPath(w.presetsFolder.c_str(), parent, sizeof parent);
  if (decoy.SaveToFile(JoinPath(parent, "Outside.tfx").c_str()) != 0) return false;
  ChunkDataParser tuning;
  tuning.SetKind(kChunkKindTuning);
  tuning.SetInt16("m000", 100);
  if (tuning.SaveToFile(JoinPath(w.presetsFolder, "Tuning.tfx").c_str()) != 0) return false;
  std::vector<uint8_t> broken = ReadBytes(JoinPath(w.presetsFolder, "Bank Whole.tfx"));
  if (broken.size() < 64) return false;
  // Half of a well-formed file keeps the original header in front of too little data. The size
  // test above leaves at least 32 bytes here.
  broken.resize(broken.size() / 2);
  return WriteBytes(JoinPath(w.presetsFolder, "Broken.tfx"), broken.data(), broken.size());
}

}  // namespace

// Text beyond 1023 characters is cut off by vsnprintf, which still terminates the buffer.
std::string Say(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// The search for an existing link comes before the size test, so a full table still accepts new
// data for a parameter it already holds. An updated link keeps its place, which matters because
// CompareLinks compares in order.
bool LinkModel::Add(int32_t controller, int32_t parameter, float scale, float minimum) {
  if (controller < 0 || controller >= kMidiControllerCount) return false;
  if (parameter < 0 || parameter >= kStoreParamCount || IsParameterDiscrete(parameter)) return false;
  std::vector<LinkEntry>& t = table[controller];
  for (LinkEntry& e : t) {
    if (e.parameter == parameter) {
      e.scale = scale;
      e.minimum = minimum;
      return true;
    }
  }
  if (t.size() >= 16) return false;
  t.push_back(LinkEntry{int16_t(parameter), scale, minimum});
  return true;
}

// Callers pass 1 to leave out controller 0, whose links are not written to files.
int32_t LinkModel::Count(int32_t firstController) const {
  int32_t n = 0;
  for (int c = firstController; c < kMidiControllerCount; ++c) n += int32_t(table[c].size());
  return n;
}

World& GetWorld() { return g_world; }

std::string JoinPath(const std::string& a, const std::string& b) { return a + kPathSeparator + b; }

// Opening with "wb" drops the bytes of an earlier, longer input, so the file has exactly `size`
// bytes. With size 0 the data pointer is not touched and an empty file results.
bool WriteBytes(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  // fclose stands first so that the file is closed even after a short write; its result also
  // reveals a failed flush.
  return std::fclose(f) == 0 && ok;
}

// A file that cannot be opened gives the same empty vector as an empty file.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t piece[4096];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) bytes.insert(bytes.end(), piece, piece + n);
  std::fclose(f);
  return bytes;
}

std::string CompareBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const char* what) {
  if (a == b) return "";
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  // When one string is a prefix of the other, i is the length of the shorter one, and the -1
  // printed for that side means it has ended.
  return Say("%s: %zu bytes against %zu, first difference at byte %zu (%d against %d)", what, b.size(), a.size(), i,
             i < b.size() ? b[i] : -1, i < a.size() ? a[i] : -1);
}

// The table is built on the first call without a lock, which relies on the checks running on one
// thread. The returned pointers stay valid, so one message can use several names. The high byte of
// a code comes first: 0x6D303030 becomes "m000".
const char* CodeName(int32_t index) {
  static char names[kStoreParamCount][5];
  static bool made = false;
  if (!made) {
    for (int i = 0; i < kStoreParamCount; ++i) {
      ParameterCode c = GetParameterCode(i);
      const char name[5] = {char(c >> 24), char(c >> 16), char(c >> 8), char(c), 0};
      std::memcpy(names[i], name, 5);
    }
    made = true;
  }
  return index >= 0 && index < kStoreParamCount ? names[index] : "";
}

LinkModel AsSavedInFile(const LinkModel& links) {
  LinkModel out = links;
  for (std::vector<LinkEntry>& t : out.table)
    for (LinkEntry& e : t) {
      // Truncation goes toward zero: 0.3 becomes 4915.2, then 4915, and reads back as about
      // 0.299988. A scale of 2.0 would need 32768, so it is held at 32767 and reads back as about
      // 1.999939.
      double x = std::trunc(double(e.scale) * 16384.0);
      x = x > 32767.0 ? 32767.0 : (x < -32768.0 ? -32768.0 : x);
      e.scale = float(x / 16384.0);
    }
  return out;
}

// Once preparation has succeeded, further calls return true without looking at `root`.
bool PrepareReaderWorld(const std::string& root) {
  if (g_prepared) return true;
  World& w = g_world;
  w.root = root;
  w.inputPath = JoinPath(root, "input.bin");
  w.savedPath = JoinPath(root, "saved.bin");
  std::string common = JoinPath(root, "Common Files");
  std::string plugin = JoinPath(root, "Plugin");
  if (!CreateFolderTree(common.c_str()) || !CreateFolderTree(plugin.c_str())) return false;
  // Both overrides are set before the shared engine is acquired and the presets folder is looked
  // up, so those calls run with the folders under `root` in place.
  SetCommonFilesFolderOverride(common.c_str());
  SetPluginFolderOverride(plugin.c_str());
  if (!AcquireSharedEngine(kHostVst, 1, 0)) return false;
  char folder[256];
  if (!GetPresetsFolder(folder, 255) || !CreateFolderTree(folder)) return false;
  w.presetsFolder = folder;

  // SetPriorState takes a remainder by the size of this list, so it must be filled before
  // WriteFixtures runs.
  for (int i = 0; i < kStoreParamCount; ++i)
    if (!IsParameterDiscrete(i)) w.linkable.push_back(i);
  w.storeA = new CComplexMidiSynthPreset(0, nullptr, -1);
  w.storeB = new CComplexMidiSynthPreset(0, nullptr, -1);
  // Taken while the store is still fresh, before any check writes to it. ExpectedLinks returns
  // these links for a links file that adds none.
  w.defaultLinks = TakeSnapshot(*w.storeA).links;
  w.engineA = new CSynthEngine;
  w.engineB = new CSynthEngine;
  w.effectA = new CQuillarventEffect(nullptr, w.engineA, true);
  w.effectB = new CQuillarventEffect(nullptr, w.engineB, true);

  for (int g = 0; g < kGroupCount; ++g) {
    const ParameterGroupList* list = GetParameterGroupList(g);
    if (!list || list->count <= 0) continue;
    w.allGroups.push_back(uint8_t(g));
    // A group may list members outside the synth parameters; inSomeGroup has no slot for them, so
    // they are skipped.
    for (int m = 0; m < list->count; ++m)
      if (list->members[m] >= 0 && list->members[m] < kSynthParamCount) w.inSomeGroup[list->members[m]] = true;
  }
  w.allGroups.push_back(255);

  // Covers five value types, so a container snapshot notices a change to any of them. There is a
  // link entry but no "Mnum", and without that count ExpectedLinks reads no links.
  ChunkDataParser prior;
  prior.SetInt16("prio", 4242);
  prior.SetString("PAUT", "prior author");
  prior.SetInt64("M001", 0x00010203u, 0x04050607u);
  prior.SetFloat("fval", 1.5f);
  prior.SetInt32("lval", -7);
  prior.SetString("PDES", "");
  w.priorChunk = SerializeEntries(prior);

  if (!WriteFixtures(w)) return false;
  g_prepared = true;
  return true;
}

void SetPriorState(CComplexMidiSynthPreset& store) {
  const World& w = g_world;
  for (int i = 0; i < kStoreParamCount; ++i) store.WriteParameterWord(i, PriorWord(i), false);
  // Links left by an earlier check would otherwise take up places in the tables and change their
  // order.
  store.ClearMidiLinks();
  for (int k = 0; k < 24; ++k) {
    // 127 is prime, so k = 1..23 give distinct controllers within 1..127: 38, 75, 112, 22 and so
    // on. Controller 0 gets the link of k = 0.
    int32_t controller = k == 0 ? 0 : (k * 37) % 127 + 1;
    // Scales run from -8/64 to 15/64. Each is a whole multiple of 1/16384, so saving to a file
    // loses nothing. Minimums run from 0 to 115 in steps of 5.
    MidiLinkData data{float(k - 8) / 64.0f, float((k * 5) % 128)};
    store.AddMidiLink(controller, w.linkable[size_t(k * 131) % w.linkable.size()], 0, &data);
  }
  const char* texts[kTextCount] = {"Prior author", "Prior copyright", "Prior description, a line of it",
                                   "Prior cat 1", "Prior cat 2"};
  for (int t = 0; t < kTextCount; ++t) std::strcpy(StoreText(store, t), texts[t]);
  store.Reset();
}

StoreSnapshot TakeSnapshot(CComplexMidiSynthPreset& store) {
  StoreSnapshot s;
  for (int i = 0; i < kStoreParamCount; ++i) s.words[i] = store.GetParameterWord(i);
  for (int c = 0; c < kMidiControllerCount; ++c) {
    const ControllerLinkTable* t = store.GetControllerLinks(c);
    // A damaged count is limited here so that the copy stays inside the table; CheckStoreValid
    // reads the raw count again and reports it.
    int32_t n = t->count < 0 ? 0 : (t->count > kMaxLinksPerController ? kMaxLinksPerController : t->count);
    for (int i = 0; i < n; ++i) s.links.table[c].push_back(LinkEntry{t->parameter[i], t->data[i].scale, t->data[i].minimum});
  }
  for (int t = 0; t < kTextCount; ++t) {
    const char* text = StoreText(store, t);
    // Without a NUL in the buffer, strnlen returns the full buffer size, which CheckStoreValid
    // recognises as an unterminated text.
    s.texts[t].assign(text, strnlen(text, kTextBufferSize[t]));
  }
  s.linkTotal = store.GetMidiLinkCount();
  return s;
}

// Both ends of the range are included; `a` holds the expected words.
std::string CompareWords(const StoreSnapshot& a, const StoreSnapshot& b, int first, int last, const char* what) {
  for (int i = first; i <= last; ++i)
    if (a.words[i] != b.words[i])
      return Say("%s: word %d (%s) is %d, expected %d", what, i, CodeName(i), b.words[i], a.words[i]);
  return "";
}

std::string CompareLinks(const LinkModel& a, const LinkModel& b, int firstController, const char* what) {
  for (int c = firstController; c < kMidiControllerCount; ++c) {
    const std::vector<LinkEntry>& x = a.table[c];
    const std::vector<LinkEntry>& y = b.table[c];
    if (x.size() != y.size())
      return Say("%s: controller %d has %zu links, expected %zu", what, c, y.size(), x.size());
    for (size_t i = 0; i < x.size(); ++i) {
      // Floats are compared exactly, so a NaN counts as a difference even against itself. Nine
      // significant digits are enough to tell any two different floats apart in the message.
      if (x[i].parameter != y[i].parameter || x[i].scale != y[i].scale || x[i].minimum != y[i].minimum)
        return Say("%s: link %zu of controller %d is {%d, %.9g, %.9g}, expected {%d, %.9g, %.9g}", what, i, c,
                   y[i].parameter, double(y[i].scale), double(y[i].minimum), x[i].parameter, double(x[i].scale),
                   double(x[i].minimum));
    }
  }
  return "";
}

std::string CompareTexts(const StoreSnapshot& a, const StoreSnapshot& b, const char* what) {
  static const char* const kNames[kTextCount] = {"author", "copyright", "description", "category 1", "category 2"};
  // Only 80 characters of each text are printed, so the sizes help when the difference lies
  // further on.
  for (int t = 0; t < kTextCount; ++t)
    if (a.texts[t] != b.texts[t])
      return Say("%s: %s is \"%.80s\" (%zu bytes), expected \"%.80s\" (%zu bytes)", what, kNames[t],
                 b.texts[t].c_str(), b.texts[t].size(), a.texts[t].c_str(), a.texts[t].size());
  return "";
}

std::string CompareStores(const StoreSnapshot& a, const StoreSnapshot& b, const char* what) {
  std::string e = CompareWords(a, b, 0, kStoreParamCount - 1, what);
  if (e.empty()) e = CompareLinks(a.links, b.links, 0, what);
  if (e.empty()) e = CompareTexts(a, b, what);
  // The total is the store's own counter and can disagree even when the tables match.
  if (e.empty() && a.linkTotal != b.linkTotal) e = Say("%s: link total %d, expected %d", what, b.linkTotal, a.linkTotal);
  return e;
}

// `s` must be a snapshot of `store` in its present state, since the raw link counts come from the
// store and everything else from the snapshot.
std::string CheckStoreValid(CComplexMidiSynthPreset& store, const StoreSnapshot& s) {
  for (int i = 0; i < kStoreParamCount; ++i)
    if (ClampParameterWordFor(i, int32_t(s.words[i])) != s.words[i])
      return Say("word %d (%s) = %d lies outside its range", i, CodeName(i), s.words[i]);
  int32_t total = 0;
  for (int c = 0; c < kMidiControllerCount; ++c) {
    int32_t raw = store.GetControllerLinks(c)->count;
    if (raw < 0 || raw > kMaxLinksPerController) return Say("controller %d holds a link count of %d", c, raw);
    total += raw;
    const std::vector<LinkEntry>& t = s.links.table[c];
    for (size_t i = 0; i < t.size(); ++i) {
      const LinkEntry& e = t[i];
      if (e.parameter < 0 || e.parameter >= kStoreParamCount || IsParameterDiscrete(e.parameter))
        return Say("controller %d links parameter %d, which cannot be linked", c, e.parameter);
      for (size_t j = 0; j < i; ++j)
        if (t[j].parameter == e.parameter) return Say("controller %d links parameter %d twice", c, e.parameter);
      // The range test is written as a negation so that a NaN fails it too.
      if (!(e.minimum >= 0.0f && e.minimum <= 127.0f) || e.minimum != std::floor(e.minimum))
        return Say("a link of controller %d has the minimum %.9g", c, double(e.minimum));
      // A signed 16-bit scale divided by 16384 lies between -2.0 and about 1.99994, hence the
      // bound of 2.
      if (!std::isfinite(e.scale) || std::fabs(e.scale) > 2.0f)
        return Say("a link of controller %d has the scale %.9g", c, double(e.scale));
    }
  }
  if (total != s.linkTotal) return Say("the link total says %d, the tables hold %d", s.linkTotal, total);
  for (int t = 0; t < kTextCount; ++t) {
    if (s.texts[t].size() >= kTextBufferSize[t]) return Say("text %d is not terminated inside its buffer", t);
    // A text of 63 characters in a 64-byte buffer is terminated, yet breaks the limit of 62.
    if (s.texts[t].size() > kTextLimit[t]) return Say("text %d holds %zu characters", t, s.texts[t].size());
  }
  return "";
}

std::vector<uint8_t> SerializeEntries(const ChunkDataParser& parser) {
  std::vector<uint8_t> bytes(size_t(parser.GetChunkSize()), 0);
  parser.Serialize(bytes.data());
  return bytes;
}

// The prior chunk exists only after PrepareReaderWorld. It is parsed from the container's own
// buffer, so a snapshot finds it in both the entries and the buffer.
void SetPriorParser(ChunkDataParser& parser) {
  const std::vector<uint8_t>& prior = g_world.priorChunk;
  parser.ReserveBuffer(int32_t(prior.size()));
  std::memcpy(parser.GetBuffer(), prior.data(), prior.size());
  parser.ParseBuffer(false);
}

ParserSnapshot TakeParserSnapshot(const ChunkDataParser& parser) {
  ParserSnapshot s;
  s.entries = SerializeEntries(parser);
  s.buffer.assign(parser.GetBuffer(), parser.GetBuffer() + parser.GetBufferSize());
  return s;
}

std::string CompareParsers(const ParserSnapshot& a, const ParserSnapshot& b, const char* what) {
  if (a.entries != b.entries) return Say("%s: the container's entries changed", what);
  // A refused read may overwrite the buffer while the parsed entries stay the same, so both are
  // compared.
  if (a.buffer != b.buffer) return Say("%s: the container's buffer changed", what);
  return "";
}

// Without "Mnum" every mode keeps the links there were. A count of zero or less reads no entries:
// a links file then brings the default links, while a preset still keeps the earlier ones.
LinkModel ExpectedLinks(const ChunkDataParser& parser, const LinkModel& before, LinkLoad mode) {
  int16_t count;
  if (!parser.GetInt16("Mnum", &count)) return before;
  struct Found {
    int32_t controller, parameter;
    float scale, minimum;
  };
  std::vector<Found> found;
  // Entry names have two hex digits, so the last one is "M0FF"; entry 26 is "M01A". A missing
  // number is skipped and does not end the search.
  for (int n = 1; n <= count && n <= 255; ++n) {
    char name[8];
    std::snprintf(name, sizeof name, "M0%02X", n);
    uint32_t words[2];
    if (!parser.GetInt64(name, words)) continue;
    // words[1] is the high half. With words[1] = 0x00052000 and words[0] = 0x00640007 the link has
    // minimum 5, scale 8192 / 16384 = 0.5, parameter 100 and controller 7.
    uint64_t v = (uint64_t(words[1]) << 32) | words[0];
    int32_t minimum = int16_t(uint16_t(v >> 48));
    int32_t scale = int16_t(uint16_t(v >> 32));
    int32_t parameter = int16_t(uint16_t(v >> 16));
    int32_t controller = int16_t(uint16_t(v));
    if (controller < 0 || controller > 127) continue;
    minimum = minimum < 0 ? 0 : (minimum > 127 ? 127 : minimum);
    found.push_back(Found{controller, parameter, float(double(scale) / 16384.0), float(minimum)});
  }
  LinkModel model;
  if (mode == LinkLoad::kLinksFile) {
    int added = 0;
    // Add also returns true for an update, so a repeated link still counts; only when every entry
    // is refused do the default links apply.
    for (const Found& f : found) added += model.Add(f.controller, f.parameter, f.scale, f.minimum) ? 1 : 0;
    return added ? model : g_world.defaultLinks;
  }
  // A preset whose entries name no link leaves the links as they are, whole or partial.
  std::vector<Found> staged;
  // Discrete parameters pass this test and are refused later by Add. A whole preset that names
  // nothing but such links therefore ends with no links at all, instead of keeping the earlier
  // ones.
  for (const Found& f : found)
    if (f.parameter >= 0 && f.parameter < kStoreParamCount) staged.push_back(f);
  if (staged.empty()) return before;
  // A partial preset adds to the links there were, whereas a whole preset starts from empty
  // tables.
  if (mode == LinkLoad::kPartialPreset) model = before;
  for (const Found& f : staged) model.Add(f.controller, f.parameter, f.scale, f.minimum);
  return model;
}

}  // namespace qvfuzz
