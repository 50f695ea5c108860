#include <gtest/gtest.h>

#include "support/TestSupport.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qvtest::InstallTempFolderKeeper();
  return RUN_ALL_TESTS();
}
