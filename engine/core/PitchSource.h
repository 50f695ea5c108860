// The layer oscillator as its frequency envelope sees it. The envelope lives below the
// oscillators, so it asks through this interface, once per block, for the oscillator's phase
// increment of the current note (16.16 units per sample, before envelope, glide, vibrato and bend).
#pragma once

namespace qv {

class CPitchSource {
 public:
  virtual double UpdatePitch() = 0;

 protected:
  ~CPitchSource() = default;
};

}  // namespace qv
