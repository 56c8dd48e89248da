/*
 * Answers three board-model questions: which chip and page hold a paired-decoder channel's picture
 * registers, which paired chip holds a channel's audio volume, and the USB stream packet geometry.
 * Each is a pure lookup over the model sets in decoder_boards.h. A channel outside 0 to
 * kMaxDeviceChannels-1, or a model in none of the paired sets, gives no target.
 */
#include "decoder_boards.h"

#include "video_hardware_driver.h"

namespace vexohw {

// Examples: model 26, channel 5 gives the second chip, page 1; model 45, channel 5 gives the first
// chip, page 9. The three model sets do not overlap, so the order of the checks never changes a
// result.
std::optional<PairedTarget> PairedChannelTarget(uint8_t model, int channel) {
  if (channel < 0 || channel >= kMaxDeviceChannels) return std::nullopt;
  const auto page = static_cast<uint8_t>(channel);
  if (FourChannelPairedModel(model)) return PairedTarget{kPairedDecoderChip, page};
  if (TwoPairedChipModel(model))
    return channel < 4 ? PairedTarget{kPairedDecoderChip, page}
                       : PairedTarget{kSecondPairedDecoderChip, static_cast<uint8_t>(channel - 4)};
  // Page 4 holds the audio path, so channels 4 to 7 move up to pages 8 to 11.
  if (WidePairedChipModel(model))
    return PairedTarget{kPairedDecoderChip, static_cast<uint8_t>(channel < 4 ? channel : channel + 4)};
  return std::nullopt;
}

// Four-channel and wide boards keep all volume registers on the first paired chip; two-chip boards
// split them at channel 4.
std::optional<uint8_t> PairedAudioChip(uint8_t model, int channel) {
  if (channel < 0 || channel >= kMaxDeviceChannels) return std::nullopt;
  if (FourChannelPairedModel(model) || WidePairedChipModel(model)) return kPairedDecoderChip;
  if (TwoPairedChipModel(model)) return channel < 4 ? kPairedDecoderChip : kSecondPairedDecoderChip;
  return std::nullopt;
}

PacketGeometry PacketGeometryFor(uint8_t model) {
  switch (model) {
    case 2: case 14: case 15: case 20: case 22: case 23: case 24: case 28: case 29: case 42: case 45: case 46:
      return {536, 8};
    case 3: case 4: case 5: case 10: case 11: case 17: case 26: case 44: case 53: case 54:
      return {488, 8};
    case 27: case 50: case 52:
      return {328, 8};
    case 41:
      return {360, 8};
    case 51:
      return {648, 8};
    // Every model not listed, such as 16 or 0xFF, gets 485-byte packets with 5-byte headers.
    default:
      return {485, 5};
  }
}

}  // namespace vexohw
