// The player of one sound channel: a WAV file (linear PCM) played through the process's wave-out
// output (platform/audio_out.h), with the open, play, stop, close and playing-or-stopped mode the
// sound channels need. Other file formats are refused with a log line. One player serves one
// channel; user-interface thread only (the output's done flag is read, never waited for).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_out.h"

namespace autorun {

// The samples of a RIFF WAVE file; false for anything else or a damaged file (every chunk length
// is checked against the file).
struct WaveData {
  plat::WaveFormat format;
  std::vector<uint8_t> samples;
};
bool ParseWave(const std::vector<uint8_t> &file, WaveData &wave);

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

 private:
  void ReleaseOutput();

  bool open_ = false;
  WaveData wave_;
  std::unique_ptr<plat::AudioOut> output_;
  plat::WaveBlock block_;
  bool written_ = false;
};

}  // namespace autorun
