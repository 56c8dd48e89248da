/*
 * Writes a channel's picture values, frame rate and audio volume into the device's chips.
 * ProgramDecoderPicture walks the four values in the decoder's write order and, for each one,
 * picks one of three register writers by board model and decoder kind: paired, paged or kind-131.
 * It then writes the transfer mode. Each writer holds the device's decoder lock from its page
 * selection through its last register write. ProgramDecoderFrameRate turns a requested rate into
 * one of the controller's drop masks and stores the resulting rate in DecoderState.
 */
#include "decoder_settings.h"

#include "decoder_boards.h"
#include "decoder_io.h"
#include "video_hardware_driver.h"

namespace vexohw {
namespace {

enum class Picture { kBrightness, kContrast, kSaturation, kHue };
// The order the decoder takes the four values in.
constexpr Picture kWriteOrder[] = {Picture::kContrast, Picture::kBrightness, Picture::kSaturation, Picture::kHue};

// Highest sub-channel number the register layouts know (8 to 15 repeat 0 to 7).
constexpr int kLastLayoutChannel = 15;

// ---- Paired decoders: registers 1 to 4 of the channel's page -----------------------------------

uint8_t PairedRegister(Picture p) {
  switch (p) {
    case Picture::kBrightness: return 1;
    case Picture::kContrast: return 2;
    case Picture::kSaturation: return 3;
    case Picture::kHue: return 4;
  }
  return 0;
}

// The board's layout maps the channel to a chip and page; a channel without a target writes
// nothing.
void WritePairedPicture(CVideoHardwareDriver &device, int channel, Picture p, uint8_t value) {
  const auto target = PairedChannelTarget(device.BoardModel(), channel);
  if (!target) return;
  // The lock is taken only once a target exists, and it spans both the page selection and the
  // write.
  plat::CsLock hold(device.DecoderLock());
  SelectDecoderPage(device, target->chip, target->page);
  device.WriteDeviceRegister(target->chip, PairedRegister(p), value);
}

// ---- Paged decoder: page 0x12, offset values ----------------------------------------------------

constexpr uint8_t kPagedPicturePage = 0x12;
constexpr uint8_t kPagedIdlePage = 0x11;
constexpr int kPagedAllChannelWrites = 16;

uint8_t PagedRegister(Picture p, int channel) {
  uint8_t base = 0;
  switch (p) {
    case Picture::kBrightness: base = 0x0C; break;
    case Picture::kContrast: base = 0x10; break;
    case Picture::kSaturation: base = 0x14; break;
    case Picture::kHue: base = 0x18; break;
  }
  // Channels 8 to 15 land on the registers of 0 to 7; for example, saturation of channel 5 or 13
  // gives 0x14 + 1 + 0x80 = 0x95.
  const int c = channel & 7;
  return static_cast<uint8_t>(base + (c & 3) + ((c & 4) ? 0x80 : 0));
}

// The decoder's picture registers count from its own middle value, 100 on the caller's scale.
uint8_t PagedValue(Picture p, uint8_t v) {
  int offset = 0;
  if (p == Picture::kContrast) offset = 0x60;
  if (p == Picture::kSaturation) offset = 0x40;
  // For example, contrast 100 gives 0x60 and contrast 90 gives 0x60 - 10 + 1 = 0x57.
  int value = offset + v - 100;
  // Below 100, brightness and contrast move one step up, so brightness 99 and 100 both give 0.
  // Saturation 90 gives 0x40 - 10 = 0x36, and a negative hue wraps: hue 90 gives -10, which is
  // 0xF6.
  if ((p == Picture::kBrightness || p == Picture::kContrast) && v < 100) value += 1;
  return static_cast<uint8_t>(value);
}

void WritePagedPicture(CVideoHardwareDriver &device, int channel, Picture p, uint8_t v) {
  const uint8_t value = PagedValue(p, v);
  plat::CsLock hold(device.DecoderLock());
  if (channel == kAllDecoderChannels) {
    // Sixteen writes: since PagedRegister masks the channel with 7, passes 8 to 15 write the same
    // registers as 0 to 7 again.
    for (int i = 0; i < kPagedAllChannelWrites; ++i) {
      // The page is selected again before every write, not just once before the loop.
      SelectDecoderPage(device, kPagedDecoderChip, kPagedPicturePage);
      device.WriteDeviceRegister(kPagedDecoderChip, PagedRegister(p, i), value);
    }
  } else {
    SelectDecoderPage(device, kPagedDecoderChip, kPagedPicturePage);
    device.WriteDeviceRegister(kPagedDecoderChip, PagedRegister(p, channel), value);
  }
  // Every call leaves the decoder on page 0x11, whichever channel was written.
  SelectDecoderPage(device, kPagedDecoderChip, kPagedIdlePage);
}

// ---- Kind-131 decoder: page 0, values as given --------------------------------------------------

uint8_t Kind131Register(Picture p, int channel) {
  // Examples: contrast of channel 6 is 0x90 + 2 = 0x92. Brightness of any channel from 8 up is
  // 0x8C. Hue of channel 9 is 0x41 and of channel 13 is 0xC1.
  const int quad = channel & 3;
  switch (p) {
    case Picture::kContrast:
      return static_cast<uint8_t>(((channel & 7) < 4 ? 0x10 : 0x90) + quad);
    case Picture::kBrightness:
      if (channel < 4) return static_cast<uint8_t>(0x0C + channel);
      return static_cast<uint8_t>(channel < 8 ? 0x8C + (channel - 4) : 0x8C);
    case Picture::kSaturation:
      return static_cast<uint8_t>((channel < 4 ? 0x3C : 0xBC) + quad);
    case Picture::kHue:
      if (channel < 4) return static_cast<uint8_t>(0x40 + channel);
      if (channel < 8) return static_cast<uint8_t>(0xC0 + (channel - 4));
      return static_cast<uint8_t>((channel < 12 ? 0x40 : 0xC0) + quad);
  }
  return 0;
}

void WriteKind131Picture(CVideoHardwareDriver &device, int channel, Picture p, uint8_t value) {
  plat::CsLock hold(device.DecoderLock());
  // All kind-131 picture registers sit on page 0, which is selected once for the whole call.
  SelectDecoderPage(device, kPagedDecoderChip, 0);
  if (channel != kAllDecoderChannels) {
    device.WriteDeviceRegister(kPagedDecoderChip, Kind131Register(p, channel), value);
    return;
  }
  // Only when every channel is written do saturation and hue go through WriteWithTries; a single
  // channel always gets a direct write.
  const bool retried = p == Picture::kSaturation || p == Picture::kHue;
  for (int c = 0; c < kMaxDeviceChannels; ++c) {
    const uint8_t reg = Kind131Register(p, c);
    if (retried)
      WriteWithTries(device, kPagedDecoderChip, reg, value);
    else
      device.WriteDeviceRegister(kPagedDecoderChip, reg, value);
  }
}

constexpr int kTransferModeDeinterlace = 3;
constexpr int kTransferModeValue2 = 0x41;

}  // namespace

void ProgramDecoderPicture(CVideoHardwareDriver &device, int subChannel, int brightness, int contrast, int saturation,
                           int hue, bool deinterlace) {
  // Any other sub-channel returns before anything is written, the transfer mode included.
  const bool known = (subChannel >= 0 && subChannel <= kLastLayoutChannel) || subChannel == kAllDecoderChannels;
  if (!known) return;
  const uint8_t model = device.BoardModel();
  const int kind = device.DecoderKind();

  auto valueOf = [&](Picture p) -> uint8_t {
    switch (p) {
      case Picture::kBrightness: return static_cast<uint8_t>(brightness);
      case Picture::kContrast: return static_cast<uint8_t>(contrast);
      case Picture::kSaturation: return static_cast<uint8_t>(saturation);
      case Picture::kHue: return static_cast<uint8_t>(hue);
    }
    return 0;
  };
  // The writer is chosen again for each value. Paired is tested first, so a board that matches
  // both paired and paged takes the paired path. A device that matches none of the three writers
  // still gets its transfer mode.
  for (Picture p : kWriteOrder) {
    if (UsesPairedSettings(model, kind))
      WritePairedPicture(device, subChannel, p, valueOf(p));
    else if (UsesPagedSettings(model, kind))
      WritePagedPicture(device, subChannel, p, valueOf(p));
    else if (kind == kDecoderKind131)
      WriteKind131Picture(device, subChannel, p, valueOf(p));
  }

  // Example: sub-channel 3 without de-interlacing gives mode 1; sub-channel 255 gives 255 & 1 = 1.
  const int mode = deinterlace ? kTransferModeDeinterlace : (subChannel & 1);
  device.WriteTransferMode(subChannel, mode, kTransferModeValue2);
}

int ProgramDecoderFrameRate(CVideoHardwareDriver &device, DecoderState &state, int subChannel, int framesPerSecond) {
  if (subChannel < 0 || subChannel >= kDecoderSubChannels) return 0;
  const uint8_t model = device.BoardModel();
  uint32_t mask = kFrameMaskFull;
  int stored = 0;
  // Requests of 1 or below, including 0 and negatives, get the one-per-second mask. Requests of 2
  // to 15 store 12 (a request of 10 gives 12), and 16 to 20 store 20.
  if (framesPerSecond <= 1) {
    mask = kFrameMaskOnePerSecond;
    stored = 1;
  } else if (framesPerSecond <= 15) {
    mask = kFrameMaskTwelve;
    stored = 12;
  } else if (framesPerSecond <= 20) {
    mask = kFrameMaskTwenty;
    stored = 20;
  } else {
    // Full rate: the device delivers what its cameras give, so the stored 25 or 30 stays.
    const bool kind131Mask = model == 27 || model == 50 || model == 51 || model == 52;
    mask = kind131Mask ? kFrameMaskFullKind131 : kFrameMaskFull;
    // Any earlier rate of 25 or less (1, 12, 20, 25) becomes 25. Only a stored 30 stays 30, so a
    // request of 30 after a stored 12 yields 25.
    stored = state.frameRate[subChannel] <= 25 ? 25 : 30;
  }
  device.SetChannelMask(subChannel, mask);
  // On board model 54 the full-rate mask is written a second time.
  if (model == 54 && framesPerSecond > 20) device.SetChannelMask(subChannel, mask);
  state.frameRate[subChannel] = stored;
  return stored;
}

void ProgramDecoderVolume(CVideoHardwareDriver &device, int channel, int volume) {
  const uint8_t model = device.BoardModel();
  // Only a paired decoder has this audio path; other devices return without writing.
  if (!UsesPairedSettings(model, device.DecoderKind())) return;
  const auto chip = PairedAudioChip(model, channel);
  if (!chip) return;
  // For example, -1 and 33 both become 32.
  if (volume < 0 || volume > kMaxAudioVolume) volume = kMaxAudioVolume;
  constexpr uint8_t kAudioPage = 4;
  constexpr uint8_t kVolumeRegister = 0x5A;
  plat::CsLock hold(device.DecoderLock());
  SelectDecoderPage(device, *chip, kAudioPage);
  // The top three bits are set and the volume goes in the low bits; for example, volume 10 gives
  // 0xEA.
  device.WriteDeviceRegister(*chip, kVolumeRegister, static_cast<uint8_t>(0xE0 | volume));
}

}  // namespace vexohw
