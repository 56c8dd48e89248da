// The player of one sound channel: a WAV file (linear PCM, read by the station's WAV reader) played
// through the process's wave-out output (platform/audio_out.h), with the open, play, stop, close and playing-or-stopped mode the
// sound channels need. Any other file (music in Ogg, MP3, ...) plays through the media players'
// playback engine, which sends its sound to the same output. One player serves one
// channel; user-interface thread only (the output's done flag is read, never waited for).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "autorun/media_controls.h"
#include "platform/audio_out.h"
#include "station/alarm/wave_file.h"

namespace autorun {

class SoundPlayer {
 public:
  SoundPlayer() = default;
  ~SoundPlayer() { Close(); }
  SoundPlayer(const SoundPlayer &) = delete;
  SoundPlayer &operator=(const SoundPlayer &) = delete;

  // Reads and checks the file; false (logged) when it is missing or no WAV file.
  bool Open(const std::string &path);
  // Plays the opened file from its beginning; false when nothing is open or the output refused.
  bool Play();
  // Playing until the output has played every sample.
  bool Playing();
  void Stop();
  void Close();
  bool IsOpen() const { return open_; }
  // The media engine playing a file that is no WAV file; null otherwise.
  MediaBackend *Media() const { return media_.get(); }

 private:
  void ReleaseOutput();

  bool open_ = false;
  station::WaveSound wave_;
  std::unique_ptr<plat::AudioOut> output_;
  std::unique_ptr<MediaBackend> media_;  // set when the file is no WAV file
  plat::WaveBlock block_;
  bool written_ = false;
};

}  // namespace autorun
