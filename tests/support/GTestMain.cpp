#include <gtest/gtest.h>

#include "params/LogFile.h"
#include "support/TestSupport.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The log stays open in a test's folder while the shared engine a test left lives.
  qvtest::InstallTempFolderKeeper(&qv::CloseLogFile);
  return RUN_ALL_TESTS();
}
