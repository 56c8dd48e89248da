#include "station/alarm/wave_file.h"

#include <algorithm>

namespace station {

namespace {

constexpr uint16_t kWaveFormatPcm = 1;

uint16_t U16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t *p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }
bool IsId(const uint8_t *p, const char *id) { return std::equal(p, p + 4, reinterpret_cast<const uint8_t *>(id)); }

}  // namespace

bool ParseWaveFile(const uint8_t *data, size_t size, WaveSound &sound, std::string &why) {
  if (size < 12 || !IsId(data, "RIFF") || !IsId(data + 8, "WAVE")) {
    why = "not a RIFF WAVE file";
    return false;
  }
  bool haveFormat = false;
  const uint8_t *samples = nullptr;
  size_t sampleBytes = 0;
  for (size_t at = 12; size - at >= 8;) {
    const uint8_t *chunk = data + at;
    const uint32_t length = U32(chunk + 4);
    const size_t available = std::min<size_t>(length, size - at - 8);
    if (IsId(chunk, "fmt ")) {
      if (length < 16 || available < 16) {
        why = "format chunk too short";
        return false;
      }
      const uint8_t *f = chunk + 8;
      if (U16(f) != kWaveFormatPcm) {
        why = "not PCM (format " + std::to_string(U16(f)) + ")";
        return false;
      }
      sound.format.channels = U16(f + 2);
      sound.format.samplesPerSecond = U32(f + 4);
      sound.format.bitsPerSample = U16(f + 14);
      haveFormat = true;
    } else if (IsId(chunk, "data") && !samples) {
      samples = chunk + 8;
      sampleBytes = available;
    }
    // Chunks are padded to an even length; a chunk that runs past the end ends the walk.
    const uint64_t next = static_cast<uint64_t>(at) + 8 + length + (length & 1);
    if (next > size) break;
    at = static_cast<size_t>(next);
  }
  if (!haveFormat || !samples) {
    why = haveFormat ? "no data chunk" : "no format chunk";
    return false;
  }
  const plat::WaveFormat &f = sound.format;
  if (f.channels < 1 || f.channels > 2 || (f.bitsPerSample != 8 && f.bitsPerSample != 16) ||
      f.samplesPerSecond < 1000 || f.samplesPerSecond > 192000) {
    why = "unsupported format: " + std::to_string(f.channels) + " channels, " + std::to_string(f.bitsPerSample) +
          " bits, " + std::to_string(f.samplesPerSecond) + " Hz";
    return false;
  }
  sampleBytes -= sampleBytes % f.BlockAlign();
  if (sampleBytes == 0) {
    why = "no samples";
    return false;
  }
  sound.samples.assign(samples, samples + sampleBytes);
  return true;
}

}  // namespace station
