/*
 * Copies a frame header's fields into an index entry, and empties the fixed table by overwriting
 * every entry with a default, empty one.
 */
#include "frame_index.h"

#include <algorithm>

namespace vexoplay {

void FrameIndexEntry::TakeHeader(const FrameHeader &h) {
  timestamp = h.timestamp;
  magic = h.magic;
  frameSeq = h.frameSeq;
  length = h.length;
  frameType = h.frameType;
  frameCheck = h.frameCheck;
  width = h.width;
  height = h.height;
  aux = h.aux;
  kind = h.kind;
}

void FrameIndex::Reset() { std::fill(entries_.begin(), entries_.end(), FrameIndexEntry{}); }

}  // namespace vexoplay
