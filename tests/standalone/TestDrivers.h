// The configurable test ASIO driver, installed for one test: in the wine prefix's registry under
// its COM class ids (Windows) or as in-process drivers (native builds). Everything installed is
// removed again when the object goes, so later tests see no ASIO driver.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

class ScopedTestDrivers {
 public:
  ScopedTestDrivers();
  ~ScopedTestDrivers();
  ScopedTestDrivers(const ScopedTestDrivers&) = delete;
  ScopedTestDrivers& operator=(const ScopedTestDrivers&) = delete;

  // Lists the driver of a slot (0..19) under name and gives the slot its configuration (see
  // platform/asio/testdriver/TestAsioDriver.h). The registry lists drivers by name: tests name
  // them so that this is also the order they were added in.
  void Add(int32_t slot, const std::string& name, const std::string& config);
  void Configure(int32_t slot, const std::string& config);
  // Asks the slot's running driver for blocks more blocks and waits until it pulled them;
  // returns the blocks it pulled in all (-1 when none runs).
  int32_t Pull(int32_t slot, int32_t blocks, int32_t waitMs = 20000);
  int32_t BlocksPulled(int32_t slot);

 private:
  std::vector<std::string> names_;
  std::vector<int32_t> slots_;
};

// Lines of the driver's record file.
std::vector<std::string> ReadRecord(const std::string& path);

}  // namespace qvtest
