// CAviFileObj: one record file of one channel. A RIFF AVI with a video stream whose samples are
// the whole frames as the capture library delivered them (28-byte StreamFrameHeader and MPEG-4
// payload, 'XVID') and an audio stream of the audio blocks' 8 kHz mono 8-bit PCM payloads, and
// the 'idx1' index with key-frame flags. Closing a file that received video reports its record
// row; a file that received no video is deleted instead.
//
// Results are HRESULT-style ints: 0 or positive for success.
//
// Threads: every operation takes the object's lock for its whole duration. The station uses each
// object on its record writer thread only (record_writer.h).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "avi/avi_writer.h"
#include "platform/clock.h"

namespace station {

inline constexpr int kAviOk = 0;
inline constexpr int kAviInvalidArg = static_cast<int>(0x80070057u);  // E_INVALIDARG
inline constexpr int kAviFail = static_cast<int>(0x80004005u);        // E_FAIL
inline constexpr int kAviErrFileWrite = static_cast<int>(0x80044067u);  // AVIERR_FILEWRITE
inline constexpr int kAviErrFileOpen = static_cast<int>(0x80044069u);   // AVIERR_FILEOPEN
// The file reached its size limit: the sample was not written; go on in a new file.
inline constexpr int kAviErrFileFull = static_cast<int>(0x80044078u);

// Open mode of the station: create and write.
inline constexpr int kAviCreateWrite = 0x1001;

inline constexpr uint32_t kFccVideo = avi::kStreamVideo;

// Completes a record file that a killed station left unfinished (RIFF length 0, no index): the
// frames written before are kept and indexed, key frames by their frame headers, and the rest
// cut off. A file that kept no video frame, and one too short to hold its headers, is deleted as
// the writer deletes a file without video. Finished files and files of other kinds are left as
// they are. Runs on the record-table rebuild's thread, before recording starts.
void FinishInterruptedRecordFile(const std::string &path);

// The row a closed file leaves for the record table.
struct ClosedRecordFile {
  int channel = 0;
  std::string name;
  std::string path;
  plat::LocalDateTime start;
  plat::LocalDateTime end;
};

class CAviFileObj {
 public:
  // Receives the row of each file closed with video in it, on the closing thread.
  using RowSink = std::function<void(const ClosedRecordFile &)>;

  explicit CAviFileObj(RowSink rowSink = nullptr, uint64_t maxFileBytes = avi::kMaxFileBytes);
  virtual ~CAviFileObj();  // Close
  CAviFileObj(const CAviFileObj &) = delete;
  CAviFileObj &operator=(const CAviFileObj &) = delete;

  // Set by the creator.
  void SetStartTime(const plat::LocalDateTime &start);
  void SetFileName(const std::string &name);
  void SetChannel(int channel);
  // The three station-wide audio values SetAudioFormat uses (8000 Hz, 1 channel, 8 bits).
  void SetAudioValues(int samplesPerSec, int channels, int bitsPerSample);

  virtual int Open(const std::string &path, int mode);
  // Writes the index and the headers, then reports the row (video written) or deletes the file
  // (none written). kAviFail when not open.
  virtual int Close();
  // Closes and deletes the file whatever it holds; no row. kAviFail when not open.
  int Discard();
  virtual int SetVideoFormat(uint32_t fccType, int width, int height, int rate, int scale);
  virtual int GetVideoInfo(uint32_t &fccHandler, int &width, int &height, int &rate, int &scale);
  virtual int SetAudioFormat(int disable);
  virtual int GetAudioState(int &state);
  // packet: the whole frame with its StreamFrameHeader; key 1 for a key frame; skip != 0 leaves
  // an empty sample in its place.
  virtual int WriteVideo(const uint8_t *packet, int length, int key, int skip);
  // packet: the whole audio block with its header; the payload after the 28 header bytes is stored.
  virtual int WriteAudio(const uint8_t *packet, int length, int skip);

  bool IsOpen();
  // Open and still writing: false once a write failed (the file then waits for its close).
  bool Writable();
  std::string Path();
  // What the file would hold if it were closed now.
  uint64_t FinishedBytes();
  // Total length of the video samples written; 0: the file holds no video.
  uint64_t BytesWritten();

 private:
  int CloseLocked(bool discard);

  std::mutex lock_;
  RowSink rowSink_;
  uint64_t maxFileBytes_;
  plat::LocalDateTime startTime_;
  std::string fileName_;
  int channel_ = 0;
  std::string path_;
  avi::Writer file_;

  // Video stream info and format.
  uint32_t videoFccType_ = 0;
  int width_ = 0, height_ = 0, rate_ = 0, scale_ = 0;
  int videoSampleCounter_ = 0;
  int videoSamplesPerWrite_ = 1;

  // Audio: state -1 no format, 0 format set.
  int audioState_ = -1;
  int audioRate_ = 8000, audioChannels_ = 1, audioBits_ = 8;
  int audioSampleCounter_ = 0;
  int audioSamplesPerWrite_ = 0;

  uint64_t bytesWritten_ = 0;
  bool open_ = false;
};

}  // namespace station
