/*
 * Gives tests a driver's record file as lines, using ReadLines.
 */
#include "TestDrivers.h"

#include "../engine/params/SharedStateTestSupport.h"

namespace qvtest {

std::vector<std::string> ReadRecord(const std::string& path) { return ReadLines(path); }

}  // namespace qvtest
