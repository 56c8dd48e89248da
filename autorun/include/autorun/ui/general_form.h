// The hidden form of shared resources that lives for the whole run: the three sound channels of
// the PlaySound and StopSound actions with the 1000 ms timer that restarts looping sounds, and
// the program's default dialog font. Made at start-up before any project data is read, freed at
// exit; one at a time (GeneralForm() finds it). User-interface thread only.
#pragma once

#include <array>
#include <string>

#include "autorun/sound_player.h"
#include "autorun/ui/message_timer.h"

namespace autorun {

inline constexpr int kSoundChannels = 3;

class GeneralFormData {
 public:
  GeneralFormData();   // becomes GeneralForm(); sets the default dialog font
  ~GeneralFormData();  // stops every channel
  GeneralFormData(const GeneralFormData &) = delete;
  GeneralFormData &operator=(const GeneralFormData &) = delete;

  // Closes what the channel played; a file that is missing or does not play leaves it silent.
  void PlaySoundChannel(int channel, const std::string &file, bool loop);
  // Ends the channel's loop and stops and closes its player; Playing keeps its value.
  void StopSoundChannel(int channel);
  void StopAllSounds();

  bool Playing(int channel) const { return channel >= 0 && channel < kSoundChannels && playing_[channel]; }
  bool Loop(int channel) const { return channel >= 0 && channel < kSoundChannels && loop_[channel]; }
  SoundPlayer &Player(int channel) { return players_[channel]; }

 private:
  void RestartLoops();  // timer1

  std::array<SoundPlayer, kSoundChannels> players_;
  std::array<bool, kSoundChannels> playing_{}, loop_{};
  MessageTimer timer1_;
};

// The form alive now; null before start-up and after exit.
GeneralFormData *GeneralForm();

// The unit-level forms: act on GeneralForm(), nothing when there is none.
void PlaySoundChannel(int channel, const std::string &file, bool loop);
void StopSoundChannel(int channel);
void StopAllSounds();

}  // namespace autorun
