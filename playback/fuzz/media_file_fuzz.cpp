// libFuzzer target of the raw frame-stream reader: the client's ".mp4" record files come from
// outside (copied, damaged, cut short). The input is a whole file, read frame by frame as the
// index pass does: a recognised frame is taken whole, anything else is skipped a byte at a time;
// audio payloads of codec 49 go through the ADPCM decoder.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "adpcm_decoder.h"
#include "media_file.h"

namespace {

// One memory-backed file for the whole run, rewritten for each input.
int InputFile() {
  static const int fd = memfd_create("media_file_fuzz", 0);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const int fd = InputFile();
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  if (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  vexoplay::CMediaFile file;
  if (!file.Open("/proc/self/fd/" + std::to_string(fd))) return 0;
  vexoplay::CAdpcmDecoder audio;
  std::array<int16_t, 5120> samples{};  // the players' 10240-byte audio buffer
  std::vector<uint8_t> payload;
  constexpr size_t kMaxPayload = 65536;
  for (int64_t position = 0; position < static_cast<int64_t>(file.Size());) {
    file.Seek(position, vexoplay::kSeekSet);
    vexoplay::FrameHeader header;
    const auto result = file.ReadFrame(header, payload, kMaxPayload);
    if (result == vexoplay::CMediaFile::FrameRead::kFrame) {
      if (payload.size() != header.PayloadBytes()) __builtin_trap();
      if (header.frameType == vexoplay::kFrameTypeAudio && header.aux == vexoplay::kAudioCodecAdpcm) {
        uint32_t count = 0;
        audio.Decode(payload, samples, count);
        if (count > samples.size()) __builtin_trap();
      }
      position += static_cast<int64_t>(header.length);
    } else {
      if (file.Seek(0, vexoplay::kSeekCurrent) != position) __builtin_trap();  // refusals keep the position
      ++position;
    }
  }
  file.RefreshSize();
  return 0;
}
