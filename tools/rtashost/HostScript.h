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
//   input <p> <channel> | input <p> off     the extra input (a 440 Hz tone on every channel)
//   idle <p>
//   set <p> <control> <value> | get <p> <control>
//   text <p> <control> <value>       the control's text for a value
//   value <p> <control> <text...>    the control's value for a text
//   key <p> <char> <modifiers>       a key-down event (modifiers in hex, e.g. 0x0800)
//   window <p> open|close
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
};

// Runs the script; the number of commands that failed (0 when all ran).
int RunHostScript(CRtasHost& host, std::istream& script, std::ostream& log, const ScriptOptions& options);

}  // namespace qvhost
