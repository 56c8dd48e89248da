// What the decoder code keeps per capture device beside the board model byte and the decoder
// kind (both live in CVideoHardwareDriver): the paged decoder's identifier byte, the flags and
// the stream geometry that InitDevice derives from the board, the once-only marker of the
// missing-chip message and the stored frame rate of every sub-channel.
//
// Threads: InitDevice and the programmes write it on the thread that (re-)initialises the device
// (the host's thread, or the USB reader in link recovery); the settings exports write the frame
// rates on the host's thread; the device threads read the flags and the geometry. Single words
// are atomics; nothing here needs a lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace vexohw {

inline constexpr int kDecoderSubChannels = 8;
inline constexpr int kDefaultFrameRate = 25;
// Stream packet geometry of boards that InitDevice does not name.
inline constexpr int kDefaultPacketSize = 485;
inline constexpr int kDefaultPacketHeaderSize = 5;
// The value every successful InitDevice leaves in DecoderState::initMarker.
inline constexpr int kDecoderInitMarker = 6;

struct DecoderState {
  DecoderState() {
    for (auto &rate : frameRate) rate = kDefaultFrameRate;
  }

  // The paged decoder's identifier as its bring-up read it (0x75, 0x77, 0x78, ...); 131 for the
  // kind-131 decoder, 0xFF when that decoder did not identify itself.
  std::atomic<uint8_t> identifier{0};
  // Frame completion filters the picture when set (the stream reader's concern).
  std::atomic<int> filterMode{0};
  // USB stream packet size and packet header size for the board model.
  std::atomic<int> packetSize{kDefaultPacketSize};
  std::atomic<int> packetHeaderSize{kDefaultPacketHeaderSize};
  std::atomic<int> initMarker{0};
  // Set once the missing-chip message was shown, or once the device initialised: the message is
  // never shown for this device again.
  std::atomic<bool> missingChipReported{false};
  // Stored frame rate per sub-channel: 1, 12, 20, 25 or 30.
  std::array<std::atomic<int>, kDecoderSubChannels> frameRate;
};

}  // namespace vexohw
