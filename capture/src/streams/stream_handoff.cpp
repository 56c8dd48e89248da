#include "stream_handoff.h"

#include <cstring>

#include "capture_buffers.h"
#include "capture_engine.h"
#include "channel_table.h"
#include "device_channels.h"
#include "frame_queue.h"
#include "stream_encoders.h"
#include "stream_pictures.h"
#include "vexo_cap_app.h"

namespace vexohw {
namespace {

constexpr int kHandoffNoPosition = -1;  // 0xFFFF in the record's 16-bit positions
constexpr int kSubTimeDefaultY = 30;
constexpr size_t kHandoffTimeTextBytes = 32;
// Sizes up to which the QCIF text surface is made for the no-signal caption and for the texts.
constexpr int kQcifCaptionWidthLimit = 1024, kQcifCaptionHeightLimit = 768;
constexpr int kQcifTextWidthLimit = 800, kQcifTextHeightLimit = 600;

bool CaptureEnabled() { return TheApp().captureActive.load() != 0; }

BufferRole CopyRole(StreamKind kind) {
  switch (kind) {
    case StreamKind::kSub: return BufferRole::kSubCopy;
    case StreamKind::kQcif: return BufferRole::kQcifCopy;
    default: return BufferRole::kMainCopy;
  }
}

// The stream buffer the stream fills next; null when the set is not there.
CVideoBuffer *NextStreamBuffer(CaptureEngine &engine, StreamKind kind, int channel, const StreamChannelState &state) {
  BufferSet *set = engine.Set(CopyRole(kind));
  if (!set) return nullptr;
  return (*set)[static_cast<size_t>(channel)][static_cast<size_t>(state.slot)].get();
}

void Advance(StreamChannelState &state) { state.slot = (state.slot + 1) % kBuffersPerChannel; }

FrameQueueEntry EntryFor(int channel, const StreamPicture &picture, int width, int height, CVideoBuffer *buffer) {
  FrameQueueEntry entry;
  entry.pictureChannel = channel;
  entry.channelIndex = channel;
  entry.width = static_cast<uint16_t>(width);
  entry.height = static_cast<uint16_t>(height);
  entry.pitch = 2 * width;
  entry.length = static_cast<int>(PictureBytes(width, height));
  entry.format = picture.format;
  entry.record = picture.record;
  entry.spare = 0;
  entry.buffer = buffer;
  return entry;
}

// Queues a filled stream buffer; a buffer that cannot be queued is freed again at once, so it is
// never left marked with nobody to release it.
void Queue(CaptureEngine &engine, StreamKind kind, int channel, const FrameQueueEntry &entry, bool requireCapture) {
  FrameQueue &queue = engine.Queue(kind, channel);
  plat::CsLock hold(queue.Lock());
  if ((requireCapture && !CaptureEnabled()) || !queue.Push(entry)) entry.buffer->SetReadyMarker(0);
}

// A picture that does not fit its stream buffer (or was not in its own) is dropped and logged.
void RefuseStreamPicture(const char *what, int channel, int width, int height, size_t room) {
  NoteRefusedPicture(what, channel, PictureBytes(width, height), room);
}

// Makes a stream text surface width x height. True when it has that size (only then may it draw
// into a picture of that size).
bool SizeStreamSurface(CVideoHardwareDriver &device, int surface, int width, int height) {
  OsdTextService &osd = OsdSurfaces();
  int w = 0, h = 0;
  osd.SurfaceSize(device, surface, w, h);
  if (w == width && h == height && w > 0 && h > 0) return true;
  if (width <= 0 || height <= 0 || !osd.ResizeSurface(device, surface, width, height)) return false;
  osd.SurfaceSize(device, surface, w, h);
  return w == width && h == height;
}

// The channel's time and text onto a stream picture, through the stream's text surface.
void StampStreamTexts(CVideoHardwareDriver &device, StreamKind kind, const ChannelRecord &record, uint8_t *picture,
                      int width, int height) {
  const int surface = kind == StreamKind::kSub ? kSubStreamTextSurface : kQcifStreamTextSurface;
  if (kind == StreamKind::kQcif && (width >= kQcifTextWidthLimit || height >= kQcifTextHeightLimit)) return;
  if (!SizeStreamSurface(device, surface, width, height)) return;
  OsdTextService &osd = OsdSurfaces();
  osd.ClearSurface(device, surface);
  const OsdTextSnapshot texts = record.OsdText();
  char time[kHandoffTimeTextBytes];
  if (texts.timeX != kHandoffNoPosition && OsdClock().TimeText(time, sizeof time)) {
    int x = 0, y = 0;
    if (kind == StreamKind::kSub)
      SubTimePosition(width, height, texts.timeX, x, y);
    else
      QcifTimePosition(width, height, x, y);
    osd.DrawText(device, surface, time, OsdFont::kTime, x, y, picture);
  }
  if (texts.textX != kHandoffNoPosition) osd.DrawText(device, surface, texts.text, OsdFont::kText, texts.textX, texts.textY, picture);
}

// The QCIF picture of a channel without signal, built afresh (the texts stamped after it only
// light pixels, so the copy's last picture must not stay under them): the no-signal picture of that
// size, else the no-signal caption on the QCIF text surface over black.
void PaintQcifNoSignal(CVideoHardwareDriver &device, CVideoBuffer &target, uint8_t *picture, size_t capacity,
                       int width, int height) {
  if (Pictures().CopyNoSignalPicture(width, height, picture, capacity)) return;
  target.BlackenPicture(CVideoBuffer::Area::kData, width, height);
  if (width >= kQcifCaptionWidthLimit || height >= kQcifCaptionHeightLimit) return;
  if (SizeStreamSurface(device, kQcifStreamTextSurface, width, height))
    OsdSurfaces().DrawNoSignalText(device, kQcifStreamTextSurface, TheApp().NoSignalCaption(), picture);
}

// Steps shared by the sub and QCIF hand-offs before the copy: a consumer, one call in two, video
// capture on, a free stream buffer. The buffer to fill, or null.
CVideoBuffer *TakeStreamBuffer(CaptureEngine &engine, StreamKind kind, int channel, StreamChannelState &state) {
  const DeviceChannels *channels = engine.Channels();
  if (!channels || channels->Consumers(kind, channel) <= 0) return nullptr;
  if (++state.everyOther == 2) {
    state.everyOther = 0;
    return nullptr;
  }
  if (!CaptureEnabled()) return nullptr;
  CVideoBuffer *target = NextStreamBuffer(engine, kind, channel, state);
  if (!target || target->ReadyMarker() == 1) {
    state.everyOther = 0;
    return nullptr;
  }
  return target;
}

// Half width and half height: every 2nd pixel of every 2nd line, keeping the packed 4:2:2 order
// (the luma of the source pair, then its U for even and its V for odd output pixels).
void HalveYuy2(const uint8_t *source, int width, uint8_t *into, int halfWidth, int halfHeight) {
  const size_t sourcePitch = static_cast<size_t>(width) * 2;
  for (int row = 0; row < halfHeight; ++row) {
    const uint8_t *line = source + static_cast<size_t>(row) * 2 * sourcePitch;
    uint8_t *out = into + static_cast<size_t>(row) * halfWidth * 2;
    for (int x = 0; x < halfWidth; ++x) {
      const uint8_t *pair = line + static_cast<size_t>(x) * 4;
      out[2 * x] = pair[0];
      out[2 * x + 1] = (x % 2 == 0) ? pair[1] : pair[3];
    }
  }
}

}  // namespace

void SubTimePosition(int width, int height, int recordTimeX, int &x, int &y) {
  x = recordTimeX;
  y = kSubTimeDefaultY;
  auto byHeight = [&](int h576, int h480, int h288, int h240) {
    switch (height) {
      case 576: y = h576; break;
      case 480: y = h480; break;
      case 288: y = h288; break;
      case 240: y = h240; break;
      default: y = kSubTimeDefaultY; break;
    }
  };
  switch (width) {
    case 320: x = 160, y = 215; break;
    case 352: x = 180, byHeight(550, 455, 255, 220); break;
    case 360: x = 190, byHeight(kSubTimeDefaultY, kSubTimeDefaultY, 260, 220); break;
    case 480:
      switch (height) {
        case 576: x = 305, y = 545; break;
        case 480: x = 305, y = 450; break;
        case 288: x = 310, y = 260; break;
        case 240: x = 310, y = 215; break;
        default: x = 320, y = kSubTimeDefaultY; break;
      }
      break;
    case 640:
      x = 460;
      y = height == 360 ? 330 : height == 480 ? 450 : kSubTimeDefaultY;
      break;
    case 704: x = 520, byHeight(540, 445, 265, 220); break;
    case 960: x = 750, byHeight(540, 445, 265, 220); break;
    case 1280: x = 1110, y = 690; break;
    default: break;
  }
}

void QcifTimePosition(int width, int height, int &x, int &y) {
  switch (width) {
    case 160: x = 80; break;
    case 240: x = 120; break;
    case 320: x = 200; break;
    case 352: x = 240; break;
    case 480: x = 340; break;
    case 640: x = 500; break;
    default: x = 65; break;  // 176 and any other width
  }
  switch (height) {
    case 120: y = 110; break;
    case 180: y = 155; break;
    case 240: y = 220; break;
    case 288: y = 260; break;
    case 360: y = 330; break;
    default: y = 130; break;  // 144 and any other height
  }
}

void HandOffToMainStream(CaptureEngine &engine, int channel, const StreamPicture &picture) {
  if (channel < 0 || channel >= kStreamChannels || !picture.record || !picture.buffer) return;
  StreamChannelState &state = StreamsOf(engine.Device())->At(StreamKind::kMain, channel);
  {
    FrameQueue &queue = engine.Queue(StreamKind::kMain, channel);
    plat::CsLock hold(queue.Lock());
    if (CaptureEnabled()) {
      CVideoBuffer *target = NextStreamBuffer(engine, StreamKind::kMain, channel, state);
      // The encoder lags by five pictures: this one is dropped (and counted) and the encoder not
      // woken.
      if (!target || target->ReadyMarker() == 1) {
        if (target) ++picture.record->droppedMainStream;
        return;
      }
      const uint8_t *source = SecondAreaFor(*picture.buffer, picture.width, picture.height);
      uint8_t *into = SecondAreaFor(*target, picture.width, picture.height);
      if (!source || !into)
        return RefuseStreamPicture("main-stream picture", channel, picture.width, picture.height, target->SecondLength());
      std::memcpy(into, source, PictureBytes(picture.width, picture.height));
      // The stream buffer has no preview side: the encoder's release frees it.
      target->SetReadyMarker(1);
      if (!queue.Push(EntryFor(channel, picture, picture.width, picture.height, target))) target->SetReadyMarker(0);
      Advance(state);
    }
  }
  engine.SignalWork(StreamKind::kMain, channel);
}

void HandOffToSubStream(CaptureEngine &engine, int channel, const StreamPicture &picture) {
  if (channel < 0 || channel >= kStreamChannels || !picture.record || !picture.buffer) return;
  StreamChannelState &state = StreamsOf(engine.Device())->At(StreamKind::kSub, channel);
  plat::CsLock hold(state.pictureLock);
  CVideoBuffer *target = TakeStreamBuffer(engine, StreamKind::kSub, channel, state);
  if (!target) return;
  const uint8_t *source = SecondAreaFor(*picture.buffer, picture.width, picture.height);
  uint8_t *into = DataAreaFor(*target, picture.width, picture.height);
  if (!source || !into)
    return RefuseStreamPicture("sub-stream picture", channel, picture.width, picture.height, target->DataRoom());
  std::memcpy(into, source, PictureBytes(picture.width, picture.height));
  target->SetReadyMarker(1);
  if (picture.record->osdOn.load())
    StampStreamTexts(engine.Device(), StreamKind::kSub, *picture.record, into, picture.width, picture.height);
  Queue(engine, StreamKind::kSub, channel, EntryFor(channel, picture, picture.width, picture.height, target), true);
  engine.SignalWork(StreamKind::kSub, channel);
  Advance(state);
}

void HandOffToQcifStream(CaptureEngine &engine, int channel, const StreamPicture &picture) {
  if (channel < 0 || channel >= kStreamChannels || !picture.record || !picture.buffer) return;
  StreamChannelState &state = StreamsOf(engine.Device())->At(StreamKind::kQcif, channel);
  plat::CsLock hold(state.pictureLock);
  CVideoBuffer *target = TakeStreamBuffer(engine, StreamKind::kQcif, channel, state);
  if (!target) return;
  const int halfWidth = picture.width / 2;
  const int halfHeight = picture.height / 2;
  const uint8_t *source = SecondAreaFor(*picture.buffer, picture.width, picture.height);
  uint8_t *into = DataAreaFor(*target, halfWidth, halfHeight);
  if (!source || !into) return RefuseStreamPicture("QCIF picture", channel, halfWidth, halfHeight, target->DataRoom());
  if (picture.record->videoLost.load())
    PaintQcifNoSignal(engine.Device(), *target, into, PictureBytes(halfWidth, halfHeight), halfWidth, halfHeight);
  else
    HalveYuy2(source, picture.width, into, halfWidth, halfHeight);
  target->SetReadyMarker(1);
  if (picture.record->osdOn.load())
    StampStreamTexts(engine.Device(), StreamKind::kQcif, *picture.record, into, halfWidth, halfHeight);
  Queue(engine, StreamKind::kQcif, channel, EntryFor(channel, picture, halfWidth, halfHeight, target), false);
  engine.SignalWork(StreamKind::kQcif, channel);
  Advance(state);
}

}  // namespace vexohw
