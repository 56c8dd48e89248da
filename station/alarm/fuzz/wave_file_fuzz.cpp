// Feeds arbitrary bytes to the WAV reader of the alarm sound files; what it keeps must be whole
// sample frames taken from inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "station/alarm/wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  station::WaveSound sound;
  std::string why;
  if (station::ParseWaveFile(data, size, sound, why) &&
      (sound.samples.empty() || sound.samples.size() > size || sound.samples.size() % sound.format.BlockAlign() != 0))
    std::abort();
  return 0;
}
