// The ASIO host layer without and with a driver: every call reports no driver until one is
// loaded, a driver that cannot initialise hands its message back, and the list finds drivers by
// their exact names.
#include <gtest/gtest.h>

#include <cstring>

#include "../../standalone/TestDrivers.h"
#include "asio/Asio.h"
#include "support/TestSupport.h"

using namespace asio;

namespace {

// Runs the driver list and the free ASIO functions against scripted drivers that a
// ScopedTestDrivers holds, created in each test before the list. The free functions take no driver
// argument, so their answers depend on which driver loadDriver last loaded and on whether ASIOExit
// has run since. That makes the order of the calls inside a test part of what it checks.
TEST(AsioHost, EveryCallReportsNoDriverWhileNoneIsLoaded) {
  qvtest::ScopedTestDrivers drivers;
  CAsioDriverList list;
  EXPECT_EQ(list.GetCount(), 0);
  ASIODriverInfo info = {};
  int32_t a = 0, b = 0, c = 0, d = 0;
  ASIOChannelInfo channel = {};
  ASIOBufferInfo buffers[1] = {};
  EXPECT_EQ(ASIOInit(&info), ASE_NotPresent);
  EXPECT_EQ(ASIOStart(), ASE_NotPresent);
  EXPECT_EQ(ASIOStop(), ASE_NotPresent);
  EXPECT_EQ(ASIOGetChannels(&a, &b), ASE_NotPresent);
  EXPECT_EQ(ASIOGetBufferSize(&a, &b, &c, &d), ASE_NotPresent);
  EXPECT_EQ(ASIOCanSampleRate(44100.0), ASE_NotPresent);
  EXPECT_EQ(ASIOSetSampleRate(44100.0), ASE_NotPresent);
  EXPECT_EQ(ASIOGetChannelInfo(&channel), ASE_NotPresent);
  EXPECT_EQ(ASIOCreateBuffers(buffers, 1, 64, nullptr), ASE_NotPresent);
  EXPECT_EQ(ASIODisposeBuffers(), ASE_NotPresent);
  EXPECT_EQ(ASIOControlPanel(), ASE_NotPresent);
  EXPECT_EQ(ASIOOutputReady(), ASE_NotPresent);
  EXPECT_EQ(ASIOExit(), ASE_NotPresent);
  EXPECT_FALSE(list.loadDriver("Anything"));
}

TEST(AsioHost, InitFillsTheRecordOrHandsBackTheDriversMessage) {
  qvtest::ScopedTestDrivers drivers;
  // Longer than the record's name field: of the 40 characters 31 come back, followed by the
  // terminating NUL.
  const std::string longName(40, 'N');
  drivers.Add(0, "A Working", "name=" + longName);
  drivers.Add(1, "B Failing", "fail=init\nerrorMessage=Device unplugged");
  CAsioDriverList list;
  ASSERT_EQ(list.GetCount(), 2);
  char name[32];
  ASSERT_TRUE(list.GetName(1, name, sizeof name));
  EXPECT_STREQ(name, "B Failing");
  EXPECT_FALSE(list.GetName(2, name, sizeof name));
  EXPECT_FALSE(list.loadDriver("a working"));

  ASSERT_TRUE(list.loadDriver("A Working"));
  ASIODriverInfo info;
  // Filled with a pattern so that zeros already in the record cannot pass for the version or the
  // end of the name.
  std::memset(&info, 0x5A, sizeof info);
  info.sysRef = nullptr;
  ASSERT_EQ(ASIOInit(&info), ASE_OK);
  EXPECT_EQ(info.driverVersion, 1);
  EXPECT_EQ(std::string(info.name), std::string(31, 'N'));

  ASSERT_TRUE(list.loadDriver("B Failing"));
  EXPECT_EQ(ASIOInit(&info), ASE_NotPresent);
  EXPECT_STREQ(info.errorMessage, "Device unplugged");
  // A failed init leaves the driver loaded, so the exit still finds one; after it the current
  // driver is null and calls report no driver again.
  EXPECT_EQ(ASIOExit(), ASE_OK);
  EXPECT_EQ(list.GetCurrentDriver(), nullptr);
  EXPECT_EQ(ASIOStart(), ASE_NotPresent);
}

TEST(AsioHost, TheProcessListIsTheLatestLiving) {
  qvtest::ScopedTestDrivers drivers;
  EXPECT_EQ(GetAsioDriverList(), nullptr);
  {
    CAsioDriverList list;
    EXPECT_EQ(GetAsioDriverList(), &list);
  }
  EXPECT_EQ(GetAsioDriverList(), nullptr);
}

}  // namespace
