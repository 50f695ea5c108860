// rtashost.exe: runs a host script against an RTAS module.
//   rtashost <script> <log>
// DAE.dll lies beside the program; the script's relative file names are taken from the
// script's folder. The exit code is the number of commands that failed (at most 100).
#include <windows.h>

#include <fstream>
#include <iostream>
#include <string>

#include "rtashost/HostScript.h"

namespace {

std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return n == 0 || n >= MAX_PATH ? std::string() : FolderOf(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: rtashost <script> <log>\n";
    return 100;
  }
  std::ifstream script(argv[1]);
  std::ofstream log(argv[2]);
  if (!script || !log) {
    std::cerr << "rtashost: cannot open " << (script ? argv[2] : argv[1]) << "\n";
    return 100;
  }
  using SetAnswer = void (*)(uint32_t, int32_t, int32_t);
  HMODULE dae = LoadLibraryA((ProgramFolder() + "\\DAE.dll").c_str());
  auto setAnswer = dae ? reinterpret_cast<SetAnswer>(reinterpret_cast<void*>(GetProcAddress(dae, "DaeSetGestaltAnswer")))
                       : nullptr;
  qvhost::ScriptOptions options;
  options.load = &qvhost::LoadModuleFile;
  if (setAnswer) options.setGestalt = setAnswer;
  options.folder = FolderOf(argv[1]);
  int failures;
  {
    qvhost::CRtasHost host;
    failures = qvhost::RunHostScript(host, script, log, options);
  }
  log << "failures " << failures << "\n";
  return failures > 99 ? 99 : failures;
}
