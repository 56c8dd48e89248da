// What a simulated capture device sends while its video engine runs: USB stream packets, one line
// of a channel's picture or of the audio each, with the device's latest register report in the
// header.
//
// Per channel a moving test picture (the channel number, a frame counter and a block that moves
// across the picture) at the channel's frame rate, one field a frame or, while the host
// de-interlaces, both, and per audio channel a tone; pictures and
// audio blocks fall due by the tick (plat::TickCount), so a test's manual clock paces them.
// Not thread-safe by itself: the simulator's lock covers every call.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "devsim/devsim.h"
#include "test_picture.h"

namespace devsim {

class StreamSource {
 public:
  // decoderKind: 116 or 117 for those decoders (their 320-wide pictures are a few lines shorter),
  // anything else otherwise. channels: how many video channels the device has.
  StreamSource(uint8_t boardModel, int decoderKind, int channels);
  enum class Kind { kNone, kPicture, kAudio };

  // The video engine went on (now: the tick) or off.
  void Start(uint32_t now);
  void Stop() { running_ = false; }
  bool running() const { return running_; }

  // Appends the next picture or audio block that is due by now, as stream bytes (whole packets
  // each stamped with the register report that `report` gives for it, asked once per packet in
  // sending order); kNone when nothing is due. Sources that fell far behind skip what they
  // missed. sizeMask: controller register 1, one bit per channel in full capture mode.
  // bothFields: the host de-interlaces (controller register 2 holds kBothFieldsTransfer), so every
  // frame goes out as both its fields, top and bottom: twice the frame rate in pictures.
  using ReportSource = std::function<std::array<uint8_t, 3>()>;
  Kind Next(uint32_t now, uint8_t sizeMask, bool bothFields, const ReportSource &report, std::vector<uint8_t> &out);
  static constexpr uint8_t kBothFieldsTransfer = 3;

  // The picture a channel streams with the current settings.
  PictureGeometry Geometry(int channel, uint8_t sizeMask) const;
  // The payload bytes of one picture (packets x payload), as Next sends them.
  std::vector<uint8_t> Field(int channel, uint32_t frame, uint8_t sizeMask) const;

  int packetSize() const { return packetSize_; }
  int lastPictureChannel() const { return lastPictureChannel_; }

  StreamSettings settings;
  StreamCounters counters;

 private:
  struct Channel {
    uint64_t nextDue = 0;  // microseconds: when the next picture is due
    uint32_t frame = 0;    // pictures produced (sent or dropped)
  };
  int FrameRate(int channel) const;
  uint64_t PicturePeriod(int channel, bool bothFields) const;  // microseconds between pictures
  int AudioChannels() const { return boardModel_ == 53 ? 1 : 4; }
  int BlockSamples() const;
  void AppendPacket(std::vector<uint8_t> &out, int line, int channel, const ReportSource &report,
                    const uint8_t *payload) const;
  void AudioBlock(const ReportSource &report, std::vector<uint8_t> &out);

  uint8_t boardModel_;
  int decoderKind_;
  int channelCount_;
  int lastPictureChannel_ = -1;
  int packetSize_;
  int headerSize_;
  bool running_ = false;
  uint32_t lastTick_ = 0;    // to extend the 32-bit tick across a wrap
  uint64_t now64_ = 0;       // microseconds
  std::array<Channel, kStreamChannels> channels_{};
  uint64_t audioDue_ = 0;
  uint64_t audioBlock_ = 0;  // audio blocks produced
  uint64_t audioSample_ = 0; // samples per channel so far (tone phase)
  mutable TestPicture pictures_;  // made once per content change, whoever asks
};

}  // namespace devsim
