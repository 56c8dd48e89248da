// The alarm sound files: PCM WAV files read from their bytes. Any thread; no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio_out.h"

namespace station {

// The samples of a PCM WAV file (RIFF "WAVE": format 1, one or two channels, 8 or 16 bits).
struct WaveSound {
  plat::WaveFormat format;
  std::vector<uint8_t> samples;  // whole sample frames
};

// Parses the bytes of a WAV file. False, with the reason in why, for anything that is not a PCM
// WAV file the alarm outputs play. A data chunk announced longer than the file keeps the samples
// that are there; every chunk length is checked against the bytes before it is used.
bool ParseWaveFile(const uint8_t *data, size_t size, WaveSound &sound, std::string &why);

}  // namespace station
