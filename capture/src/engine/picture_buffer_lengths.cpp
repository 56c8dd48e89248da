#include "picture_buffer_lengths.h"

#include <algorithm>
#include <vector>

#include "decoder_boards.h"
#include "deinterlace_filter.h"
#include "stream_reader.h"

namespace vexohw {
namespace {

constexpr uint8_t kModelWithCaptureModes = 53;  // the only model whose capture mode changes
constexpr int kStandard576 = 2, kStandard480 = 0;
constexpr int kReducedMode = 0, kFullMode = 2;
constexpr int kAnyDecoder = 0;  // the decoder only ever shortens a picture (320 x 240: 238, 237)

struct Size {
  int width = 0;
  int height = 0;
};

size_t Yuy2Bytes(int width, int height) { return static_cast<size_t>(width) * static_cast<size_t>(height) * 2; }

// The capture sizes a channel of the model can be given.
std::vector<Size> CaptureSizes(uint8_t model) {
  std::vector<Size> sizes;
  const bool modes = model == kModelWithCaptureModes;
  for (int mode : {kReducedMode, kFullMode}) {
    if (mode == kFullMode && !modes) continue;
    for (int standard : {kStandard576, kStandard480}) {
      Size s;
      if (CaptureSizeFor(mode, model, standard, s.width, s.height)) sizes.push_back(s);
    }
  }
  return sizes;
}

// The raw picture: what the reader writes (L payloads) and what the filter reads (width x height
// x 2; the 12-bit format needs less).
size_t RawBytes(uint8_t model, const std::vector<Size> &sizes) {
  const PacketGeometry geometry = PacketGeometryFor(model);
  const size_t payload = static_cast<size_t>(geometry.packetSize - geometry.headerSize);
  // A height the packet table leaves open takes the previous packet's value: at most the largest
  // value of the model's other sizes, or the value a read starts with.
  int previous = kFirstLinePacketsPerPicture;
  for (const Size &s : sizes) previous = std::max(previous, PacketsPerPicture(s.width, s.height, model, kAnyDecoder, 0));
  size_t bytes = 0;
  for (const Size &s : sizes) {
    const auto lines = static_cast<size_t>(PacketsPerPicture(s.width, s.height, model, kAnyDecoder, previous));
    bytes = std::max({bytes, lines * payload, Yuy2Bytes(s.width, s.height)});
  }
  return std::min(bytes, static_cast<size_t>(kMaxVideoBytes));
}

// Every picture frame completion can make of a capture size: the field, the woven frame, each
// scaled to full size. Only pictures whose every stage fits the largest buffer count.
std::vector<Size> ConvertedSizes(const std::vector<Size> &sizes) {
  std::vector<Size> out;
  const size_t limit = kVideoBufferBytes;
  for (const Size &s : sizes)
    for (bool deinterlace : {false, true}) {
      const Size frame{s.width, deinterlace ? 2 * s.height : s.height};
      if (Yuy2Bytes(frame.width, frame.height) > limit) continue;
      out.push_back(frame);
      Size full;
      if (FullSizeTarget(frame.width, frame.height, full.width, full.height) &&
          Yuy2Bytes(full.width, full.height) <= limit)
        out.push_back(full);
    }
  return out;
}

}  // namespace

PictureBufferLengths PictureBufferLengthsFor(BufferRole role, uint8_t boardModel) {
  const std::vector<Size> sizes = CaptureSizes(boardModel);
  size_t converted = 0, quarter = 0;
  for (const Size &s : ConvertedSizes(sizes)) {
    converted = std::max(converted, Yuy2Bytes(s.width, s.height));
    quarter = std::max(quarter, Yuy2Bytes(s.width / 2, s.height / 2));
  }
  switch (role) {
    case BufferRole::kCapture: return {RawBytes(boardModel, sizes) + kPictureRecordBytes, converted};
    case BufferRole::kMainCopy: return {kPictureRecordBytes, converted};
    case BufferRole::kSubCopy: return {converted + kPictureRecordBytes, 0};
    case BufferRole::kQcifCopy: return {quarter + kPictureRecordBytes, 0};
  }
  return {};
}

}  // namespace vexohw
