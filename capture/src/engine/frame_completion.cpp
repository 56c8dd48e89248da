/*
 * Completes the captured pictures of one device's channels. Each filled buffer is taken in ring
 * order, tested for video loss and run through the de-interlace filter into its second area, or
 * filled with a no-signal picture. It is then stamped with the time and text overlays and handed
 * to the QCIF, sub and main streams, the preview and the host callbacks. Per-channel state in
 * channels_ (take position, stream counters, loss count, lowered frame rate) carries over from one
 * call to the next. A failing step releases both sides of the buffer and ends that picture; a
 * finished one becomes the channel's lastRawFrame.
 */
#include "frame_completion.h"

#include <algorithm>
#include <memory>

#include "capture_engine.h"
#include "capture_services.h"
#include "channel_table.h"
#include "decoder_boards.h"
#include "decoder_settings.h"
#include "deinterlace_filter.h"
#include "device_registry.h"
#include "device_channels.h"
#include "stream_handoff.h"
#include "vexo_cap_app.h"
#include "video_hardware_driver.h"

namespace vexohw {
namespace {

// Offsets into the buffer's picture record: one byte gives the picture format, the other is kept
// as recordByte.
constexpr size_t kRecordFormatByte = 4;
constexpr size_t kRecordExtraByte = 3;
constexpr int16_t kNoPosition = -1;  // 0xFFFF: the text or time is not drawn
constexpr int kHdMarkerRise = 30;    // the marker sits this many lines above the bottom
// RawPictureShowsNoSignal compares two raw bytes with this value, low byte first.
constexpr uint16_t kNoSignalWord = 0x1010;
// Room given to OsdClock().TimeText for the time string.
constexpr size_t kTimeTextBytes = 32;

// Decoders whose status report carries one no-signal bit per channel.
bool ReportsSignalBits(int decoderKind) {
  // For any other kind, VideoLossTest reports every picture lost on boards above model 1.
  switch (decoderKind) {
    case kDecoderKind84: case kDecoderKind116: case kDecoderKind117: case kDecoderKind119: case kDecoderKind120:
    case kDecoderKind131:
      return true;
    default:
      return false;
  }
}

// True when a width x height YUY2 picture fits the buffer's second area.
bool FitsSecondArea(const CVideoBuffer &buffer, int width, int height) {
  // Negative sizes are refused before the cast, so they cannot wrap into a huge byte count.
  if (width < 0 || height < 0) return false;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 2;
  // An empty size fits even without a second area. Otherwise the area must exist and hold width *
  // height * 2 bytes.
  return bytes == 0 || (buffer.SecondArea() && bytes <= buffer.SecondLength());
}

// A picture whose size does not fit the channel's buffer is dropped; logged, never written.
bool RefuseLargePicture(const PictureDescription &picture, int width, int height, size_t room) {
  // A negative size is logged as 0 bytes. The result is always false, so callers can return it
  // directly.
  NoteRefusedPicture("picture", picture.channel, static_cast<size_t>(std::max(width, 0)) * std::max(height, 0) * 2, room);
  return false;
}

}  // namespace

// Starts from the record's position and replaces it for known sizes: 704 x 576 gives (520, 540),
// 960 x 480 gives (750, 445), and 320 wide gives (160, 215) at any height. Widths 352, 640, 704
// and 960 with other heights keep only the record's y. Width 480 with other heights, and unknown
// widths, keep both.
void TimeTextPosition(int width, int height, int recordX, int recordY, int &x, int &y) {
  x = recordX;
  y = recordY;
  auto at = [&](int px, int py) { x = px, y = py; };
  switch (width) {
    case 320: at(160, 215); return;
    case 352:
      switch (height) {
        case 576: at(180, 540); return;
        case 480: at(180, 445); return;
        case 288: at(180, 255); return;
        case 240: at(180, 210); return;
        default: at(180, recordY); return;
      }
    case 480:
      switch (height) {
        case 576: at(305, 540); return;
        case 480: at(305, 455); return;
        case 288: at(300, 260); return;
        case 240: at(300, 215); return;
        default: return;
      }
    case 640:
      switch (height) {
        case 360: at(460, 330); return;
        case 480: at(460, 450); return;
        default: at(460, recordY); return;
      }
    case 704:
    case 960: {
      const int px = width == 704 ? 520 : 750;
      switch (height) {
        case 576: at(px, 540); return;
        case 480: at(px, 445); return;
        default: at(px, recordY); return;
      }
    }
    case 1280: at(1110, 690); return;
    default: return;
  }
}

bool RawPictureShowsNoSignal(const uint8_t *raw, size_t rawBytes, int width, int height) {
  int count = 0;
  const int half = height / 2;
  if (raw && width > 0 && half >= 6) {
    const size_t line = static_cast<size_t>(width) * 3 / 2;  // one line of the 12-bit format
    const int steps = (half - 6) / 4 + 1;
    // A position whose two bytes run past rawBytes counts as no marker.
    auto isMarker = [&](size_t at) { return at + 1 < rawBytes && raw[at] == (kNoSignalWord & 0xFF) && raw[at + 1] == (kNoSignalWord >> 8); };
    size_t first = 10 * line + 60;
    size_t second = 10 * line + 120;
    for (int step = 0; step < steps; ++step, first += 8 * line, second += 8 * line)
      count += static_cast<int>(isMarker(first)) + static_cast<int>(isMarker(second));
  }
  // For height 576 the threshold is 576 / 5 - 5 = 110, so more than 110 of the 142 samples must
  // match.
  return count > height / 5 - 5;
}

int FrameCompletion::TakeIndex(int channel) const {
  // An out-of-range channel reads as take index 0.
  return channel >= 0 && channel < kBufferChannels ? channels_[static_cast<size_t>(channel)].takeIndex : 0;
}

void FrameCompletion::CompleteFrame(CaptureEngine &engine, DeviceOperations &ops, int channel) {
  // Returns quietly until the library is initialised, for a bad channel, or when no capture set
  // exists.
  if (TheApp().libraryInitialised.load() == 0) return;
  if (channel < 0 || channel >= kBufferChannels) return;
  BufferSet *set = engine.Set(BufferRole::kCapture);
  if (!set) return;
  DeviceChannels *channels = engine.Channels();
  // The starting take position bounds this call. The first take may scan the whole ring; later
  // takes scan only up to this index, so one call never wraps past where it began.
  const int wrapLimit = channels_[static_cast<size_t>(channel)].takeIndex;
  PictureDescription picture;
  for (bool first = true; TakePicture(*set, channel, wrapLimit, first, picture); first = false)
    CompletePicture(engine, ops, channels, picture);
}

bool FrameCompletion::TakePicture(BufferSet &set, int channel, int wrapLimit, bool firstTake,
                                  PictureDescription &picture) {
  ChannelState &state = channels_[static_cast<size_t>(channel)];
  // If the ring held 4 buffers and the call began at index 1, the first take might find slot 2.
  // Later takes then scan (1 - 3 + 4) % 4 = 2 slots, 3 and 0, and stop with a span of 0 once back
  // at 1.
  const int span = firstTake ? kBuffersPerChannel
                             : (wrapLimit - state.takeIndex + kBuffersPerChannel) % kBuffersPerChannel;
  for (int i = 0; i < span; ++i) {
    const int slot = (state.takeIndex + i) % kBuffersPerChannel;
    CVideoBuffer *buffer = set[static_cast<size_t>(channel)][static_cast<size_t>(slot)].get();
    // Empty slots, buffers without a picture record, and buffers TryTake refuses are skipped and
    // stay for a later call.
    if (!buffer || !buffer->PictureRecord() || !buffer->TryTake()) continue;
    // The take position moves just past the taken slot, so the next search starts after it.
    state.takeIndex = (slot + 1) % kBuffersPerChannel;
    picture = PictureDescription{};
    picture.channel = channel;
    picture.slot = buffer->Slot();
    // Only the low 16 bits of the buffer's size are used.
    picture.width = buffer->Width() & 0xFFFF;
    picture.height = buffer->Height() & 0xFFFF;
    picture.format = buffer->RecordByte(kRecordFormatByte);
    picture.recordByte = buffer->RecordByte(kRecordExtraByte);
    picture.buffer = buffer;
    picture.data = buffer->Data();
    return true;
  }
  return false;
}

void FrameCompletion::CompletePicture(CaptureEngine &engine, DeviceOperations &ops, DeviceChannels *channels,
                                      PictureDescription &picture) {
  CVideoBuffer &buffer = *picture.buffer;
  const int ch = picture.channel;
  const auto c = static_cast<size_t>(ch);
  ChannelState &state = channels_[c];
  ChannelRecord *record = channels ? channels->records[c].load() : nullptr;
  // A slot outside the ring or a channel without a record frees the buffer unused.
  if (picture.slot < 0 || picture.slot >= kBuffersPerChannel || !record) {
    buffer.ReleaseBothSides();
    return;
  }
  buffer.format = picture.format;
  {
    // The buffer is about to receive a new picture: it stops being the channel's last one (when a
    // run of pictures that went nowhere left it so). Under its lock, so that a snapshot copying it
    // right now finishes first and a later one finds no picture rather than a torn one.
    plat::CsLock hold(buffer.Lock());
    CVideoBuffer *stale = &buffer;
    record->lastRawFrame.compare_exchange_strong(stale, nullptr);
  }

  const int lost = VideoLossTest(engine, ops, ch, picture);
  record->videoLost = lost;
  // channels is non-null here: a null one left record null, and that returned above.
  const int deinterlace = channels->deinterlace[c].load();
  const int fullSize = channels->fullSize[c].load();
  // On success the picture's size is the output size, and the second area holds it, except for a
  // lost, non-de-interlaced picture, which PaintNoSignal fills below.
  if (!ConvertPicture(*channels, picture, lost != 0)) {
    buffer.ReleaseBothSides();
    return;
  }
  // Built at each hand-off, so streams get the converted size.
  const auto toStreams = [&] { return StreamPicture{record, &buffer, picture.width, picture.height, picture.format}; };

  // The QCIF stream gets every second picture, taken before the no-signal paint and the overlays.
  if (++state.qcifCount >= 2) {
    state.qcifCount = 0;
    HandOffToStream(engine, StreamKind::kQcif, ch, toStreams());
  }
  if (lost && !PaintNoSignal(picture)) {
    buffer.ReleaseBothSides();
    return;
  }
  // The host's capture callback sees the picture after any no-signal paint but before the text
  // overlays.
  TheApp().capturedPictures.Invoke(record->handle.load(), static_cast<const uint8_t *>(picture.Picture()),
                                   Preview().PixelFormatFlag(), picture.width, picture.height);
  // The sub stream also gets every second picture from its own counter, still without overlays.
  if (++state.subCount >= 2) {
    state.subCount = 0;
    HandOffToStream(engine, StreamKind::kSub, ch, toStreams());
  }
  // Overlays are stamped only with OSD on; a text surface that cannot be sized drops the picture.
  if (record->osdOn.load() && !StampTexts(*record, deinterlace != 0, picture)) {
    buffer.ReleaseBothSides();
    return;
  }

  // GetOriginalImage doubles the height of a de-interlaced picture that was not scaled.
  const bool fieldCounted = deinterlace != 0 && fullSize == 0;
  // A de-interlaced, unscaled 704 x 576 picture is recorded as 704 x 288.
  buffer.SetCompletedSize(picture.width, fieldCounted ? picture.height / 2 : picture.height);
  record->lastRawFrame = &buffer;
  // Without preview, or when PushPicture refuses, the preview side is released here.
  if (!(record->previewOn.load() && Preview().PushPicture(picture, *record))) buffer.ReleasePreviewSide();

  if (record->captureOn.load()) {
    const int divisor = channels->recordDivisor[c].load();
    // The main stream takes every divisor-th picture while capture is on: divisor 3 passes
    // pictures 3, 6, 9. A divisor of 0 or 1 passes every picture.
    if (++state.recorderCount >= divisor) {
      state.recorderCount = 0;
      HandOffToStream(engine, StreamKind::kMain, ch, toStreams());
    }
  }
  buffer.ReleaseEncoderSide();  // the main stream copied what it keeps

  // The host hears the loss state once per completed picture.
  TheApp().videoStatus.Invoke(record->handle.load(), record->videoLost.load());
}

bool FrameCompletion::ConvertPicture(DeviceChannels &channels, PictureDescription &picture, bool lost) {
  const int ch = picture.channel;
  const auto c = static_cast<size_t>(ch);
  CVideoBuffer &buffer = *picture.buffer;
  const bool deinterlace = channels.deinterlace[c].load() != 0;
  const int width = picture.width;
  // Used for the de-interlaced output and passed as job.height even without de-interlacing;
  // FilterPicture halves it again for a field copy.
  const int frameHeight = picture.height * 2;  // the filter works on whole frames

  // A lost picture skips the filter. A de-interlaced channel gets a black frame of twice the
  // field's lines; otherwise only the fit is checked, and PaintNoSignal fills the area later.
  if (lost) {
    // No filter: a de-interlaced channel shows a black frame of twice the field's lines.
    if (deinterlace) {
      if (!FitsSecondArea(buffer, width, frameHeight))
        return RefuseLargePicture(picture, width, frameHeight, buffer.SecondLength());
      picture.height = frameHeight;
      Deinterlacer().FillNoSignal(device_, ch, buffer.SecondArea(), buffer.SecondLength(), width, frameHeight);
    }
    return FitsSecondArea(buffer, picture.width, picture.height) ||
           RefuseLargePicture(picture, picture.width, picture.height, buffer.SecondLength());
  }

  const bool fullSize = channels.fullSize[c].load() != 0;
  int outWidth = width;
  int outHeight = deinterlace ? frameHeight : picture.height;
  // The scaled size is worked out here only to check that it fits; the filter does the scaling.
  if (fullSize) FullSizeTarget(outWidth, outHeight, outWidth, outHeight);  // the size the filter scales to
  // Every stage must stay inside the buffer: the woven frame, the scaled picture, the raw field.
  const int wovenHeight = deinterlace ? frameHeight : picture.height;
  if (!FitsSecondArea(buffer, width, wovenHeight))
    return RefuseLargePicture(picture, width, wovenHeight, buffer.SecondLength());
  if (!FitsSecondArea(buffer, outWidth, outHeight))
    return RefuseLargePicture(picture, outWidth, outHeight, buffer.SecondLength());
  // The raw field must lie within the buffer's data room, because the filter reads job.rawBytes
  // from it.
  if (width < 0 || picture.height < 0 ||
      static_cast<size_t>(width) * static_cast<size_t>(picture.height) * 2 > buffer.DataRoom())
    return RefuseLargePicture(picture, width, picture.height, buffer.DataRoom());

  FilterJob job;
  job.raw = picture.data;
  job.rawBytes = buffer.DataRoom();
  job.output = buffer.SecondArea();
  job.outputBytes = buffer.SecondLength();
  job.width = width;
  job.height = frameHeight;
  job.deinterlace = deinterlace ? 1 : 0;
  job.filterLevel = channels.filterLevel[c].load();
  job.filterMode = device_.Decoder().filterMode.load();
  job.fullSize = fullSize ? 1 : 0;
  int written = 0;
  {
    // The channel's filter lock keeps one channel's filter history in order between its pictures.
    plat::CsLock hold(channels_[c].filterLock);
    written = Deinterlacer().FilterPicture(device_, ch, job);
  }
  // No output (history filling after a start or size change, a repeated field parity, a filter
  // without buffers): the second area holds nothing of this picture, so the picture goes no
  // further.
  if (written != 0) return false;
  // The picture now has the output's size: a de-interlaced 704 x 288 field becomes 704 x 576.
  picture.width = outWidth;
  picture.height = outHeight;
  return true;
}

// The whole picture is written anew: the texts stamped after it only light pixels, so whatever the
// buffer held before (its last picture with its time text) must not stay under them.
bool FrameCompletion::PaintNoSignal(PictureDescription &picture) {
  CVideoBuffer &buffer = *picture.buffer;
  // A prepared no-signal picture of this size is copied when available. Otherwise the area is
  // blackened and the caption drawn.
  if (Pictures().CopyNoSignalPicture(picture.width, picture.height, buffer.SecondArea(), buffer.SecondLength()))
    return true;
  // Without a text surface of the picture's size the caption cannot be drawn, so the picture is
  // dropped.
  if (!SizeTextSurface(picture.channel, picture.width, picture.height)) return false;
  buffer.BlackenPicture(CVideoBuffer::Area::kSecond, picture.width, picture.height);
  OsdSurfaces().DrawNoSignalText(device_, picture.channel, TheApp().NoSignalCaption(), buffer.SecondArea());
  return true;
}

bool FrameCompletion::StampTexts(const ChannelRecord &record, bool deinterlaced, PictureDescription &picture) {
  const int ch = picture.channel;
  if (!SizeTextSurface(ch, picture.width, picture.height)) return false;
  OsdTextService &osd = OsdSurfaces();
  uint8_t *pixels = picture.Picture();
  // Cleared first so that texts from the previous picture do not stay on the surface.
  osd.ClearSurface(device_, ch);
  const OsdTextSnapshot texts = record.OsdText();
  char time[kTimeTextBytes];
  // The time is drawn only when its position is set and the clock produces text; its place comes
  // from TimeTextPosition.
  if (texts.timeX != kNoPosition && OsdClock().TimeText(time, sizeof time)) {
    int x = 0, y = 0;
    TimeTextPosition(picture.width, picture.height, texts.timeX, texts.timeY, x, y);
    osd.DrawText(device_, ch, time, OsdFont::kTime, x, y, pixels);
  }
  if (texts.textX != kNoPosition) {
    osd.DrawText(device_, ch, texts.text, OsdFont::kText, texts.textX, texts.textY, pixels);
    // The marker sits at picture height minus 30: y 546 for a 576-line frame.
    if (deinterlaced) osd.DrawText(device_, ch, "HD", OsdFont::kText, texts.textX, picture.height - kHdMarkerRise, pixels);
  }
  return true;
}

bool FrameCompletion::SizeTextSurface(int channel, int width, int height) {
  OsdTextService &osd = OsdSurfaces();
  int surfaceWidth = 0, surfaceHeight = 0;
  osd.SurfaceSize(device_, channel, surfaceWidth, surfaceHeight);
  // A surface already of the picture's size is kept as it is.
  if (width > 0 && height > 0 && surfaceWidth == width && surfaceHeight == height) return true;
  osd.ReleaseSurface(device_, channel);
  // Any other size first releases the surface. A size outside the allowed range then fails and
  // leaves no surface.
  if (width <= 0 || height <= 0 || width > kMaxTextSurfaceWidth || height > kMaxTextSurfaceHeight) return false;
  return osd.ResizeSurface(device_, channel, width, height);
}

void FrameCompletion::ApplyColours(DeviceOperations &ops, DeviceChannels *channels, int channel) {
  int colour[4] = {kDefaultColourValue, kDefaultColourValue, kDefaultColourValue, kDefaultColourValue};
  // Each value keeps only its low byte. Without channel settings all four stay at the default.
  if (channels)
    for (size_t i = 0; i < 4; ++i) colour[i] = channels->colour[static_cast<size_t>(channel)][i].load() & 0xFF;
  ops.ProgramPicture(device_, channel, colour[0], colour[1], colour[2], colour[3]);
}

int FrameCompletion::VideoLossTest(CaptureEngine &engine, DeviceOperations &ops, int channel,
                                   const PictureDescription &picture) {
  // Boards of model 1 or below have no status report, so the raw picture itself is tested.
  if (device_.BoardModel() <= 1) {
    return RawPictureShowsNoSignal(picture.data, picture.buffer->DataRoom(), picture.width, picture.height) ? 1 : 0;
  }
  if (!ReportsSignalBits(device_.DecoderKind())) return 1;

  ChannelState &state = channels_[static_cast<size_t>(channel)];
  DeviceChannels *channels = engine.Channels();
  // Colours are programmed once per channel, at its first test.
  if (!state.coloursApplied) {
    state.coloursApplied = true;
    ApplyColours(ops, channels, channel);
  }
  // Until the first status report the status is -1: every bit reads "no signal".
  const bool bit = ((static_cast<uint32_t>(engine.DecoderStatus()) >> channel) & 1u) != 0;
  // A set bit must persist: lossCount counts up to kLossConfirmPictures, and only the next set bit
  // reports loss. A clear bit resets the count at once.
  bool lost = false;
  if (!bit)
    state.lossCount = 0;
  else if (state.lossCount >= kLossConfirmPictures)
    lost = true;
  else
    ++state.lossCount;

  std::atomic<int> &rate = device_.Decoder().frameRate[static_cast<size_t>(channel)];
  // Signal present: the rate this test lowered is restored with the colours, and the lowered flag
  // is cleared.
  if (!lost) {
    // Only a rate this test lowered comes back; a rate of 1 the host chose stays.
    if (state.rateLowered && rate.load() == 1) {
      ops.ProgramFrameRate(device_, channel, state.savedFrameRate);
      rate = state.savedFrameRate;
      ApplyColours(ops, channels, channel);
    }
    state.rateLowered = false;
    return 0;
  }
  // On loss the current rate is saved and the channel drops to one picture per second. A rate
  // already at 1 is left alone and not marked as lowered.
  if (rate.load() != 1) {
    state.savedFrameRate = rate.load();
    state.rateLowered = true;
    device_.SetChannelMask(channel, kFrameMaskOnePerSecond);
    rate = 1;
  }
  return 1;
}

// ---- Registry ------------------------------------------------------------------------------------

namespace {

DeviceRegistry<FrameCompletion> &Completions() {
  // One FrameCompletion per device, held in the library-wide registry.
  return DeviceRegistry<FrameCompletion>::Library();
}

}  // namespace

std::shared_ptr<FrameCompletion> FrameCompletionOf(CVideoHardwareDriver &device) { return Completions().Of(device); }

void DropFrameCompletion(const CVideoHardwareDriver &device) { Completions().Drop(device); }

// Clears every record's last picture; null channels do nothing.
void ForgetLastPictures(DeviceChannels *channels) {
  if (!channels) return;
  for (auto &slot : channels->records)
    if (ChannelRecord *record = slot.load()) record->lastRawFrame = nullptr;
}

}  // namespace vexohw
