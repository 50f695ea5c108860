// Runs another program of the build from a test, as a user would start it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qvtest {

// Runs the command line with its output (both streams) to a file and waits for it (at most
// kWaitDeadline, then ends it); the exit code, or -1 when it did not start or had to be ended.
int RunProgram(const std::string& commandLine, const std::string& outputPath);
// A program's console text from its output file, the line ends of text mode taken back to "\n".
std::string ProgramText(const std::string& outputPath);
// The little-endian 32-bit word at a byte position of a file's bytes.
uint32_t LittleEndian32(const std::string& bytes, size_t at);

}  // namespace qvtest
