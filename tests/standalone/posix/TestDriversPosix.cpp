// Native builds: the test driver lives in the test program.
#include "asio/InProcessDrivers.h"
#include "asio/testdriver/TestAsioDriver.h"
#include "../TestDrivers.h"

namespace qvtest {

namespace {
// The slot number travels inside the pointer value itself, so one creator function serves every
// slot and the pointer is never dereferenced.
asio::IAsio* MakeDriver(void* slot) { return asio::CreateTestAsioDriver(int32_t(reinterpret_cast<intptr_t>(slot))); }
}  // namespace

// Clears the process-wide list first, so a test finds only the drivers it adds itself.
ScopedTestDrivers::ScopedTestDrivers() { asio::ClearInProcessAsioDrivers(); }

ScopedTestDrivers::~ScopedTestDrivers() {
  asio::ClearInProcessAsioDrivers();
  for (int32_t slot : slots_) asio::TestAsioConfigure(slot, "");
}

void ScopedTestDrivers::Add(int32_t slot, const std::string& name, const std::string& config) {
  // Configured before it is registered, so the driver can't be found by name without its settings.
  Configure(slot, config);
  const std::string classId = "{slot " + std::to_string(slot) + "}";
  asio::RegisterInProcessAsioDriver(name.c_str(), classId.c_str(), MakeDriver,
                                    reinterpret_cast<void*>(intptr_t(slot)));
  names_.push_back(name);
  // Remembered for the destructor, which goes through these slots to reset their configuration.
  slots_.push_back(slot);
}

void ScopedTestDrivers::Configure(int32_t slot, const std::string& config) { asio::TestAsioConfigure(slot, config.c_str()); }

int32_t ScopedTestDrivers::Pull(int32_t slot, int32_t blocks, int32_t waitMs) {
  return asio::TestAsioPull(slot, blocks, waitMs);
}

int32_t ScopedTestDrivers::BlocksPulled(int32_t slot) { return asio::TestAsioBlocksPulled(slot); }

}  // namespace qvtest
