// Snapshot pictures: the manual snapshot of the main window (a BMP file and a viewer window), the
// picture conversions, the BMP writer with its resampling to the recording size, and the alarm
// pictures' JPEG writer.
//
// Threads: TakeSnapshot, SnapshotImage and SaveBmp run on the main thread; SaveAlarmJpeg and
// JpegFile on the alarm worker's thread. They share no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "station/core/record_storage.h"
#include "station/record/capture_api.h"
#include "station/record/capture_channels.h"

namespace station {

// The grab buffer a snapshot starts with; it grows to the picture's size when the picture is
// larger (a 1920 x 1080 picture needs 4,147,204 bytes).
inline constexpr size_t kGrabBufferBytes = 2u * 1024u * 1024u;
// Message texts of the snapshot command.
inline constexpr int kStringCaptureImageFail = 494;  // "Capture Image Fail"
inline constexpr int kStringDiskFull = 493;          // "Disk is full"

// A YUY2 picture as GetOriginalImage writes it: u16 width, u16 height (host order), then the
// pixels, rows top to bottom.
struct RawPicture {
  int width = 0;
  int height = 0;
  const uint8_t *yuy2 = nullptr;  // width x height x 2 bytes
};

// Reads the header of a grabbed picture. False when size cannot hold the header or the pixels it
// announces, or a side is 0.
bool ParseOriginalImage(const uint8_t *buffer, size_t size, RawPicture &picture);

// Copies the last picture of the capture channel `handle` into buffer, which starts with
// initialBytes (when smaller) and grows to whatever the picture needs. 0 on success with buffer
// resized to the bytes written; the library's non-zero result otherwise.
int GrabOriginalImage(const CaptureApi &capture, int handle, std::vector<uint8_t> &buffer,
                      size_t initialBytes = kGrabBufferBytes);

// The picture as blue, green, red bytes, rows top to bottom: for each pair (Y0, U, Y1, V), with
// d = V - 128 and e = U - 128, R = Y + 1.375 d, G = Y - 0.34375 e - 0.703125 d, B = Y + 1.734375 e,
// limited to 0..255 and truncated. Empty for a picture without pixels.
std::vector<uint8_t> YuyvToBgr(const RawPicture &picture);

// Writes a snapshot BMP file: the picture (blue, green, red rows, bottom row first) resized to
// the recording size (704 wide when it is at most 480 wide, at least 576 high) with a Lanczos
// filter on its BT.601 planes, as a 24-bit bottom-up file. False when nothing could be written.
bool SaveBmp(const std::string &path, const uint8_t *bottomUpBgr, int width, int height);

// Writes an alarm picture as a JPEG file (quality 75), the right way up. 1 written, 0 not.
int SaveAlarmJpeg(const RawPicture &picture, const std::string &path);

// The JPEG writer of the alarm pictures.
struct JpegFile {
  // Swaps row i with row rows - 1 - i. 1, or 0 when its row buffer cannot be had.
  static int FlipRows(uint8_t *buffer, size_t rowBytes, int rows);
  // Writes red, green, blue rows (top first) as a baseline JPEG file. colour 1 (three components)
  // is the only one the station uses; anything else writes nothing. 1 written, 0 not.
  static int WriteRgbJpeg(const char *path, const uint8_t *rgb, int width, int height, int colour, int quality);
};

// The picture of a snapshot viewer window: blue, green, red rows stored bottom row first, and
// the file the snapshot was saved to.
class SnapshotImage {
 public:
  // bgr: width x height pixels, rows top to bottom (as YuyvToBgr makes them).
  void SetImage(int height, int width, const std::vector<uint8_t> &bgr);
  const uint8_t *Pixels() const { return pixels_.empty() ? nullptr : pixels_.data(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The viewer's save button: writes the picture under path, then frees it (the window closes,
  // whether the user saved or cancelled).
  bool SaveAs(const std::string &path);
  void Free();

  std::string path;  // the snapshot's file

 private:
  std::vector<uint8_t> pixels_;
  int width_ = 0;
  int height_ = 0;
};

// What the snapshot command asks of the main window. Main thread.
class SnapshotWindows {
 public:
  virtual ~SnapshotWindows() = default;
  // The login check of the commands (true: someone is logged in now).
  virtual bool CheckLogin() = 0;
  // A plain message box with a string-table text.
  virtual void ShowMessage(int textStringId) = 0;
  // Creates the viewer window of image at the main window's client top-left + (50, 50),
  // 352 x 288, on top, shows it and adds it to the main window's list of snapshot windows.
  virtual void ShowSnapshotWindow(std::unique_ptr<SnapshotImage> image) = 0;
};

struct SnapshotPeers {
  const CaptureApi &capture;
  CaptureChannels &channels;
  RecordStorage &storage;
  SnapshotWindows &windows;
};

enum class SnapshotResult { kNotLoggedIn, kNoChannel, kGrabFailed, kNoDrive, kSaved, kNotSaved };

// The main window's snapshot command (1007) for the current channel at time now.
SnapshotResult TakeSnapshot(const SnapshotPeers &peers, std::time_t now);

}  // namespace station
