// The alarm's sounds on the sound card: the buzzer as a generated tone and the channel's sound
// file (a PCM WAV file), each through an ALSA output of its own, so that both can sound at once.
// A new sound replaces one still playing on the same output.
//
// Threads: Beep and PlaySoundFile may be called from any thread (the alarm worker's thread in the
// station); the platform output plays on its own writer thread. Ownership: the samples being
// played belong to the player until the next sound or the destructor, which stops what plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio_out.h"
#include "platform/sync.h"
#include "station/alarm/alarm_worker.h"
#include "station/alarm/wave_file.h"

namespace station {

// The buzzer's tone: a square wave of frequencyHz for durationMs, 16-bit mono at 8000 Hz,
// starting and ending at zero.
WaveSound BuzzerTone(int frequencyHz, int durationMs);

// One output that plays one sound at a time.
class SoundPlayer {
 public:
  // device: the ALSA playback device; what: the player's name in the debug output.
  SoundPlayer(std::string device, std::string what);
  ~SoundPlayer();
  SoundPlayer(const SoundPlayer &) = delete;
  SoundPlayer &operator=(const SoundPlayer &) = delete;

  // Stops what plays and starts sound; returns at once. False when there is no sound device
  // (said once in the debug output) or the device refuses the format.
  bool Play(WaveSound sound);
  // Waits until the sound started last has gone to the device (tests). False when nothing plays
  // or it was not done within timeoutMs on the process clock.
  bool WaitUntilPlayed(uint32_t timeoutMs);

 private:
  void StopLocked();

  std::string device_;
  std::string what_;
  std::mutex mutex_;
  std::unique_ptr<plat::AudioOut> out_;  // made on the first sound
  bool noDeviceLogged_ = false;
  plat::Event done_;
  WaveSound playing_;
  std::unique_ptr<plat::WaveBlock> block_;  // the block of playing_, while the output has it
};

// The station's AlarmSignals: the buzzer and the sound-file player on the sound card.
class AlarmSounds final : public AlarmSignals {
 public:
  // device: the ALSA playback device ("default": the system's choice).
  explicit AlarmSounds(const std::string &device = "default");

  bool Beep(int frequencyHz, int durationMs) override;
  // The file is read whole; a file that cannot be read or is no PCM WAV file plays nothing and
  // fails with a debug line.
  bool PlaySoundFile(const std::string &path) override;

  SoundPlayer &Buzzer() { return buzzer_; }
  SoundPlayer &SoundFiles() { return sound_; }

 private:
  SoundPlayer buzzer_;
  SoundPlayer sound_;
};

}  // namespace station
