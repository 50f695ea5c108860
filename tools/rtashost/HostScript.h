// The test host's script: one command a line, '#' starts a comment. Processes are named by the
// number the host gave them (1, 2, ... in set-up order). Each command writes one line to the
// log, followed by a line for every notification the module sent during it.
//
//   vqta <value> [<error>]           the DAE's answer to "vqta" (before load)
//   rate <hz> | connections <n> | tempo <bpm> | midi-result <code>
//   load <module path>               WinPlugInOpen, NewPlugIn; logs the identities
//   setup <index>                    a new process
//   prime <p> [<arg>]
//   midi <p> <node> <stamp> <status> <data1> <data2>
//   render <p> <count> [<count> ...] variable-mode calls
//   render-fixed <p> <length> [<buffers>]
//       a render whose length the module refuses (it renders silence) fails, with a line
//       "  refused: " and the module's words
//   input <p> <channel> | input <p> off     the extra input (a 440 Hz tone on every channel)
//   idle <p>
//   set <p> <control> <value> | get <p> <control>
//   text <p> <control> <value>       the control's text for a value
//   value <p> <control> <text...>    the control's value for a text
//   key <p> <char> <modifiers>       a key-down event (modifiers in hex, e.g. 0x0800)
//   window <p> open|close            a window of the host's making when it has one
//   hover <p> <v> <h>                the mouse rests at a window point (no click)
//   mouse <p> <v> <h> [<modifiers>]  a mouse-down at a window point (modifiers in hex)
//   ticks <n>                        the tick count stands at n
//   pixel <p> <v> <h>                the colour the window shows at a point (RRGGBB)
//   chunk-save <p> <file> | chunk-load <p> <kind> <file> | chunk-compare <p> <file>
//   wav <p> <file>                   everything rendered for the process so far
//   release-engine <p> | destroy <p> | release-type | close
//
// Relative file names are taken from the script's folder given in the options.
#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "rtashost/RtasHost.h"

namespace qvhost {

struct ScriptOptions {
  // Finds a module's entry points (a file's exports, or a module linked into a test).
  std::function<bool(const std::string& path, ModuleEntries* out, std::string* error)> load;
  // Sets the DAE's answer for a selector.
  std::function<void(uint32_t selector, int32_t value, int32_t error)> setGestalt;
  std::string folder;  // where relative file names lie ("" = as given)
  // The window commands (rtashost.exe: a real window and DigiExt's test controls). Without
  // makeWindow the host's own token stands for the window; without the others those commands fail.
  std::function<void*()> makeWindow;
  std::function<void(void* window)> destroyWindow;
  std::function<void(int16_t v, int16_t h)> setMouse;
  std::function<void(uint32_t ticks)> setTicks;
  std::function<bool(void* window, int16_t v, int16_t h, uint32_t* rgb)> readPixel;
  // Called by load with the module's path: the module's resource file lies beside it.
  std::function<void(const std::string& modulePath)> openResources;
};

// Runs the script; the number of commands that failed (0 when all ran).
int RunHostScript(CRtasHost& host, std::istream& script, std::ostream& log, const ScriptOptions& options);

}  // namespace qvhost
