// Encoding and delivery of the three encoded streams: the encoder threads' passes over their
// frame queues, and the framing of every video frame and audio block behind a StreamFrameHeader
// on its way to the host's EncodedFrameCallback of the stream.
//
// Delivery rules: a frame goes to a stream only while the host has registered that stream's
// callback; the stream's sequence counter of the channel handle is incremented and stamped, the
// header written, and the callback called, all under the library-wide delivery lock of the
// stream, so frames of one stream (video and audio, all channels and devices) reach the host one
// at a time and in sequence order. The frame belongs to the library and is valid only during the
// call.
#pragma once

#include <atomic>
#include <cstdint>

#include "capture_services.h"

namespace vexohw {

class CaptureEngine;

// One pass of a stream's encoder thread of a channel (0..7): encodes and delivers the queued
// pictures in order and releases their stream buffers. Runs with the engine's buffer lock held
// shared. The main stream encodes only while the channel has a main consumer.
void EncodeStreamPass(CaptureEngine &engine, StreamKind kind, int channel);

// Delivers one audio block of a channel handle to the main, sub and QCIF streams in that order,
// to each whose callback is registered. frame: 28 bytes of header room followed by samples
// unsigned 8-bit samples (8000 Hz, mono); the header is written into the room for each stream
// (only its sequence number differs). The device's event thread. False for a handle outside
// 0..127.
bool DeliverAudioBlock(int handle, uint8_t *frame, uint32_t samples);

// Delivers one video frame of a channel handle to a stream when its callback is registered:
// frame holds 28 bytes of header room and payload encoded bytes. False when nothing was called.
bool DeliverVideoFrame(StreamKind kind, int handle, uint8_t *frame, uint32_t payload, uint8_t frameType, int width,
                       int height, uint16_t aux);

// The stream's sequence counter of a channel handle (0..127).
std::atomic<uint32_t> &SequenceCounter(StreamKind kind, int handle);

// aux of the device's main-stream frames: (packet size - header size) x 3 / 4, the audio samples
// per channel in one of its audio blocks.
uint16_t MainStreamAux(int packetSize, int packetHeaderSize);

}  // namespace vexohw
