// Which decoder arrangement a board model carries: the few model sets that decide where the
// decoder chips answer, which register layout the picture and audio settings use, and how big
// the device's USB stream packets are. Pure functions of the board model byte and decoder kind.
#pragma once

#include <cstdint>
#include <optional>

namespace vexohw {

// Decoder kinds (the chip identifiers the detection reads).
inline constexpr int kDecoderKind84 = 84;    // paired decoder, identifier 0x54
inline constexpr int kDecoderKind116 = 116;  // paired decoder, identifier 0x74
inline constexpr int kDecoderKind117 = 117;  // identifier 0x75, paired or paged position
inline constexpr int kDecoderKind119 = 119;  // paged decoder, identifier 0x77
inline constexpr int kDecoderKind120 = 120;  // paged decoder, identifier 0x78
inline constexpr int kDecoderKind131 = 131;  // paged decoder with pages 0 to 5, identifier 0x83
inline constexpr int kDecoderKindNone = 255; // a decoder read failed

// Board models whose kind-117 decoder sits in the paired position (at 0x2C/0x3C) and is set like
// kinds 84 and 116; on other models a kind-117 decoder is the paged one at 0x30.
constexpr bool PairedKind117Model(uint8_t model) {
  switch (model) {
    case 10: case 14: case 15: case 20: case 22: case 23: case 24: case 26: case 28: case 29:
    case 41: case 42: case 44: case 45: case 46:
      return true;
    default:
      return false;
  }
}

// The picture and audio registers of the paired decoders serve this device.
constexpr bool UsesPairedSettings(uint8_t model, int kind) {
  return kind == kDecoderKind84 || kind == kDecoderKind116 || (kind == kDecoderKind117 && PairedKind117Model(model));
}

// The picture registers of the paged decoder serve this device.
constexpr bool UsesPagedSettings(uint8_t model, int kind) {
  return kind == kDecoderKind119 || kind == kDecoderKind120 || (kind == kDecoderKind117 && !PairedKind117Model(model));
}

// Boards with two paired decoders: channels 0 to 3 on 0x2C, 4 to 7 on 0x3C.
constexpr bool TwoPairedChipModel(uint8_t model) { return model == 10 || model == 26 || model == 28 || model == 29; }
// Boards whose one paired decoder serves channels 4 to 7 on pages 8 to 11.
constexpr bool WidePairedChipModel(uint8_t model) { return model == 44 || model == 45 || model == 46; }
// Boards with one paired decoder for four channels.
constexpr bool FourChannelPairedModel(uint8_t model) {
  switch (model) {
    case 5: case 11: case 14: case 15: case 17: case 20: case 22: case 23: case 24: case 41: case 42:
      return true;
    default:
      return false;
  }
}
// Boards with the kind-131 decoder.
constexpr bool Kind131Model(uint8_t model) { return model == 27 || (model >= 50 && model <= 54); }

// Where the picture registers of a paired-decoder channel are: chip and page.
struct PairedTarget {
  uint8_t chip;
  uint8_t page;
};
std::optional<PairedTarget> PairedChannelTarget(uint8_t model, int channel);
// The paired decoder chip whose audio volume register serves a channel; none on other boards.
std::optional<uint8_t> PairedAudioChip(uint8_t model, int channel);

// USB stream packet geometry by board model.
struct PacketGeometry {
  int packetSize;
  int headerSize;
};
PacketGeometry PacketGeometryFor(uint8_t model);

}  // namespace vexohw
