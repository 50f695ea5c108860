/*
 * Answers selector questions from a fixed table that DaeSetGestaltAnswer fills and FicGestalt
 * searches through Find. A new answer goes into the next slot and becomes visible when answerCount
 * is raised, while a known selector's slot is updated in place.
 */
#include "dae/DaeApi.h"

#include <atomic>

namespace {

constexpr int kAnswerSlots = 8;

// Slots are claimed once and never freed: a reader on another thread sees a selector only after
// its value and error were stored.
struct Answer {
  std::atomic<uint32_t> selector{0};
  std::atomic<int32_t> value{0};
  std::atomic<int32_t> error{0};
};

Answer answers[kAnswerSlots];
std::atomic<int> answerCount{0};

Answer* Find(uint32_t selector) {
  const int n = answerCount.load(std::memory_order_acquire);
  for (int i = 0; i < n && i < kAnswerSlots; ++i)
    if (answers[i].selector.load(std::memory_order_relaxed) == selector) return &answers[i];
  return nullptr;
}

}  // namespace

extern "C" int32_t FicGestalt(uint32_t selector, int32_t* response) {
  const Answer* a = Find(selector);
  if (!a) return kDaeUnknownSelector;
  // Acquire pairs with the release store of error in DaeSetGestaltAnswer: a reader that sees an
  // updated error also sees the value stored before it.
  const int32_t error = a->error.load(std::memory_order_acquire);
  if (error != 0) return error;
  if (response) *response = a->value.load(std::memory_order_relaxed);
  return kDaeNoError;
}

extern "C" void DaeSetGestaltAnswer(uint32_t selector, int32_t value, int32_t error) {
  Answer* a = Find(selector);
  if (!a) {
    const int n = answerCount.load(std::memory_order_relaxed);
    if (n >= kAnswerSlots) return;
    a = &answers[n];
    a->selector.store(selector, std::memory_order_relaxed);
    a->value.store(value, std::memory_order_relaxed);
    a->error.store(error, std::memory_order_relaxed);
    // Raised last: Find looks only at slots below the count, so it cannot meet a half-filled one.
    answerCount.store(n + 1, std::memory_order_release);
    return;
  }
  a->value.store(value, std::memory_order_relaxed);
  a->error.store(error, std::memory_order_release);
}
