// vsthost: a small VST 2 host for tests and for rendering a MIDI phrase through a plug-in.
//
//   vsthost PLUGIN.dll SCRIPT.txt
//       runs the script (tools/vsthost/HostScript.h lists the commands)
//   vsthost PLUGIN.dll --midi PHRASE.mid --out FILE.wav [--preset FILE.tfx] [--program N]
//           [--rate HZ] [--block FRAMES] [--tail SECONDS]
//       renders the phrase (after the preset or program) and writes 32-bit float stereo
//       (tools/vsthost/RenderCommand.h)
//
// Exit codes: 0 done; 1 a script, a file or the plug-in failed, or the plug-in refused the host
// block size (and rendered silence); 2 wrong arguments.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tools/vsthost/FileAccess.h"
#include "tools/vsthost/HostScript.h"
#include "tools/vsthost/PluginLoader.h"
#include "tools/vsthost/RenderCommand.h"
#include "tools/vsthost/VstHost.h"

namespace {

// The arguments as UTF-8, from the wide command line: the narrow one holds only the code page's
// characters.
std::vector<std::string> Arguments() {
  std::vector<std::string> out;
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!wide) return out;
  for (int i = 0; i < n; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? size_t(size) : 1, '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &text[0], size, nullptr, nullptr);
    text.resize(text.size() - 1);
    out.push_back(text);
  }
  LocalFree(wide);
  return out;
}

}  // namespace

int main() {
  const std::vector<std::string> args = Arguments();
  if (args.size() < 3) {
    std::fputs(qvhost::kRenderUsage, stderr);
    return qvhost::kRenderWrongArguments;
  }
  const std::string plugin = args[1];
  const std::vector<std::string> rest(args.begin() + 2, args.end());
  const bool render = qvhost::IsRenderForm(rest);
  std::string script;
  if (!render) {
    if (rest.size() != 1) {
      std::fputs(qvhost::kRenderUsage, stderr);
      return qvhost::kRenderWrongArguments;
    }
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!qvhost::ReadWholeFile(rest[0], bytes, reason)) {
      std::fprintf(stderr, "vsthost: \"%s\": cannot read (%s)\n", rest[0].c_str(), reason.c_str());
      return qvhost::kRenderFailed;
    }
    script.assign(bytes.begin(), bytes.end());
  }

  qvhost::PluginLibrary library;
  const qvhost::EntryLoader loader = [&](vst2::PluginEntryProc& entry, std::string& error) {
    if (!library.entry && !qvhost::LoadPluginLibrary(plugin, library, error)) return false;
    entry = library.entry;
    return true;
  };
  int status = qvhost::kRenderDone;
  if (render) {
    status = qvhost::RunRenderCommand(plugin, rest, loader, std::cerr);
  } else {
    qvhost::CVstHost host;
    qvhost::CHostScript runner(host, loader, std::cout);
    std::string error;
    if (!runner.Run(script, error)) {
      std::fprintf(stderr, "vsthost: %s\n", error.c_str());
      status = qvhost::kRenderFailed;
    }
  }  // the instance closes before its library unloads
  std::cout.flush();
  std::cerr.flush();
  qvhost::UnloadPluginLibrary(library);
  return status;
}
