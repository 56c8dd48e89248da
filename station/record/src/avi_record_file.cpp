/*
 * Writes the station's record files as AVI files with one video and one PCM audio stream through
 * avi::Writer, and completes files found left without an index. A CAviFileObj is configured with
 * the setters, SetVideoFormat and SetAudioFormat, then opened; WriteVideo and WriteAudio add
 * chunks; Close or Discard writes the index and either hands a row for the file to the row sink or
 * deletes the file. Closing clears the video format and disables audio, so each Open needs both
 * set again. Every public member holds the object's mutex; CloseLocked runs under it.
 */
#include "station/record/avi_record_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "avi/avi_reader.h"
#include "platform/byte_order.h"
#include "station/core/station_helpers.h"
#include "vexohw.h"

namespace station {

namespace {

// Stream indexes in the order Open hands the streams to Create: video chunks go to stream 0
// ("00dc"), audio to stream 1 ("01wb").
constexpr size_t kVideoStream = 0;
constexpr size_t kAudioStream = 1;
// The audio format block: a WAVEFORMATEX followed by one 16-bit value.
constexpr size_t kAudioFormatSize = 20;
constexpr uint16_t kAudioFormatTrailer = 8000;
constexpr uint32_t kAudioSuggestedBufferSize = 8000;

// Fits a size into the stream header's 16-bit frame rectangle, e.g. a width of 40000 becomes
// 32767.
int16_t Clamp16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// Readers take the audio stream's suggested buffer size as the block they read at a time.
void SetAudioBlockSize(avi::Writer &file) {
  // Changed only when the file is open, has an audio stream and holds an audio chunk; otherwise
  // the 8000 set by Open stays.
  const uint32_t largestBlock = file.LargestChunk(kAudioStream);
  if (file.IsOpen() && file.StreamCount() > kAudioStream && largestBlock > 0)
    file.Header(kAudioStream).suggestedBufferSize = largestBlock;
}

// Takes up a record file whose writer stopped before its index (see avi::Writer::Resume).
int ResumeRecordFile(avi::Writer &file, const std::string &path) {
  return file.Resume(path, [](size_t stream, const uint8_t *data, size_t size) {
    return stream == kVideoStream && size >= STREAM_FRAME_HEADER_SIZE && data[9] == FRAME_TYPE_I ? avi::kAviifKeyFrame : 0u;
  });
}

}  // namespace

void FinishInterruptedRecordFile(const std::string &path) {
  avi::Reader reader;
  const avi::OpenResult state = reader.Open(path);
  reader.Close();
  // A complete file, or one that cannot be opened, is left as it is.
  if (state == avi::OpenResult::kOk || state == avi::OpenResult::kCannotOpen) return;
  if (state != avi::OpenResult::kNoIndex) {
    // Headers cut short: the station was killed while it created the file.
    struct stat st {};
    // Only a regular file under 4096 bytes is deleted; a larger file with broken headers is kept
    // untouched.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size < 4096) {
      LogDebug("record file %s has no complete header: deleted\n", path.c_str());
      ::unlink(path.c_str());
    }
    return;
  }
  avi::Writer file;
  const int resumed = ResumeRecordFile(file, path);
  // A file that cannot be resumed is kept as it is and only logged.
  if (resumed != 0) {
    LogDebug("record file %s left unfinished cannot be completed (error %d)\n", path.c_str(), resumed);
    return;
  }
  // A resumed file without any video chunk is abandoned instead of finished, then removed.
  if (file.Chunks(kVideoStream) == 0) {
    file.Abandon();
    ::unlink(path.c_str());
    LogDebug("record file %s left unfinished without video: deleted\n", path.c_str());
    return;
  }
  SetAudioBlockSize(file);
  const int finished = file.Finish();
  LogDebug("record file %s left unfinished: %s\n", path.c_str(), finished == 0 ? "completed" : "cannot be completed");
}

CAviFileObj::CAviFileObj(RowSink rowSink, uint64_t maxFileBytes)
    : rowSink_(std::move(rowSink)), maxFileBytes_(maxFileBytes) {}

CAviFileObj::~CAviFileObj() { Close(); }

void CAviFileObj::SetStartTime(const plat::LocalDateTime &start) {
  std::lock_guard<std::mutex> hold(lock_);
  startTime_ = start;
}

void CAviFileObj::SetFileName(const std::string &name) {
  std::lock_guard<std::mutex> hold(lock_);
  fileName_ = name;
}

void CAviFileObj::SetChannel(int channel) {
  std::lock_guard<std::mutex> hold(lock_);
  channel_ = channel;
}

void CAviFileObj::SetAudioValues(int samplesPerSec, int channels, int bitsPerSample) {
  std::lock_guard<std::mutex> hold(lock_);
  audioRate_ = samplesPerSec;
  audioChannels_ = channels;
  audioBits_ = bitsPerSample;
}

