#include "TestDrivers.h"

#include "support/TestSupport.h"

namespace qvtest {

std::vector<std::string> ReadRecord(const std::string& path) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : ReadFileBytes(path)) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace qvtest
