// desktopholder: keeps wine's desktop for as long as it runs, so that the programs of a test run
// all find it up. Wine closes a desktop one second after its last program ends (its explorer
// process quits), and the next program to create a window starts a new explorer and waits only
// ten seconds for it; on a loaded machine that start takes longer, the program is left without a
// display driver and every window it creates fails. Run for the whole test run, this holder is
// the desktop's user in between.
//
// It starts the desktop itself when none runs and waits for it without a limit of its own (the
// caller bounds the wait), checks that a window can be created, prints "desktopholder: ready
// <explorer pid>" and then handles messages until it is ended. Exits 1 when no usable desktop came.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>

namespace {

DWORD FindExplorer() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  DWORD found = 0;
  for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry))
    if (lstrcmpiA(entry.szExeFile, "explorer.exe") == 0) found = entry.th32ProcessID;
  CloseHandle(snapshot);
  return found;
}

}  // namespace

int main() {
  if (!FindExplorer()) {
    // Started here rather than by GetDesktopWindow, whose wait for it is ten seconds.
    char command[] = "C:\\windows\\system32\\explorer.exe /desktop";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, "C:\\windows\\system32", &si, &pi)) {
      std::fprintf(stderr, "desktopholder: cannot start explorer (error %lu)\n", GetLastError());
      return 1;
    }
    // Idle once it handles messages: its desktop window exists by then.
    WaitForInputIdle(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  DWORD owner = 0;
  GetWindowThreadProcessId(GetDesktopWindow(), &owner);
  if (!owner) {
    std::fprintf(stderr, "desktopholder: the desktop window has no process behind it\n");
    return 1;
  }
  // What the tests need: a window of this process's display driver.
  HWND probe = CreateWindowExA(0, "STATIC", "desktopholder", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (!probe) {
    std::fprintf(stderr, "desktopholder: no window can be created (is there a display?)\n");
    return 1;
  }
  DestroyWindow(probe);
  std::printf("desktopholder: ready %lu\n", owner);
  std::fflush(stdout);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}