int CAviFileObj::SetVideoFormat(uint32_t fccType, int width, int height, int rate, int scale) {
  std::lock_guard<std::mutex> hold(lock_);
  // A zero type, a non-positive size or scale is refused; a negative rate is kept as 0, which
  // later gives a main header of 0 microseconds per frame.
  if (fccType == 0 || width <= 0 || height <= 0 || scale <= 0) return kAviInvalidArg;
  if (open_) return kAviOk;  // the open file keeps its format
  videoFccType_ = fccType;
  width_ = width;
  height_ = height;
  rate_ = std::max(rate, 0);
  scale_ = scale;
  return kAviOk;
}

int CAviFileObj::GetVideoInfo(uint32_t &fccHandler, int &width, int &height, int &rate, int &scale) {
  std::lock_guard<std::mutex> hold(lock_);
  // Besides reporting, sets the video type, so a following Open passes its format check.
  videoFccType_ = kFccVideo;
  fccHandler = avi::kXvid;
  width = width_;
  height = height_;
  rate = rate_;
  scale = scale_;
  return kAviOk;
}

int CAviFileObj::SetAudioFormat(int disable) {
  std::lock_guard<std::mutex> hold(lock_);
  // A disabled audio stream leaves state -1, which makes Open refuse.
  if (disable != 0) {
    audioState_ = -1;
    return kAviInvalidArg;
  }
  audioState_ = 0;
  audioSamplesPerWrite_ = 1;
  return kAviOk;
}

int CAviFileObj::GetAudioState(int &state) {
  std::lock_guard<std::mutex> hold(lock_);
  state = audioState_;
  return kAviOk;
}

int CAviFileObj::Open(const std::string &path, int) {
  std::lock_guard<std::mutex> hold(lock_);
  if (audioState_ != 0 || videoFccType_ == 0) return kAviInvalidArg;
  if (open_) return kAviFail;

  avi::MainHeader main;
  // For example scale 1 and rate 25 give 1000000 * 1 / 25 = 40000 microseconds per frame.
  main.microSecPerFrame = rate_ > 0 ? static_cast<uint32_t>(1000000ull * static_cast<uint64_t>(scale_) / static_cast<uint64_t>(rate_)) : 0;
  main.width = static_cast<uint32_t>(width_);
  main.height = static_cast<uint32_t>(height_);

  // Two bytes per pixel: 704 x 576 gives 811008 bytes.
  const uint32_t pictureBytes = static_cast<uint32_t>(width_) * static_cast<uint32_t>(height_) * 2u;
  avi::StreamSetup video;
  video.header.type = avi::kStreamVideo;
  video.header.handler = avi::kXvid;
  video.header.scale = static_cast<uint32_t>(scale_);
  video.header.rate = static_cast<uint32_t>(rate_);
  video.header.suggestedBufferSize = pictureBytes;
  video.header.quality = 0xFFFFFFFFu;
  video.header.frame = {0, 0, Clamp16(width_), Clamp16(height_)};
  avi::BitmapInfoHeader bih;
  bih.width = width_;
  bih.height = height_;
  bih.planes = 1;
  bih.bitCount = 16;
  bih.compression = avi::kXvid;
  bih.sizeImage = pictureBytes;
  video.format.resize(avi::kBitmapInfoHeaderSize);
  avi::PutBitmapInfoHeader(video.format.data(), bih);
  video.chunkId = avi::StreamChunkId(0, 'd', 'c');

  avi::StreamSetup audio;
  audio.header.type = avi::kStreamAudio;
  audio.header.scale = 1;
  audio.header.rate = static_cast<uint32_t>(audioRate_);
  audio.header.suggestedBufferSize = kAudioSuggestedBufferSize;
  // Bytes per sample frame: one channel of 16 bits gives 2, so 8000 samples per second give 16000
  // bytes per second.
  audio.header.sampleSize = static_cast<uint32_t>(audioChannels_ * audioBits_ / 8);
  avi::WaveFormat wave;
  wave.formatTag = 1;  // PCM
  wave.channels = static_cast<uint16_t>(audioChannels_);
  wave.samplesPerSec = static_cast<uint32_t>(audioRate_);
  wave.blockAlign = static_cast<uint16_t>(audioChannels_ * audioBits_ / 8);
  wave.avgBytesPerSec = wave.samplesPerSec * wave.blockAlign;
  wave.bitsPerSample = static_cast<uint16_t>(audioBits_);
  audio.format.resize(kAudioFormatSize);
  avi::PutWaveFormat(audio.format.data(), wave);
  // The 16-bit value after the WAVEFORMATEX completes the 20-byte format block.
  plat::PutLe16(audio.format.data() + avi::kWaveFormatSize, kAudioFormatTrailer);
  audio.chunkId = avi::StreamChunkId(1, 'w', 'b');

  // On failure nothing is marked open and the format stays set, so Open can be tried again.
  if (file_.Create(path, main, {video, audio}, maxFileBytes_) != 0) return kAviErrFileOpen;
  path_ = path;
  bytesWritten_ = 0;
  videoSampleCounter_ = 0;
  audioSampleCounter_ = 0;
  open_ = true;
  return kAviOk;
}

