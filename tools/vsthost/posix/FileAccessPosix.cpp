/*
 * Opens files by handing the path bytes to fopen unchanged.
 */
#include "tools/vsthost/FileAccess.h"

namespace qvhost {

FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

}  // namespace qvhost
