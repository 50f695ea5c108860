// The plug-in's chunk path: what a host hands to the effect's setChunk, through the AEffect
// dispatcher as a host calls it, in a heap buffer of exactly the chunk's size.
#include <cstring>
#include <memory>

#include "ReaderWorld.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "platform/vst2/AEffect.h"
#include "vst/QuillarventEffect.h"

namespace qvfuzz {

using namespace qv;

namespace {

intptr_t SetChunk(CQuillarventEffect& effect, void* data, size_t size) {
  vst2::AEffect* e = effect.getAeffect();
  return e->dispatcher(e, vst2::effSetChunk, 0, intptr_t(size), data, 0.0f);
}

std::vector<uint8_t> GetChunk(CQuillarventEffect& effect) {
  vst2::AEffect* e = effect.getAeffect();
  void* data = nullptr;
  intptr_t n = e->dispatcher(e, vst2::effGetChunk, 0, 0, &data, 0.0f);
  if (n <= 0 || !data) return {};
  const uint8_t* p = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(p, p + n);
}

uint32_t ReadBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void SetPriorEffect(CQuillarventEffect& effect) {
  SetPriorState(*effect.GetEngine()->GetPreset());
  char name[] = "Prior program";
  effect.setProgramName(name);
}

}  // namespace

std::string CheckVstChunk(const uint8_t* data, size_t size) {
  World& w = GetWorld();
  CQuillarventEffect& effect = *w.effectA;
  CComplexMidiSynthPreset& store = *effect.GetEngine()->GetPreset();
  SetPriorEffect(effect);
  const StoreSnapshot before = TakeSnapshot(store);
  std::unique_ptr<uint8_t[]> chunk(new uint8_t[size]);
  if (size) std::memcpy(chunk.get(), data, size);
  intptr_t r = SetChunk(effect, chunk.get(), size);
  if (r == 0) {
    if (store.IsPresetPending()) return "a refused chunk staged a preset";
    return CompareStores(before, TakeSnapshot(store), "refused chunk");
  }
  if (r != intptr_t(size)) return Say("setChunk returned %ld for %zu bytes", long(r), size);
  // Accepted: the header's kind tells a whole preset from a partial one.
  if (size < 56) return "a chunk shorter than its header was accepted";
  const uint32_t kind = ReadBE32(chunk.get() + 20);
  if (kind != kChunkKindPreset && kind != kChunkKindPartial) return Say("a chunk of kind %08x was accepted", kind);
  const bool partial = kind == kChunkKindPartial;
  if (!store.ApplyStagedPreset()) return "an accepted chunk staged nothing";
  const StoreSnapshot after = TakeSnapshot(store);
  std::string e = CheckStoreValid(store, after);
  if (e.empty()) e = CompareWords(before, after, 0, 0, "\"Master Bypass\" after a chunk");
  if (e.empty()) e = CompareWords(before, after, kFirstEasyParam, kStoreParamCount - 1, "Easy controls after a chunk");
  if (e.empty() && partial) e = CompareTexts(before, after, "texts after a partial chunk");
  if (!e.empty()) return e;
  char name[64] = {};
  effect.getProgramName(name);

  // The chunk the effect hands out now, given to an instance in the prior state, gives the same
  // preset and, handed out again, the same bytes.
  const std::vector<uint8_t> out = GetChunk(effect);
  if (out.size() < 56) return "getChunk handed out no chunk";
  CQuillarventEffect& other = *w.effectB;
  CComplexMidiSynthPreset& otherStore = *other.GetEngine()->GetPreset();
  SetPriorEffect(other);
  std::vector<uint8_t> copy = out;
  if (SetChunk(other, copy.data(), copy.size()) != intptr_t(copy.size())) return "the chunk handed out is refused";
  otherStore.ApplyStagedPreset();
  const StoreSnapshot again = TakeSnapshot(otherStore);
  e = CompareWords(after, again, 1, kSynthParamCount - 1, "chunk read back");
  if (e.empty()) e = CompareTexts(after, again, "chunk read back");
  char otherName[64] = {};
  other.getProgramName(otherName);
  // The header carries 31 characters of the name; an empty name reads back as "Unknown".
  const std::string expectedName = name[0] ? std::string(name).substr(0, 31) : "Unknown";
  if (e.empty() && expectedName != otherName)
    e = Say("the program name reads back as \"%s\", expected \"%s\"", otherName, expectedName.c_str());
  if (e.empty() && after.links.Count(1) > 0) {
    e = CompareLinks(AsSavedInFile(after.links), again.links, 1, "links of the chunk read back");
    // "Mnum" counts the links of controller 0 too, which are not written.
    if (e.empty() && after.links.table[0].empty() && name[0])
      e = CompareBytes(out, GetChunk(other), "the chunk read back, handed out");
  }
  if (!e.empty()) return e;

  // The host hands the instance its own chunk back, in the buffer the instance lent it.
  vst2::AEffect* a = effect.getAeffect();
  void* lent = nullptr;
  intptr_t n = a->dispatcher(a, vst2::effGetChunk, 0, 0, &lent, 0.0f);
  if (SetChunk(effect, lent, size_t(n)) != n) return "the instance refuses its own chunk";
  store.ApplyStagedPreset();
  const StoreSnapshot self = TakeSnapshot(store);
  e = CompareWords(after, self, 0, kStoreParamCount - 1, "own chunk");
  if (e.empty()) e = CompareTexts(after, self, "own chunk");
  return e;
}

}  // namespace qvfuzz
