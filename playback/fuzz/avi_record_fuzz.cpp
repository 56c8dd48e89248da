// libFuzzer target of the AVI record reader: the station's record files come from outside
// (copied, damaged, cut short). The input is a whole file, read as the file players read it:
// each video sample's header, then its payload by the recognised header's length, and the audio
// in blocks; the duration is computed from the headers too.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "avi_file.h"
#include "frame_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vexoplay::CAviFile file;
  if (!file.Open(avi::MemorySource(data, size))) return 0;
  std::vector<uint8_t> payload;
  for (uint32_t i = 0; i < file.VideoLength() && i < 4096; ++i) {
    std::array<uint8_t, vexoplay::kFrameHeaderBytes> bytes{};
    file.SetVideoPosition(i);
    file.ReadHeader(bytes);
    vexoplay::FrameHeader header;
    if (!vexoplay::ParseFrameHeader(bytes, header)) continue;
    payload.assign(std::min<size_t>(header.PayloadBytes(), 1 << 20), 0);
    file.SetVideoPosition(i);
    if (file.ReadVideoPayload(payload, header.magic) > payload.size()) __builtin_trap();
  }
  file.MarkEnd();
  file.PastEnd();
  std::array<uint8_t, 2000> block{};
  for (uint32_t p = 0; p < 4096; ++p) {
    file.SetAudioPosition(p);
    if (file.ReadAudioBlock(block) < block.size()) break;
  }
  return 0;
}
