// CMixer: the master volume of the first sound card's mixer, 0 to 100, over ALSA's simple mixer
// element "Master". Every call opens the mixer and closes it again; nothing is kept between calls.
// Without a sound card (or without a "Master" element with a playback volume) reading gives 0 and
// setting does nothing, and the reason is logged once per mixer object.
//
// Threads: user-interface thread (the volume slider and the skin builders).
#pragma once

#include <cstdint>
#include <string>

namespace station::ui {

// Mixer value -> 0..100 and back, over the control's range [min, max]. A range without width
// (max <= min) reads as 0 and writes min.
uint32_t VolumeFromMixer(long value, long min, long max);
long MixerFromVolume(uint32_t position, long min, long max);

class CMixer {
 public:
  // device: the ALSA control device ("default": the first card's mixer).
  explicit CMixer(std::string device = "default");

  uint32_t GetMasterVolume();
  void SetMasterVolume(uint32_t position);
  // True when the last call found the mixer, its element and its volume.
  bool LastCallFoundMixer() const { return found_; }

 private:
  std::string device_;
  bool found_ = false;
  bool loggedMissing_ = false;
};

}  // namespace station::ui
