// The register data of the decoder programmes, kept in one place: the channel, output and audio
// blocks of the paired decoders, the front-end and page-0x12 tables of the paged decoder and the
// page images of the kind-131 decoder, each for the 480-line and the 576-line standard.
//
// The chips take these values as they are; the code in decoder_programmes.cpp decides the order,
// the pages and the chips they go to.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vexohw {

struct RegisterValue {
  uint8_t reg;
  uint8_t value;
};

// A write followed by a pause (0: none).
struct TimedWrite {
  uint8_t reg;
  uint8_t value;
  uint8_t pauseAfterMs;
};

using RegisterRun = std::span<const RegisterValue>;

// Index of the standard in the tables below.
enum class LineStandard { k480 = 0, k576 = 1 };
inline constexpr int kLineStandards = 2;
inline constexpr int kPicturesStandard576 = 2;  // the per-channel video standard value of 576 lines
inline LineStandard LineStandardOf(int videoStandard) {
  return videoStandard == kPicturesStandard576 ? LineStandard::k576 : LineStandard::k480;
}

// ---- Paired decoders (kinds 84, 116, 117 at 0x2C and 0x3C) ------------------------------------

enum class PairedProgrammeId { kP5, kP14, kP14Kind117, kP42, kP10Kind116, kP10Kind117, kP44, kP46 };

struct PairedProgramme {
  const char *name;
  int channels;     // 4 or 8
  bool secondChip;  // 8 channels over 0x2C (0 to 3) and 0x3C (4 to 7); else all on 0x2C
  RegisterRun familyBlock;  // the decoder family's part of the channel block (may be empty)
  // Output and clock set-up, for 0x2C and for 0x3C (empty without a second chip).
  std::array<RegisterRun, 2> outputSetUp;
  RegisterRun audioOrder;  // page 4: the audio channel order, between the shared format and mixer runs
};

const PairedProgramme &PairedProgrammeData(PairedProgrammeId id);
// The page-4 audio block: the shared format run, the programme's channel order, the mixer run.
std::array<RegisterRun, 3> PairedAudioBlock(const PairedProgramme &programme);
// The block written on each channel's page, in three runs: the standard's timing, the registers
// every family shares, the family's own.
std::array<RegisterRun, 3> PairedChannelBlock(const PairedProgramme &programme, LineStandard standard);

// ---- Paged decoder (kinds 117, 119, 120 at 0x30, pages 0x10 to 0x13) --------------------------

inline constexpr int kPagedTableBytes = 224;

struct PagedStandardData {
  RegisterRun frontEnd;                              // page 0x10
  std::span<const uint8_t, kPagedTableBytes> table;  // page 0x12, registers 0 to 223
  uint8_t pictureGain;                               // page 0x12: 0x2C, 0x2D, 0xAC, 0xAD
  uint8_t pictureLevel;                              // page 0x12: 0x5C to 0x5F, 0xDC to 0xDF
};

const PagedStandardData &PagedProgrammeData(LineStandard standard);

// Page 0x11 output port registers 0x08, 0x09, 0x13 and 0x16 for a paged decoder identifier.
struct PagedOutputPorts {
  uint8_t reg08;
  uint8_t reg09;
  uint8_t reg13;
  uint8_t reg16;
};
PagedOutputPorts PagedOutputPortsFor(uint8_t identifier);

// ---- Kind-131 decoder (0x30, pages 0 to 5) ----------------------------------------------------

inline constexpr int kKind131Pages = 6;
inline constexpr int kKind131PageBytes = 254;

// The image of one page (registers 0 to 253) for a standard.
std::array<uint8_t, kKind131PageBytes> Kind131PageImage(LineStandard standard, int page);
// The page-1 sequence on the register pair 0x48/0x49 and on 0x3E and 0x38 (19 writes).
std::span<const TimedWrite> Kind131Page1Sequence();

}  // namespace vexohw
