// The process-wide diagnostic log "QuillarventLog.txt": free functions over one process-wide state.
// Written on the caller's thread; never called from render code.
#pragma once

namespace qv {

enum LogLevel { kLogMessage = 1, kLogDebug = 2, kLogWarning = 3, kLogError = 4, kLogNothing = 5 };

void OpenLogFile(const char* path);
void CloseLogFile();
void WriteLogLine(const char* text, int level);
// Text without a line end (the standalone and RTAS shells' writers).
void WriteLogText(const char* text, int level);
void WriteLogInt(int value, int level);
void TraceEnter(const char* name, int level);
void TraceExit(bool skip, int level);
// Configured from the general settings: threshold level and depth limit.
void SetLogLevel(int level);
void SetLogDepthLimit(int depth);

}  // namespace qv
