// CSearchFile: answers "where is time t" and "how long is the file" without reading the file from
// the front. It finds the file's last frame by scanning backwards from the end, predicts the
// index's entry count from the frame sequence numbers (video frames and audio blocks share one
// sequence), and for a raw frame stream estimates a time's byte position from the averages of the
// entries indexed so far, refining it in 64 KB windows. Made for one request, then deleted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avi_file.h"
#include "frame_index.h"
#include "media_file.h"

namespace vexoplay {

class CSearchFile {
 public:
  // indexed: the entries the player has indexed; key1, key2: its first and second key-frame
  // timestamps (0 when unknown).
  CSearchFile(uint32_t indexed, uint32_t key1, uint32_t key2);

  // Opens path by its extension, takes the averages of the indexed entries of index and finds the
  // last frame; 1, or 0 for an unknown extension or a file that cannot be opened.
  int OpenAndMeasure(const std::string &path, FrameIndex &index);
  // The position of t ms after the file's first frame, then the key frame from there on.
  void FindPosition(uint32_t t);

  uint32_t PredictedCount() const { return predicted_; }
  uint32_t FoundEntry() const { return foundEntry_; }
  uint32_t FoundOffset() const { return foundOffset_; }
  uint32_t KeyFrameEntry() const { return keyFrameEntry_; }

 private:
  void TakeAverages();
  void FindLastFrame();
  bool LastRawHeader(FrameHeader &last);
  size_t ReadRaw(uint64_t offset, size_t count);
  int ScanWindow(uint64_t windowStart, size_t bytes, uint64_t &foundPosition);
  void ScanForKeyFrame();
  uint32_t EntryOf(const FrameHeader &h) const { return h.frameSeq - (*index_)[0].frameSeq; }

  std::unique_ptr<CMediaFile> raw_;
  std::unique_ptr<CAviFile> avi_;
  int kind_ = -1;
  FrameIndex *index_ = nullptr;
  uint32_t predicted_ = 0;
  uint64_t fileSize_ = 0;  // bytes (raw) or video samples (AVI)
  std::vector<uint8_t> window_;
  int avgMsPerEntry_ = 0;
  int avgMsPerVideo_ = 0;
  int avgBytesPerEntry_ = 0;
  uint32_t indexed_;
  uint32_t target_ = 0;
  uint32_t foundOffset_ = 0;
  uint32_t foundEntry_ = 0;
  uint32_t key1_, key2_;
  uint32_t keyFrameEntry_ = 0;
};

}  // namespace vexoplay
