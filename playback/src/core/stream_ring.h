// StreamRing: the input ring of a stream player and the parser that takes whole frames out of it.
// A host pushes pieces of a live frame stream of any size (Write); the parser (Step) finds the
// frames by their headers (either form, frame_header.h), resynchronising a byte at a time over
// anything that is not a header, and hands each whole frame to the player.
//
// Positions: read R, write W, data end E (byte offsets into the ring). Linear: the unread bytes
// are R..E and W equals E. Wrapped (the writer went back to the ring's start while the reader was
// still behind E): the unread bytes are R..E followed by 0..W, and W <= R. A frame that crosses E
// is copied whole into the assembly buffer; every other frame is handed over in place.
//
// Bounds: a header whose length exceeds the ring could never be taken and would stall the stream
// for good, so it counts as damage and is skipped over. Nothing is read from the ring's start
// before the writer has put it there, and the resynchronisation stops while fewer than a whole
// header's bytes are left, so a header split between two pieces is never skipped.
//
// Threads: none of its own; the owner serialises Write and Step (the player lock).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "frame_header.h"

namespace vexoplay {

class StreamRing {
 public:
  // Spare bytes behind the ring's end.
  static constexpr uint32_t kSlack = 255;
  // The bytes the parser needs before it judges a header (the longer form).
  static constexpr uint32_t kHeaderWindow = kFrameHeaderBytes;

  // Frees any ring and allocates one of size bytes (and the slack); empty positions. False, with
  // no ring, when the memory cannot be had.
  bool Allocate(uint32_t size);
  void Free();
  // Drops everything buffered: R, W, E := 0, linear.
  void Clear();

  // Stores a piece: 1, or 0 when it does not fit (the piece is not kept; the host may offer it
  // again later). Linear: a piece that does not fit before the ring's end goes to the ring's start
  // once the reader has freed its length there.
  int Write(const uint8_t *data, uint32_t length);

  // The player's hand-over of one whole frame (header and payload); false when the frame is not
  // due yet, which leaves it unread for a later step.
  using Deliver = std::function<bool(const FrameHeader &header, std::span<const uint8_t> frame)>;

  enum class StepResult {
    kIdle,     // nothing to do until more bytes come
    kFrame,    // one frame handed over and consumed
    kNotDue,   // a whole frame is there, its time has not come
    kSkipped,  // bytes that are not a header were skipped (a header may be next)
  };
  // At most one frame, or one resynchronisation scan. A frame is taken once at least one byte
  // after it has arrived (a frame ending exactly where the data ends waits).
  StepResult Step(const Deliver &deliver);

  uint32_t Size() const { return size_; }
  bool Allocated() const { return !ring_.empty(); }
  uint64_t consumed = 0;  // bytes parsed (frames and skipped bytes) since the open or SetPlayPos

  // For tests and notes.
  uint32_t ReadPosition() const { return r_; }
  uint32_t WritePosition() const { return w_; }
  uint32_t DataEnd() const { return e_; }
  bool Linear() const { return linear_ != 0; }

 private:
  enum class HeaderState { kValid, kInvalid, kNeedMore };
  uint32_t Unread() const;
  uint8_t Peek(uint32_t offset) const;
  HeaderState HeaderAt(uint32_t unread, FrameHeader &header) const;
  void Advance(uint32_t count);

  std::vector<uint8_t> ring_;
  std::vector<uint8_t> assembly_ = std::vector<uint8_t>(2048);
  uint32_t size_ = 0;
  uint32_t r_ = 0;
  uint32_t w_ = 0;
  uint32_t e_ = 0;
  int linear_ = 1;
};

}  // namespace vexoplay
