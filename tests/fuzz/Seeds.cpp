// Seed inputs of every target, written by the project's own writers: the store's preset and
// partial preset savers, the tuning and links savers, the settings file, the Easy preset saver
// and the plug-in's getChunk. Only the bank list has no writer of its own in the product; its
// seed is a list of the lines a user writes.
#include <cstring>

#include "ReaderChecks.h"
#include "ReaderWorld.h"
#include "params/DialogPresets.h"
#include "params/EasySlots.h"
#include "params/FileHelpers.h"
#include "params/Folders.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/SettingsFile.h"
#include "vst/QuillarventEffect.h"

namespace qvfuzz {

using namespace qv;

namespace {

// Each of the target blocks in WriteReaderSeeds makes one of these and reads ok() once at its end.
// The flag starts as the result of making the folder and can only go from true to false, so one
// failed seed is remembered while the later ones are still written.
class SeedFolder {
 public:
  SeedFolder(const std::string& outDir, const char* target) : folder_(JoinPath(outDir, target)) {
    ok_ = CreateFolderTree(folder_.c_str());
  }
  // Each call uses up a number, counted before it is formatted: the first file is seed-01. Call it
  // once per file, since a second call names another file.
  std::string Next() { return JoinPath(folder_, Say("seed-%02d", ++count_)); }
  // The write stands left of && so that it still runs after an earlier failure.
  void Bytes(const std::vector<uint8_t>& bytes) { ok_ = WriteBytes(Next(), bytes.data(), bytes.size()) && ok_; }
  void Text(const std::string& text) { ok_ = WriteBytes(Next(), text.data(), text.size()) && ok_; }
  void File(ChunkDataParser& p) { ok_ = p.SaveToFile(Next().c_str()) == kChunkOk && ok_; }
  void Result(int r) { ok_ = r == 0 && ok_; }
  bool ok() const { return ok_; }

