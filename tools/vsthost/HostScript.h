// The test host's script: one command a line, '#' starts a comment. Numbers may be decimal or
// 0x-hexadecimal; TEXT runs to the end of the line. A word in double quotes keeps its blanks and
// '#' (two quotes inside it stand for one): load-chunk "Presets/FM Bell.tfx".
//
//   host-version N         answer to the version query (0: a host without VST)   [before load]
//   host-product TEXT      host product string; host-vendor-version N             [before load]
//   host-block N           answer to the block-size query (0: no answer)
//   load                   create the instance through the plug-in's entry
//   open | close | resume | suspend
//   rate R                 effSetSampleRate (also the rate of written files)
//   block N                effSetBlockSize and the host's answer
//   time POS TEMPO | time none    time information of the next process calls
//   advance on|off         process calls move the time position on (default on)
//   event DELTA STATUS DATA1 DATA2 [DATA3]   queue a MIDI event; send: effProcessEvents
//   render FRAMES [add]    processReplacing (or process, which adds) for FRAMES frames
//   param INDEX VALUE      setParameter;  program N: effSetProgram
//   program-name TEXT      effSetProgramName
//   save-chunk FILE | load-chunk FILE   effGetChunk to a file / a file to effSetChunk
//   play FILE.mid [BLOCK [TAIL]]        a standard MIDI file in host blocks, TAIL seconds after
//   write FILE.wav         everything rendered so far as 32-bit float stereo
//   print info | param INDEX | program | programs | chunk-size | peak
//   editor open            the plug-in's editor in a window sized from its rectangle; prints
//                          "editor at X Y", its top left corner on the screen
//   editor idle MS [until INDEX]   the window's messages and effEditIdle on a timer for MS
//                          milliseconds, or until parameter INDEX changes
//   editor key CHAR [VIRTUAL [MODIFIER]]   effEditKeyDown (CHAR a character or a number);
//                          prints whether the editor used the key
//   editor knob-mode N     effSetEditKnobMode
//   editor screenshot FILE.bmp     what the editor's window shows
//   editor close
#pragma once
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/vst2/AEffect.h"
#include "tools/vsthost/EditorWindow.h"
#include "tools/vsthost/VstHost.h"

namespace qvhost {

// Finds the plug-in's entry; false with a message when it cannot.
using EntryLoader = std::function<bool(vst2::PluginEntryProc& entry, std::string& error)>;

class CHostScript {
 public:
  CHostScript(CVstHost& host, EntryLoader loader, std::ostream& out)
      : host_(host), loader_(std::move(loader)), out_(out) {}
  ~CHostScript();

  // Runs every line; stops at the first failing one. False with "line N: message".
  bool Run(const std::string& script, std::string& error);
  // One line; false with a message.
  bool RunLine(const std::string& line, std::string& error);
  int32_t Rate() const { return rate_; }

 private:
  bool RunEditorCommand(const std::vector<std::string>& words, std::string& error);

  CVstHost& host_;
  std::unique_ptr<CEditorWindow> editor_;
  EntryLoader loader_;
  std::ostream& out_;
  int32_t rate_ = 44100;
};

}  // namespace qvhost
