// The text files: the settings file, Easy slot definitions (Easy parameter presets and the
// general settings' "Easy n" keys) and the program bank list.
#include <cstring>
#include <memory>

#include "ReaderWorld.h"
#include "params/DialogPresets.h"
#include "params/EasySlots.h"
#include "params/ParameterTable.h"
#include "params/ProgramBank.h"
#include "params/SettingsFile.h"
#include "params/TextHelpers.h"
#include "synth/SharedEngineState.h"

namespace qvfuzz {

using namespace qv;

namespace {

// Only the space character counts, not a tab. The length test comes first so that an empty string
// never reads s[-1].
bool HasOuterBlank(const char* s) {
  size_t n = std::strlen(s);
  return n > 0 && (s[0] == ' ' || s[n - 1] == ' ');
}

// Returns the first broken rule as text, or an empty string when the loaded contents keep all of
// them. It uses only the public getters, so it holds for any input that Load accepts.
std::string CheckSettingsShape(const CSettingsFile& f) {
  if (f.GetKeyCount() < 0 || f.GetKeyCount() > kSettingsMaxKeys) return Say("%d keys", f.GetKeyCount());
  if (std::strlen(f.GetTypeName()) > size_t(kSettingsMaxTypeName)) return "the type name is too long";
  for (int i = 0; i < f.GetKeyCount(); ++i) {
    const char* key = f.GetKeyAt(i);
    if (!key) return Say("key %d has no text", i);
    // The type and the version have getters of their own, so a line that sets them must not show
    // up among the keys, in whatever case it is written.
    if (CompareNoCase(key, "Type") == 0 || CompareNoCase(key, "Version") == 0) return Say("\"%s\" became a key", key);
    if (std::strchr(key, '=') || std::strchr(key, '\n') || HasOuterBlank(key)) return Say("key %d reads \"%s\"", i, key);
    // If the lookup by name ends at another index, two entries share the name.
    if (f.FindKey(key) != i) return Say("key \"%s\" is there twice", key);
    const char* const* values = f.GetValuesAt(i);
    // Key and values are counted with their terminators: key "F2" with values "a" and "b" takes 3
    // + 2 + 2 = 7 bytes.
    size_t used = std::strlen(key) + 1;
    int n = 0;
    // The bound lets the loop look one place past the last allowed value, where a full key has its
    // null. Sixteen values leave n at 16; a seventeenth makes it 17 and fails below.
    for (; n <= kSettingsMaxValues && values[n]; ++n) {
      const char* v = values[n];
      if (!v[0] || std::strchr(v, ',') || std::strchr(v, '\n') || HasOuterBlank(v))
        return Say("value %d of key \"%s\" reads \"%s\"", n, key, v);
      used += std::strlen(v) + 1;
    }
    if (n > kSettingsMaxValues) return Say("key \"%s\" holds more than 16 values", key);
    if (used > size_t(kSettingsTextArea)) return Say("key \"%s\" holds %zu bytes", key, used);
  }
  return "";
}

// The first file is the expected one and the second the one under test. Keys must match in order
// as well as in content, and the counts are compared first so that every index is valid in both.
std::string CompareSettings(const CSettingsFile& a, const CSettingsFile& b, const char* what) {
  if (std::strcmp(a.GetTypeName(), b.GetTypeName()) != 0)
    return Say("%s: type \"%s\", expected \"%s\"", what, b.GetTypeName(), a.GetTypeName());
  if (a.GetVersion() != b.GetVersion()) return Say("%s: version %d, expected %d", what, b.GetVersion(), a.GetVersion());
  if (a.GetKeyCount() != b.GetKeyCount()) return Say("%s: %d keys, expected %d", what, b.GetKeyCount(), a.GetKeyCount());
  for (int i = 0; i < a.GetKeyCount(); ++i) {
    if (std::strcmp(a.GetKeyAt(i), b.GetKeyAt(i)) != 0)
      return Say("%s: key %d is \"%s\", expected \"%s\"", what, i, b.GetKeyAt(i), a.GetKeyAt(i));
    const char* const* x = a.GetValuesAt(i);
    const char* const* y = b.GetValuesAt(i);
    // Runs until both lists end. With two values against three, n = 2 finds one null and returns,
    // so neither list is read past its end.
    for (int n = 0; x[n] || y[n]; ++n)
      if (!x[n] || !y[n] || std::strcmp(x[n], y[n]) != 0)
        return Say("%s: value %d of key \"%s\" is \"%s\", expected \"%s\"", what, n, a.GetKeyAt(i), y[n] ? y[n] : "(none)",
                   x[n] ? x[n] : "(none)");
  }
  return "";
}

// A slot as the "Easy n" values describe it: the label cut to 30 characters, then the
// parameters their codes name (four characters or more, a parameter that is not stepped).
EasySlot SlotFromValues(const char* const* values) {
  EasySlot e;
  std::memset(&e, 0, sizeof e);
  // A missing key and a key without values both give an empty slot: no label, count 0.
  if (!values || !values[0]) return e;
  std::snprintf(e.label, sizeof e.label, "%.30s", values[0]);
  // A skipped code takes no place: after a label, "ab" and then a usable code, the code's
  // parameter lands at index 0. Codes beyond a full slot are ignored.
  for (int v = 1; values[v] && e.count < kEasySlotMaxParams; ++v) {
    if (std::strlen(values[v]) < 4) continue;
    int16_t index = ParameterIndexFromCode(MakeParameterCode(values[v]));
    if (index >= 0 && !IsParameterDiscrete(index)) e.parameter[e.count++] = index;
  }
  return e;
}

// Labels compare without trailing blanks when `trimmed`: a label cut to 30 characters may end
// in blanks, which the settings file trims when it is read again.
std::string CompareSlot(const EasySlot& a, const EasySlot& b, int s, const char* what, bool trimmed = false) {
  // strnlen keeps the read inside the array even if a label has no terminator.
  std::string x(a.label, strnlen(a.label, sizeof a.label)), y(b.label, strnlen(b.label, sizeof b.label));
  if (trimmed) {
    while (!x.empty() && x.back() == ' ') x.pop_back();
    while (!y.empty() && y.back() == ' ') y.pop_back();
  }
  if (x != y)
    return Say("%s: slot %d is labelled \"%.32s\", expected \"%.32s\"", what, s, b.label, a.label);
  if (a.count != b.count) return Say("%s: slot %d holds %d parameters, expected %d", what, s, b.count, a.count);
  for (int i = 0; i < a.count; ++i)
    if (a.parameter[i] != b.parameter[i])
      return Say("%s: parameter %d of slot %d is %d, expected %d", what, i, s, b.parameter[i], a.parameter[i]);
  return "";
}

// Fills the shared slots and the caller's copy alike and clears every Easy link, so that a check
// can tell what a load changed from what it left alone.
void SetPriorSlots(EasySlot (&prior)[kEasySlotCount]) {
  const World& w = GetWorld();
  for (int s = 0; s < kEasySlotCount; ++s) {
    EasySlot& e = prior[s];
    std::memset(&e, 0, sizeof e);
    std::snprintf(e.label, sizeof e.label, "Prior slot %d", s);
    // Slot s gets s + 1 parameters: slot 2 takes entries 80, 83 and 86. The steps span at most 24
    // entries, less than the 40 between slots, so no entry is used twice.
    for (int k = 0; k <= s; ++k) e.parameter[e.count++] = w.linkable[size_t(s * 40 + k * 3)];
    PublishEasySlot(s, e);
  }
  int32_t* links = GetEasyLinks();
  for (int i = 0; i < kEasyLinkCount; ++i) links[i] = -1;
}

}  // namespace

std::string CheckSettingsFile(const uint8_t* data, size_t size) {
  const World& w = GetWorld();
  if (!WriteBytes(w.inputPath, data, size)) return "cannot write the input file";
  // The load starts on an object that already holds a type, a key and a version. The second object
  // below starts from another type name, so a type left out of the saved file can show as a
  // difference.
  std::unique_ptr<CSettingsFile> file(new CSettingsFile("Prior Type", nullptr));
  file->SetString("Prior Key", "a, b");
  file->SetVersion(0x305);
  int r = file->Load(w.inputPath.c_str());
  // Any bytes at all, even none, must load: a malformed line is no reason for an error code.
  if (r != kSettingsOk) return Say("Load returned %d", r);
  std::string e = CheckSettingsShape(*file);
  if (!e.empty()) return e;
  // What the shared state reads of the general settings.
  for (int i = 0; i < file->GetKeyCount(); ++i) file->GetInt(file->GetKeyAt(i));
  // Whatever number the file gives, the clamped size must be a multiple of 4 from 4 to 128.
  int32_t block = ClampInternalBufferSize(file->GetInt("Internal Buffer Size"));
  if (block < 4 || block > 128 || block % 4) return Say("an internal buffer size of %d", block);

  r = file->Save(w.savedPath.c_str());
  if (r != kSettingsOk) return Say("Save returned %d", r);
  std::unique_ptr<CSettingsFile> again(new CSettingsFile("Other Type", nullptr));
  r = again->Load(w.savedPath.c_str());
  if (r != kSettingsOk) return Say("the saved file does not load (%d)", r);
  return CompareSettings(*file, *again, "read back");
}

// Three passes over one input: load it as an Easy preset, save and reload that, then build the
// slots from the same keys as general settings. slots and links point at the live shared state, so
// each comparison sees the latest pass.
std::string CheckEasySlots(const uint8_t* data, size_t size) {
  const World& w = GetWorld();
  EasySlot* slots = GetEasySlots();
  const int32_t* links = GetEasyLinks();
  EasySlot prior[kEasySlotCount];
  SetPriorSlots(prior);
  if (!WriteBytes(w.inputPath, data, size)) return "cannot write the input file";
  int r = LoadEasyPresetFile(w.inputPath.c_str());
  if (r != kSettingsOk) return Say("LoadEasyPresetFile returned %d", r);
  // A second, separate reading of the input supplies the raw values from which the expected slots
  // are worked out.
  std::unique_ptr<CSettingsFile> file(new CSettingsFile(kEasyPresetType, nullptr));
  file->Load(w.inputPath.c_str());

  // A slot the file names takes what its values say; the others stay. The Easy links wait for
  // the dialog's OK.
  EasySlot loaded[kEasySlotCount];
  for (int s = 0; s < kEasySlotCount; ++s) {
    char key[24];  // room for any int: the compiler cannot see that s stays below 9
    std::snprintf(key, sizeof key, "Easy %d", s + 1);
    const char* const* values = file->GetValues(key);
    loaded[s] = values ? SlotFromValues(values) : prior[s];
    std::string e = CompareSlot(loaded[s], slots[s], s, "Easy preset");
    if (!e.empty()) return e;
  }
  for (int i = 0; i < kEasyLinkCount; ++i)
    if (links[i] != -1) return Say("loading an Easy preset linked parameter %d", i);

  // Saved and loaded again.
  r = SaveEasyPresetFile(w.savedPath.c_str());
  if (r != kSettingsOk) return Say("SaveEasyPresetFile returned %d", r);
  // The slots go back to the prior state so that one missing from the saved file shows up as
  // "Prior slot n" and not as a leftover of the first load.
  SetPriorSlots(prior);
  r = LoadEasyPresetFile(w.savedPath.c_str());
  if (r != kSettingsOk) return Say("the saved Easy preset does not load (%d)", r);
  for (int s = 0; s < kEasySlotCount; ++s) {
    std::string e = CompareSlot(loaded[s], slots[s], s, "Easy preset read back", true);
    if (!e.empty()) return e;
  }

  // The same keys as general settings: the start-up builder agrees, and links each slot's
  // first parameter to the last slot that starts with it.
  SetPriorSlots(prior);
  BuildEasySlotsFromSettings(file.get());
  int32_t expectedLinks[kEasyLinkCount];
  for (int32_t& l : expectedLinks) l = -1;
  for (int s = 0; s < kEasySlotCount; ++s) {
    char key[24];  // room for any int: the compiler cannot see that s stays below 9
    std::snprintf(key, sizeof key, "Easy %d", s + 1);
    // Unlike in the first pass, a key the file lacks must leave an empty slot here, not the prior
    // one.
    EasySlot built = SlotFromValues(file->GetValues(key));
    std::string e = CompareSlot(built, slots[s], s, "Easy slots from settings");
    if (!e.empty()) return e;
    // Slots are visited in rising order, so a later one overwrites: if slots 2 and 5 both start
    // with parameter 60, link 60 must be 5.
    if (built.count > 0) expectedLinks[built.parameter[0]] = s;
  }
  for (int i = 0; i < kEasyLinkCount; ++i)
    if (links[i] != expectedLinks[i]) return Say("Easy link of parameter %d is %d, expected %d", i, links[i], expectedLinks[i]);
  return "";
}

// Each slot gets contents of its own before the load. Afterwards it must either be untouched or
// match, in kind, values and name, one of the two known preset files.
std::string CheckProgramBank(const uint8_t* data, size_t size) {
  const World& w = GetWorld();
  static ProgramBankSlot prior[kProgramBankSlotCount];
  for (int n = 0; n < kProgramBankSlotCount; ++n) {
    ProgramBankSlot& p = prior[n];
    // Clearing the whole struct also fixes any padding bytes, which the memcmp below compares too.
    std::memset(&p, 0, sizeof p);
    std::snprintf(p.name, sizeof p.name, "Prior %d", n);
    p.kind = 0x70720000u + uint32_t(n);
    for (int i = 0; i < kProgramBankValueCount; ++i) p.value[i] = int16_t((n * 131 + i * 7) % 16257);
  }
  std::memcpy(ProgramBankSlots, prior, sizeof prior);
  if (!WriteBytes(w.inputPath, data, size)) return "cannot write the input file";
  int r = LoadProgramBank(w.inputPath.c_str());
  if (r != 0) return Say("LoadProgramBank returned %d", r);
  for (int n = 0; n < kProgramBankSlotCount; ++n) {
    const ProgramBankSlot& slot = ProgramBankSlots[n];
    // A line the loader turns down is accepted here as long as it left its slot whole, byte for
    // byte.
    if (std::memcmp(&slot, &prior[n], sizeof slot) == 0) continue;
    // This comes before the name is printed or measured as a string.
    if (!std::memchr(slot.name, 0, sizeof slot.name)) return Say("slot %d: the name is not terminated", n);
    const int16_t* expected;
    const std::vector<uint8_t>* file;
    if (slot.kind == kChunkKindPreset) {
      expected = w.bankWhole;
      file = &w.bankWholeFile;
    } else if (slot.kind == kChunkKindPartial) {
      expected = w.bankPartial;
      file = &w.bankPartialFile;
    } else {
      return Say("slot %d: kind %08x", n, slot.kind);
    }
    for (int i = 0; i < kProgramBankValueCount; ++i) {
      // Only 1..1033 are filled; the rest keep what the slot held.
      int16_t want = i < kSynthParamCount ? expected[i] : prior[n].value[i];
      if (slot.value[i] != want) return Say("slot %d (\"%s\"): value %d is %d, expected %d", n, slot.name, i, slot.value[i], want);
    }
    // The name stays inside the presets folder and, unless it was cut, names that very file.
    const char* name = slot.name;
    if (name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':')) return Say("slot %d: absolute name \"%s\"", n, name);
    // Walks the name part by part, split at either slash. "Sub/../x" fails at its second part,
    // while "..x" is three characters long and passes.
    for (const char* p = name; *p;) {
      size_t len = std::strcspn(p, "/\\");
      if (len == 2 && p[0] == '.' && p[1] == '.') return Say("slot %d: the name \"%s\" climbs out", n, name);
      p += len;
      if (*p) ++p;
    }
    // A name that fills the array may have been cut, so it can't be used to find the file and is
    // not looked up.
    if (std::strlen(name) < sizeof slot.name - 1 && ReadBytes(JoinPath(w.presetsFolder, name)) != *file)
      return Say("slot %d: \"%s\" is not the file its values came from", n, name);
  }
  return "";
}

}  // namespace qvfuzz
