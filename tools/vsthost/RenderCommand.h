// vsthost's render form: a MIDI file played through one instance of the plug-in into a WAV file,
// from the command line's options. Each option's value goes to the plug-in and the file system as
// the one argument it was given (no script lies between), and each error names the option and
// its value:
//
//   vsthost: --preset "Presets/FM Bel.tfx": cannot load (No such file or directory)
//
// A host block the plug-in refuses (it then renders silence) is an error too, in the plug-in's
// own words, and no file is written.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "tools/vsthost/HostScript.h"

namespace qvhost {

enum RenderExit {
  kRenderDone = 0,
  kRenderFailed = 1,          // a file, the plug-in, or a refused chunk or host block size
  kRenderWrongArguments = 2,  // an unknown option, a missing value, a value out of its range
};

extern const char kRenderUsage[];

// True when the arguments after the plug-in's path are options (the render form), not a script.
bool IsRenderForm(const std::vector<std::string>& arguments);

// Runs the render form: `arguments` are those after the plug-in's path, `loader` loads the
// plug-in named `plugin`. Messages go to `errors`; returns a RenderExit.
int RunRenderCommand(const std::string& plugin, const std::vector<std::string>& arguments,
                     const EntryLoader& loader, std::ostream& errors);

}  // namespace qvhost
