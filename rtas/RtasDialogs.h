// The shared modal dialogs as the RTAS process opens them, behind one seam: the product's
// dialogs run through the default object, a test installs its own to see what was asked.
// Host main thread only; each call returns when its dialog closes.
#pragma once
#include <cstdint>

namespace qv {

class CSynthEngine;
class ChunkDataParser;

class CRtasDialogs {
 public:
  virtual ~CRtasDialogs();
  virtual void PresetInfo(CSynthEngine* engine);
  virtual void Tuning(CSynthEngine* engine, ChunkDataParser* tuningParser);
  virtual void EasyParameters(CSynthEngine* engine);
  // controlIndex: the control (parameter index + 1) the dialog starts on; 0 for none.
  virtual void MidiLinks(CSynthEngine* engine, ChunkDataParser* midiLinksParser, int32_t controlIndex);
};

// The dialogs in use; null restores the default.
void SetRtasDialogs(CRtasDialogs* dialogs);
CRtasDialogs* GetRtasDialogs();

}  // namespace qv
