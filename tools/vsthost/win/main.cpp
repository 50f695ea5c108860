// vsthost: a small VST 2 host for tests and for rendering a MIDI phrase through a plug-in.
//
//   vsthost PLUGIN.dll SCRIPT.txt
//       runs the script (tools/vsthost/HostScript.h lists the commands)
//   vsthost PLUGIN.dll --midi PHRASE.mid --out FILE.wav [--preset FILE.tfx] [--program N]
//           [--rate HZ] [--block FRAMES] [--tail SECONDS]
//       renders the phrase (after the preset or program) and writes 32-bit float stereo
//
// Exit codes: 0 done, 1 a script or file failed, 2 wrong arguments.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/vsthost/HostScript.h"
#include "tools/vsthost/PluginLoader.h"
#include "tools/vsthost/VstHost.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: vsthost PLUGIN.dll SCRIPT\n"
               "       vsthost PLUGIN.dll --midi PHRASE.mid --out FILE.wav [--preset FILE.tfx]\n"
               "               [--program N] [--rate HZ] [--block FRAMES] [--tail SECONDS]\n");
  return 2;
}

bool ReadText(const std::string& path, std::string& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[4096];
  size_t n;
  out.clear();
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  std::fclose(f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string plugin = argv[1];
  std::string script;
  if (std::strncmp(argv[2], "--", 2) != 0) {
    if (argc != 3) return Usage();
    if (!ReadText(argv[2], script)) {
      std::fprintf(stderr, "vsthost: cannot read %s\n", argv[2]);
      return 1;
    }
  } else {
    std::string midi, out, preset, program, rate = "44100", block = "512", tail = "1";
    for (int i = 2; i < argc; i += 2) {
      if (i + 1 >= argc) return Usage();
      const std::string option = argv[i], value = argv[i + 1];
      if (option == "--midi") midi = value;
      else if (option == "--out") out = value;
      else if (option == "--preset") preset = value;
      else if (option == "--program") program = value;
      else if (option == "--rate") rate = value;
      else if (option == "--block") block = value;
      else if (option == "--tail") tail = value;
      else return Usage();
    }
    if (midi.empty() || out.empty()) return Usage();
    std::ostringstream s;
    s << "host-block " << block << "\nload\nopen\nrate " << rate << "\nblock " << block << "\n";
    if (!program.empty()) s << "program " << program << "\n";
    if (!preset.empty()) s << "load-chunk " << preset << "\n";
    s << "resume\nplay " << midi << " " << block << " " << tail << "\nsuspend\nwrite " << out << "\n";
    script = s.str();
  }

  qvhost::PluginLibrary library;
  int status = 0;
  {
    qvhost::CVstHost host;
    qvhost::CHostScript runner(
        host,
        [&](vst2::PluginEntryProc& entry, std::string& error) {
          if (!library.entry && !qvhost::LoadPluginLibrary(plugin, library, error)) return false;
          entry = library.entry;
          return true;
        },
        std::cout);
    std::string error;
    if (!runner.Run(script, error)) {
      std::fprintf(stderr, "vsthost: %s\n", error.c_str());
      status = 1;
    }
  }  // the instance closes before its library unloads
  std::cout.flush();
  qvhost::UnloadPluginLibrary(library);
  return status;
}
