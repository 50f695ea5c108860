/*
 * Writes a plain-text log to one open file, indented by call depth. The writers share one state
 * and drop their text unless a file is open, the level reaches the threshold and the depth is
 * within the limit. TraceEnter and TraceExit keep counting depth even when their lines are
 * filtered out. The threshold starts at kLogNothing, so SetLogLevel must run before OpenLogFile
 * for its two header lines to appear.
 */
#include "params/LogFile.h"

#include <cstdio>
#include <cstring>

#include "params/TextHelpers.h"

namespace qv {

namespace {

constexpr int kMaxScopeDepth = 32;
constexpr int kScopeNameSize = 128;
constexpr size_t kMaxLogPath = 255;

// Process-wide log state; used on whichever thread writes (never the audio thread).
struct LogState {
  FILE* file = nullptr;
  int threshold = kLogNothing;
  int depthLimit = 8;
  int depth = 0;
  bool lineStart = true;
  // Kept for the process lifetime: a reopened log reuses them.
  char names[kMaxScopeDepth][kScopeNameSize] = {};
};

LogState& State() {
  static LogState state;
  return state;
}

// The depth limit is inclusive: the default 8 lets depths 0 to 8 through.
bool Passes(const LogState& s, int level) {
  return s.file && level >= s.threshold && s.depth <= s.depthLimit;
}

void IndentIfLineStart(LogState& s) {
  if (!s.lineStart) return;
  s.lineStart = false;
  for (int i = 0; i < s.depth; ++i) std::fputs("    ", s.file);
}

}  // namespace

void SetLogLevel(int level) { State().threshold = level; }

void SetLogDepthLimit(int depth) { State().depthLimit = depth; }

void OpenLogFile(const char* path) {
  // Closing first keeps a reopen from leaking the previous file; a null path then simply leaves
  // logging off.
  CloseLogFile();
  LogState& s = State();
  s.depth = 0;
  s.lineStart = true;
  std::memset(s.names, 0, sizeof s.names);
  if (!path) return;
  char cut[kMaxLogPath + 1];
  CopyBounded(cut, sizeof cut, path);
  s.file = std::fopen(cut, "w+");
  WriteLogLine("Platform: Windows XP", kLogMessage);
  WriteLogLine("P4 asm optimized routines are ON", kLogMessage);
}

void CloseLogFile() {
  LogState& s = State();
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
}

void WriteLogLine(const char* text, int level) {
  LogState& s = State();
  if (!Passes(s, level)) return;
  IndentIfLineStart(s);
  std::fputs(text ? text : "", s.file);
  std::fputs("\n", s.file);
  // Flushed on each write so that a crash does not lose text still in the stdio buffer.
  std::fflush(s.file);
  s.lineStart = true;
}

void WriteLogText(const char* text, int level) {
  LogState& s = State();
  if (!Passes(s, level)) return;
  IndentIfLineStart(s);
  if (!text) text = "";
  std::fputs(text, s.file);
  std::fflush(s.file);
  size_t n = std::strlen(text);
  // Without a line end the line stays open, and the next write continues it unindented.
  if (n > 0 && text[n - 1] == '\n') s.lineStart = true;
}

void WriteLogInt(int value, int level) {
  LogState& s = State();
  if (!Passes(s, level)) return;
  IndentIfLineStart(s);
  std::fprintf(s.file, "%d", value);
  std::fflush(s.file);
}

void TraceEnter(const char* name, int level) {
  LogState& s = State();
  if (s.depth >= kMaxScopeDepth) return;
  if (!name) name = "";
  WriteLogText("Entering \t", level);
  WriteLogLine(name, level);
  CopyBounded(s.names[s.depth], kScopeNameSize, name);
  ++s.depth;
}

void TraceExit(bool skip, int level) {
  LogState& s = State();
  if (skip || s.depth <= 0) return;
  // Lowered before writing, as TraceEnter raises it after writing, so both lines of a scope get
  // the same indent.
  --s.depth;
  WriteLogText("Exiting \t", level);
  WriteLogLine(s.names[s.depth], level);
}

}  // namespace qv
