// Reassembles the station's StreamChunk pieces into frames. The receive buffer takes what the
// socket delivers; Parse walks it from the start, appends each piece's payload to the frame
// buffer and offers the frame to the sink on the piece that completes it. Bytes that do not begin
// a valid piece header are skipped up to the next one; a header whose payload length is 0 or
// above 1400 is not valid (it is skipped like any other damage, so a forged length never makes
// the reader wait for bytes that cannot fit). A frame that would pass kMaxFrameLength is dropped
// with the piece that overflowed it. A frame the sink refuses stays and is offered again joined
// with the next one. Nothing is read or written past either buffer.
//
// Threads: one receive thread, under its player's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace client {

class ChunkAssembler {
 public:
  // Offered a whole frame; true when it was taken (the frame buffer is then emptied).
  using FrameSink = std::function<bool(const uint8_t *frame, size_t length)>;

  ChunkAssembler();

  // Where the next received bytes go, and how many fit (the buffer keeps one byte free).
  uint8_t *WriteArea() { return receive_.data() + pending_; }
  size_t FreeRoom() const;
  // Counts received bytes in and parses the whole pending buffer. Returns the bytes that were
  // pending when parsing began (new and carried-over).
  size_t Commit(size_t received, const FrameSink &sink);
  void Reset();

  size_t Pending() const { return pending_; }
  size_t FrameLength() const { return frameLength_; }

 private:
  void Parse(const FrameSink &sink);
  void Keep(size_t from);  // moves receive_[from..pending_) to the start

  std::vector<uint8_t> receive_;
  std::vector<uint8_t> frame_;
  size_t pending_ = 0;
  size_t frameLength_ = 0;
};

}  // namespace client