int CAviFileObj::Close() {
  std::lock_guard<std::mutex> hold(lock_);
  return CloseLocked(false);
}

int CAviFileObj::Discard() {
  std::lock_guard<std::mutex> hold(lock_);
  return CloseLocked(true);
}

int CAviFileObj::CloseLocked(bool discard) {
  // A closed object reports kAviFail and neither deletes a file nor sends a row.
  if (!open_) return kAviFail;
  SetAudioBlockSize(file_);
  audioState_ = -1;
  audioSampleCounter_ = 0;
  audioSamplesPerWrite_ = 0;
  videoFccType_ = 0;
  width_ = height_ = rate_ = scale_ = 0;
  videoSampleCounter_ = 0;

  const plat::LocalDateTime end = plat::LocalTime();
  // A write that failed (the drive full) left the file without index: what it holds is kept,
  // indexed as far as the drive lets it; the next start completes it otherwise.
  if (!file_.IsOpen() && bytesWritten_ != 0 && ResumeRecordFile(file_, path_) == 0) SetAudioBlockSize(file_);
  const int finished = file_.Finish();
  int result = finished == 0 ? kAviOk : kAviErrFileWrite;
  // A file with no video bytes, such as one that never got a key frame, is deleted even on Close,
  // and no row is sent.
  if (bytesWritten_ != 0 && !discard) {
    if (rowSink_) rowSink_({channel_, fileName_, path_, startTime_, end});
  } else {
    ::unlink(path_.c_str());
  }
  open_ = false;
  return result;
}

int CAviFileObj::WriteVideo(const uint8_t *packet, int length, int key, int skip) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!open_ || !file_.IsOpen() || !packet || length <= 0) return kAviInvalidArg;
  // Frames before the first key frame are dropped but reported as written, so the caller keeps
  // feeding frames.
  if (bytesWritten_ == 0 && key != 1) return kAviOk;  // a file starts with a key frame
  if (skip != 0) {
    // A skipped frame is stored as an empty chunk, which keeps the video's frame count and timing.
    if (file_.WriteChunk(kVideoStream, nullptr, 0, 0) == avi::WriteStatus::kOk) ++videoSampleCounter_;
    return kAviOk;
  }
  switch (file_.WriteChunk(kVideoStream, packet, static_cast<size_t>(length), key == 1 ? avi::kAviifKeyFrame : 0)) {
    case avi::WriteStatus::kOk:
      videoSampleCounter_ += videoSamplesPerWrite_;
      bytesWritten_ += static_cast<uint64_t>(length);
      return kAviOk;
    // A full drive is told apart from other write errors so the caller can react to it.
    case avi::WriteStatus::kFull:
      return kAviErrFileFull;
    default:
      return kAviErrFileWrite;
  }
}

int CAviFileObj::WriteAudio(const uint8_t *packet, int length, int skip) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!open_ || !file_.IsOpen()) return kAviInvalidArg;
  // A block shorter than its own header carries nothing to store.
  if (!packet || length < STREAM_FRAME_HEADER_SIZE) return kAviInvalidArg;
  if (skip != 0) {
    ++audioSamplesPerWrite_;
    return kAviOk;
  }
  switch (file_.WriteChunk(kAudioStream, packet + STREAM_FRAME_HEADER_SIZE,
                           static_cast<size_t>(length - STREAM_FRAME_HEADER_SIZE), 0)) {
    case avi::WriteStatus::kOk:
      ++audioSampleCounter_;
      return kAviOk;
    case avi::WriteStatus::kFull:
      return kAviErrFileFull;
    default:
      return kAviErrFileWrite;
  }
}

bool CAviFileObj::IsOpen() {
  std::lock_guard<std::mutex> hold(lock_);
  return open_;
}

// Unlike IsOpen, false once a failed write closed the underlying file while the object is still
// open.
bool CAviFileObj::Writable() {
  std::lock_guard<std::mutex> hold(lock_);
  return open_ && file_.IsOpen();
}

std::string CAviFileObj::Path() {
  std::lock_guard<std::mutex> hold(lock_);
  return path_;
}

uint64_t CAviFileObj::FinishedBytes() {
  std::lock_guard<std::mutex> hold(lock_);
  return file_.FinishedBytes();
}

// Counts video payload bytes only; audio chunks do not add to it.
uint64_t CAviFileObj::BytesWritten() {
  std::lock_guard<std::mutex> hold(lock_);
  return bytesWritten_;
}

}  // namespace station
