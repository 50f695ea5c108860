// Native builds: the test driver as a plain in-process object with a reference count.
#include <atomic>

#include "asio/testdriver/TestAsioDriverCore.h"

namespace asio {

namespace {
class CInProcessTestDriver final : public CTestAsioDriverCore {
 public:
  explicit CInProcessTestDriver(int32_t slot) : CTestAsioDriverCore(slot) {}
  int32_t QueryInterface(const void*, void** object) override {
    AddRef();
    *object = static_cast<IAsio*>(this);
    return 0;
  }
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override {
    const uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<uint32_t> references_{1};
};
}  // namespace

IAsio* CreateTestAsioDriver(int32_t slot) { return new CInProcessTestDriver(slot); }

}  // namespace asio
