// The hand-off of a completed picture to a channel's three encoded streams (main, sub, QCIF):
// copy it into one of the stream's five stream buffers, stamp the stream's own on-screen text,
// queue it on the stream's frame queue and wake the stream's encoder thread.
//
// Threads: frame completion calls these on the device's completion thread while it holds the
// engine's buffer lock shared (CaptureEngine::BufferLock), so the picture sets stay valid for the
// call. Nothing is allocated; the picture is copied once, into the stream buffer.
//
// Ownership: the capture buffer stays frame completion's. The hand-offs only read its second area
// (the converted picture) for the duration of the call and never change its release state.
#pragma once

#include <cstdint>

#include "capture_services.h"

namespace vexohw {

class CaptureEngine;
class CVideoBuffer;
struct ChannelRecord;

// A completed picture as frame completion hands it to the streams.
struct StreamPicture {
  // The channel record serving the channel (its handle numbers the frames, its OSD text and
  // video-lost flag are read). Without a record the hand-off does nothing.
  ChannelRecord *record = nullptr;
  // The taken capture buffer; its second area holds the converted YUY2 picture.
  CVideoBuffer *buffer = nullptr;
  // Size of the converted picture (after de-interlacing and the full-size stage).
  int width = 0;
  int height = 0;
  uint8_t format = 0;  // the picture record's format byte
};

// Main stream: call for each picture the channel records (capture on, and the recorder divisor
// reached). Copies the picture while video capture is enabled and a stream buffer is free, and
// always wakes the main encoder thread. The caller releases the encoder side of the capture
// buffer right after the call returns, in every case.
void HandOffToMainStream(CaptureEngine &engine, int channel, const StreamPicture &picture);

// Sub stream and QCIF stream: call on every 2nd picture of the channel. Each stream keeps one of
// two such calls (every 4th picture) while it has a consumer and video capture is enabled. The
// QCIF stream is half width and half height; a channel without signal (the record's video-lost
// flag) gets the no-signal picture. The QCIF hand-off comes before frame completion paints the
// no-signal picture over the capture buffer, the sub hand-off after it.
void HandOffToSubStream(CaptureEngine &engine, int channel, const StreamPicture &picture);
void HandOffToQcifStream(CaptureEngine &engine, int channel, const StreamPicture &picture);

// The sub and QCIF streams stamp their texts through the on-screen text surfaces
// (OsdSurfaces()) numbered after the channels' own: the device's sub-stream surface (time font
// Arial 18, text font Arial 10 x 18) and its QCIF surface (time Arial 6 x 12, text Arial 12, and
// the no-signal caption). Both are used on the device's completion thread only.
inline constexpr int kSubStreamTextSurface = 8;
inline constexpr int kQcifStreamTextSurface = 9;

// Where the time goes on a sub-stream picture of width x height (recordTimeX: the channel
// record's time x, kept for widths the table does not know).
void SubTimePosition(int width, int height, int recordTimeX, int &x, int &y);
// Where the time goes on a QCIF picture of width x height.
void QcifTimePosition(int width, int height, int &x, int &y);

inline void HandOffToStream(CaptureEngine &engine, StreamKind kind, int channel, const StreamPicture &picture) {
  switch (kind) {
    case StreamKind::kMain: HandOffToMainStream(engine, channel, picture); break;
    case StreamKind::kSub: HandOffToSubStream(engine, channel, picture); break;
    case StreamKind::kQcif: HandOffToQcifStream(engine, channel, picture); break;
  }
}

}  // namespace vexohw
