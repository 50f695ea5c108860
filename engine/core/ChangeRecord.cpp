/*
 * Moves change bits from the audio thread's plain fields into shared atomics and from there into a
 * copy the reader can scan. Publish merges and Take swaps with zero, so repeated changes to one
 * parameter between two polls arrive as a single bit.
 */
#include "core/ChangeRecord.h"

namespace qv {

int32_t EngineChanges::NextParameter(int32_t from) const {
  if (from < 0) from = 0;
  for (int32_t w = from >> 5; w < kChangeWords; ++w) {
    uint32_t bits = parameters[w];
    // Only the first word is masked: from = 37 starts at word 1 and drops its bits 0 to 4.
    if (w == (from >> 5)) bits &= ~0u << (from & 31);
    if (bits) {
      int32_t i = w * 32 + __builtin_ctz(bits);
      return i < kStoreParamCount ? i : -1;
    }
  }
  return -1;
}

bool EngineChanges::Any() const {
  if (programChanged || linksApplied || controllersMoved || presetApplied) return true;
  for (uint32_t w : parameters)
    if (w) return true;
  return false;
}

void CChangeRecord::Publish() {
  if (!notedAny_) return;
  for (int w = 0; w < kChangeWords; ++w) {
    if (!noted_[w]) continue;
    // OR keeps bits from earlier blocks that nobody has taken yet.
    parameters_[w].fetch_or(noted_[w], std::memory_order_release);
    noted_[w] = 0;
  }
  if (notedFlags_) flags_.fetch_or(notedFlags_, std::memory_order_release);
  notedFlags_ = 0;
  notedAny_ = false;
}

bool CChangeRecord::Take(EngineChanges& out) {
  // A Publish that lands during these swaps may be split over two Takes, but no bit is lost.
  for (int w = 0; w < kChangeWords; ++w) out.parameters[w] = parameters_[w].exchange(0, std::memory_order_acquire);
  const uint32_t f = flags_.exchange(0, std::memory_order_acquire);
  out.programChanged = (f & kProgramChanged) != 0;
  out.program = int16_t(out.programChanged ? program_.load(std::memory_order_relaxed) : -1);
  out.linksApplied = (f & kLinksApplied) != 0;
  out.controllersMoved = (f & kControllersMoved) != 0;
  out.presetApplied = (f & kPresetApplied) != 0;
  return out.Any();
}

void CChangeRecord::Clear() {
  for (auto& w : parameters_) w.store(0, std::memory_order_relaxed);
  flags_.store(0, std::memory_order_relaxed);
  program_.store(-1, std::memory_order_relaxed);
  for (uint32_t& w : noted_) w = 0;
  notedFlags_ = 0;
  notedAny_ = false;
}

}  // namespace qv