 private:
  std::string folder_;
  int count_ = 0;
  bool ok_;
};

// A store with words, links and texts of its own, apart from the defaults.
void Dress(CComplexMidiSynthPreset& store) {
  SetPriorState(store);
  std::strcpy(store.GetAuthor(), "Seed author");
  std::strcpy(store.GetDescription(), "A pad that opens slowly, with a long description to cut.");
  std::strcpy(store.GetCategory(true), "Pads");
  MidiLinkData data{0.5f, 10.0f};
  store.AddMidiLink(29, 5, 0, &data);
}

}  // namespace

// The blocks run on after a failure, and the result is true only if each of them succeeded.
// GetWorld() must be prepared first: the last block changes the state of its effectA, and the Easy
// block rebuilds the shared Easy slots.
bool WriteReaderSeeds(const std::string& outDir) {
  bool ok = true;
  CComplexMidiSynthPreset plain(0, nullptr, -1);
  CComplexMidiSynthPreset dressed(0, nullptr, -1);
  Dress(dressed);
  // Both group lists handed to SavePartialPresetToChunk finish with 255; this one names groups 0,
  // 1, 48 and 49 before it.
  const uint8_t someGroups[] = {0, 1, 48, 49, 255};
  const World& w = GetWorld();

  ChunkDataParser whole, partial, tuning, links;
  whole.SetKind(kChunkKindPreset);
  partial.SetKind(kChunkKindPartial);
  tuning.SetKind(kChunkKindTuning);
  links.SetKind(kChunkKindLinks);
  {
    SeedFolder seeds(outDir, "chunk");
    ChunkDataParser every;
    every.SetInt16("Mnum", 3);
    every.SetInt32("lval", -123456);
    // 0x1D is 29, so the first word holds 29 and 5, the same pair that Dress passes to
    // AddMidiLink.
    every.SetInt64("M001", 0x001D0005u, 0x000A2000u);
    every.SetFloat("fval", 0.25f);
    every.SetString("PAUT", "");
    every.SetString("PDES", "abc");
    seeds.Bytes(SerializeEntries(every));
    // A parser with no entries gives the shortest input the serializer writes.
    ChunkDataParser empty;
    seeds.Bytes(SerializeEntries(empty));
    plain.SavePresetToChunk(whole);
    seeds.Bytes(SerializeEntries(whole));
    dressed.SavePartialPresetToChunk(partial, someGroups, false);
    seeds.Bytes(SerializeEntries(partial));
    WriteTuningPreset(dressed, tuning);
    seeds.Bytes(SerializeEntries(tuning));
    WriteMidiLinksPreset(plain, links);
    seeds.Bytes(SerializeEntries(links));
    ok = seeds.ok() && ok;
  }
  {
    SeedFolder seeds(outDir, "preset");
    plain.SavePresetToChunk(whole);
    seeds.File(whole);
    dressed.SavePresetToChunk(whole);
    seeds.File(whole);
    ok = seeds.ok() && ok;
  }
  {
    SeedFolder seeds(outDir, "partial");
    dressed.SavePartialPresetToChunk(partial, someGroups, false);
    seeds.File(partial);
    // The section of "Ctrl LFO1", whose controller carries links.
    uint8_t lfo[] = {uint8_t(GetParameterGroup(50)), 255};
    // Dress put its link on controller 29, so pointing parameter 50 at 29 gives this section a
    // controller with a link to save. The change stays in the store: the dressed tuning and links
    // seeds below are written with it.
    dressed.SetParameterRaw(50, 29, false);
    dressed.SavePartialPresetToChunk(partial, lfo, true);
    seeds.File(partial);
    ok = seeds.ok() && ok;
  }
  {
    SeedFolder seeds(outDir, "tuning");
    seeds.Result(SaveTuningFile(plain, tuning, seeds.Next().c_str()));
    seeds.Result(SaveTuningFile(dressed, tuning, seeds.Next().c_str()));
    ok = seeds.ok() && ok;
  }
  {
    SeedFolder seeds(outDir, "links");
    seeds.Result(SaveMidiLinksFile(plain, links, seeds.Next().c_str()));
    seeds.Result(SaveMidiLinksFile(dressed, links, seeds.Next().c_str()));
    ok = seeds.ok() && ok;
  }
  char config[256];
  GetFolderPath(config, 255, PathKind::ConfigFile);
  const std::vector<uint8_t> general = ReadBytes(config);
  {
    SeedFolder seeds(outDir, "settings");
    seeds.Bytes(general);
    CSettingsFile file("Keyboard Shortcut Settings", nullptr);
    // CheckSettingsShape allows no comma inside a loaded value, so this text has to come back as
    // three values: "Program Change", "1" and "0".
    file.SetString("F2", "Program Change, 1, 0");
    file.SetString("Label Only", "Words with blanks");
    file.SetString("Empty", "");
    file.SetVersion(0x10A);
    seeds.Result(file.Save(seeds.Next().c_str()));
    // The general settings are also a seed of the Easy target below, so an empty read counts as a
    // failure here.
    ok = seeds.ok() && ok && !general.empty();
  }
  {
    SeedFolder seeds(outDir, "easy");
    // SaveEasyPresetFile takes only a path and writes the shared slots, so they have to be built
    // before it runs.
    BuildEasySlotsFromSettings(nullptr);
    seeds.Result(SaveEasyPresetFile(seeds.Next().c_str()));
    seeds.Bytes(general);
    ok = seeds.ok() && ok;
  }
  {
    SeedFolder seeds(outDir, "bank");
    // The keys are out of order, one path climbs out of the folder, and the last line has no line
    // end. The second seed has CR LF line ends and the platform's own separator.
    seeds.Text("0=Bank Whole.tfx\n5=Sub/Bank Partial.tfx\n127=Broken.tfx\n3=Tuning.tfx\n128=Bank Whole.tfx\n"
               "7=../Outside.tfx\n9=Bank Whole.tfx");
    seeds.Text("12=Sub" + std::string(1, kPathSeparator) + "Bank Partial.tfx\r\n1=Missing.tfx\r\n");
    ok = seeds.ok() && ok;
  }
  {
    SeedFolder seeds(outDir, "vstchunk");
    CQuillarventEffect& effect = *w.effectA;
    CComplexMidiSynthPreset& store = *effect.GetEngine()->GetPreset();
    vst2::AEffect* a = effect.getAeffect();
    // The effect lends its buffer, so the bytes are written out before the next call can replace
    // them. A size of zero or less gives an empty seed, not a failure.
    auto handOut = [&]() {
      void* data = nullptr;
      intptr_t n = a->dispatcher(a, vst2::effGetChunk, 0, 0, &data, 0.0f);
      const uint8_t* p = static_cast<const uint8_t*>(data);
      seeds.Bytes(n > 0 ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>());
    };
    store.LoadDefaultValues();
    store.SetDefaultMidiLinks();
    char name[] = "Default";
    effect.setProgramName(name);
    handOut();
    Dress(store);
    // The chunk header has room for 31 characters of the name, which here ends at "A program name
    // longer than thir".
    char longName[] = "A program name longer than thirty-one characters";
    effect.setProgramName(longName);
    handOut();
    // A partial chunk as a host keeps it: the header in file order, kind "qvpp".
    store.SavePartialPresetToChunk(partial, someGroups, false);
    std::vector<uint8_t> bytes = SerializeEntries(partial);
    ChunkHeader h{};
    // The size counts the whole buffer, header included, because the header is laid over the front
    // of the serialized bytes.
    h.totalSize = uint32_t(bytes.size());
    h.version = 1;
    h.maker = kChunkMakerTag;
    h.product = kChunkProductTag;
    h.product2 = kChunkProduct2Tag;
    h.kind = kChunkKindPartial;
    // 4 is the length of "Part", whose characters follow directly without a terminator.
    h.reserved[0] = 4;
    std::memcpy(h.reserved + 1, "Part", 4);
    std::memcpy(bytes.data(), &h, sizeof h);
    // This has to come last: the fields above are set in the machine's own byte order, and the
    // call turns the finished header around in place.
    ChunkHeaderToFileOrder(bytes.data());
    seeds.Bytes(bytes);
    ok = seeds.ok() && ok;
  }
  return ok;
}

}  // namespace qvfuzz
