#include "stream_delivery.h"

#include "capture_buffers.h"
#include "capture_engine.h"
#include "channel_table.h"
#include "device_channels.h"
#include "frame_queue.h"
#include "platform/clock.h"
#include "stream_encoders.h"
#include "stream_frame_header.h"
#include "stream_pictures.h"
#include "vexo_cap_app.h"
#include "video_hardware_driver.h"

namespace vexohw {
namespace {

// The picture a queued entry describes: the main stream's copy sits in the stream buffer's second
// area, the sub and QCIF copies in its data area. Null when the entry does not fit its buffer.
const uint8_t *QueuedPicture(const FrameQueueEntry &entry, StreamKind kind) {
  if (entry.length < 0 || static_cast<size_t>(entry.length) != PictureBytes(entry.width, entry.height)) return nullptr;
  return kind == StreamKind::kMain ? SecondAreaFor(*entry.buffer, entry.width, entry.height)
                                   : DataAreaFor(*entry.buffer, entry.width, entry.height);
}

bool DeliveryCaptureEnabled() { return TheApp().captureActive.load() != 0; }

}  // namespace

std::atomic<uint32_t> &SequenceCounter(StreamKind kind, int handle) {
  ChannelTables &tables = TheApp().Tables();
  const auto index = static_cast<size_t>(InTable(handle) ? handle : 0);
  switch (kind) {
    case StreamKind::kSub: return tables.subSequence[index];
    case StreamKind::kQcif: return tables.qcifSequence[index];
    default: return tables.mainSequence[index];
  }
}

uint16_t MainStreamAux(int packetSize, int packetHeaderSize) {
  const int payload = packetSize - packetHeaderSize;
  if (payload <= 0) return 0;
  return static_cast<uint16_t>(payload * 3 / 4);
}

bool DeliverVideoFrame(StreamKind kind, int handle, uint8_t *frame, uint32_t payload, uint8_t frameType, int width,
                       int height, uint16_t aux) {
  if (!InTable(handle) || !frame) return false;
  CVexoCapApp &app = TheApp();
  const auto k = static_cast<size_t>(kind);
  plat::CsLock hold(app.deliveryLocks[k]);
  CallbackSlot<EncodedFrameCallback> &slot = app.streams[k];
  if (!slot.IsSet()) return false;
  const uint32_t sequence = NextVideoSequence(SequenceCounter(kind, handle));
  const StreamFrameHeader header = VideoFrameHeader(payload, frameType, sequence, plat::TickCount(),
                                                    static_cast<uint16_t>(width), static_cast<uint16_t>(height), aux);
  WriteStreamFrameHeader(header, frame);
  return slot.Invoke(handle, static_cast<const uint8_t *>(frame), static_cast<int>(header.length),
                     static_cast<int>(frameType));
}

bool DeliverAudioBlock(int handle, uint8_t *frame, uint32_t samples) {
  if (!InTable(handle) || !frame) return false;
  CVexoCapApp &app = TheApp();
  for (StreamKind kind : {StreamKind::kMain, StreamKind::kSub, StreamKind::kQcif}) {
    const auto k = static_cast<size_t>(kind);
    plat::CsLock hold(app.deliveryLocks[k]);
    CallbackSlot<EncodedFrameCallback> &slot = app.streams[k];
    if (!slot.IsSet()) continue;
    const uint32_t sequence = NextAudioSequence(SequenceCounter(kind, handle));
    const StreamFrameHeader header = AudioFrameHeader(samples, sequence, plat::TickCount());
    WriteStreamFrameHeader(header, frame);
    slot.Invoke(handle, static_cast<const uint8_t *>(frame), static_cast<int>(header.length),
                static_cast<int>(FRAME_TYPE_AUDIO));
  }
  return true;
}

void EncodeStreamPass(CaptureEngine &engine, StreamKind kind, int channel) {
  if (channel < 0 || channel >= kStreamChannels) return;
  CVideoHardwareDriver &device = engine.Device();
  const std::shared_ptr<DeviceStreams> streams = StreamsOf(device);
  const DeviceChannels *channels = engine.Channels();
  FrameQueue &queue = engine.Queue(kind, channel);
  const bool main = kind == StreamKind::kMain;
  const DecoderState &decoder = device.Decoder();
  const uint16_t aux = main ? MainStreamAux(decoder.packetSize, decoder.packetHeaderSize) : kSubStreamAux;

  bool delivered = false;  // an earlier picture of this pass reached the host
  uint8_t lastType = 0;
  for (;;) {
    FrameQueueEntry entry;
    {
      plat::CsLock hold(queue.Lock());
      if (!queue.Pop(entry)) break;
    }
    if (!entry.buffer) break;
    const int handle = entry.record ? entry.record->handle.load() : -1;
    const uint8_t *picture = QueuedPicture(entry, kind);

    if (main && (!channels || channels->Consumers(StreamKind::kMain, channel) <= 0)) {
      // Nobody takes the main stream: keep the encoder sized for the pictures, and repeat the last
      // frame type as a header without payload when this pass already delivered one.
      std::shared_ptr<Xvid_Encoder> encoder;
      if (picture) encoder = streams->EncoderFor(device, channels, kind, channel, entry.width, entry.height);
      if (delivered) {
        uint8_t header[kStreamFrameHeaderBytes];
        DeliverVideoFrame(kind, handle, header, 0, lastType, encoder ? encoder->Width() : entry.width,
                          encoder ? encoder->Height() : entry.height, aux);
      }
    } else if (picture) {
      const std::shared_ptr<Xvid_Encoder> encoder = streams->EncoderFor(device, channels, kind, channel, entry.width, entry.height);
      int encoderKind = 0;
      const int bytes = encoder && DeliveryCaptureEnabled() ? encoder->Encode(picture, encoderKind) : 0;
      if (bytes > 0) {
        const uint8_t type = FrameTypeOfKind(encoderKind);
        if (type == 0) {
          // An encoder that reports an unknown frame kind is not trusted again (main stream); the
          // sub and QCIF streams just drop the frame.
          if (main) streams->Recreate(device, channels, kind, channel, entry.width, entry.height);
        } else if (DeliverVideoFrame(kind, handle, encoder->OutputArea(), static_cast<uint32_t>(bytes), type,
                                     encoder->Width(), encoder->Height(), aux)) {
          delivered = true;
          lastType = type;
        }
      }
    }

    // The stream buffer is free for the next hand-off, whatever became of its picture.
    if (main) {
      plat::CsLock hold(queue.Lock());
      entry.buffer->SetReadyMarker(0);
    } else {
      entry.buffer->SetReadyMarker(0);
    }
  }
}

}  // namespace vexohw
