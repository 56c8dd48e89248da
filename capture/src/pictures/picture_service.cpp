/*
 * Keeps the one no-signal picture behind a mutex that guards only the pointer, so every call that
 * reaches it does nothing, or returns false, while no picture has been created. The BMP loading
 * and JPEG saving share no state with it: they convert through the picture_convert functions and
 * the file readers and writers.
 */
#include "picture_service.h"

#include <unistd.h>

#include <filesystem>
#include <new>
#include <vector>

#include "bmp_file.h"
#include "jpeg_file.h"
#include "picture_convert.h"

namespace vexohw {

void DefaultPictureService::CreateNoSignalPicture() {
  std::lock_guard<std::mutex> hold(mutex_);
  picture_ = std::make_unique<CDefaultPicture>();
}

void DefaultPictureService::DeleteNoSignalPicture() {
  std::lock_guard<std::mutex> hold(mutex_);
  picture_.reset();
}

void DefaultPictureService::LoadNoSignalPicture(const std::string &bmpPath) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (picture_) picture_->SetPath(bmpPath);
}

bool DefaultPictureService::CopyNoSignalPicture(int width, int height, uint8_t *picture, size_t capacity) {
  std::lock_guard<std::mutex> hold(mutex_);
  return picture_ && picture_->CopyVersion(width, height, picture, capacity);
}

int DefaultPictureService::LoadYuvFromBmp(const char *path, uint8_t *buffer, int bufferSize, int *width,
                                          int *height) {
  if (!path) return -1;
  std::error_code error;
  // With the error_code form a failed check counts as missing instead of throwing; the buffer and
  // the sizes stay untouched.
  if (!std::filesystem::exists(path, error)) return 0;  // a missing file changes nothing
  RgbPicture file;
  if (!ReadBmpFile(path, file)) return -1;
  const size_t pixels = static_cast<size_t>(file.width) * static_cast<size_t>(file.height);
  // Two bytes per pixel: a 640 x 480 file needs at least 614400 bytes.
  if (!buffer || bufferSize < 0 || static_cast<size_t>(bufferSize) < pixels * 2) return -1;
  RgbToYvyu(file.rgb.data(), pixels, buffer);
  if (width) *width = file.width;
  if (height) *height = file.height;
  return 0;
}

int DefaultPictureService::SaveYuvAsJpeg(const char *path, const uint8_t *picture, int width, int height) {
  if (!path || !picture || width <= 0 || height <= 0 || width > kJpegMaxSide || height > kJpegMaxSide) return 0;
  // The snapshot replaces a file of that name (never a folder).
  unlink(path);
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint8_t> rgb;
  // An allocation that fails returns 0 instead of letting the exception leave the service.
  try {
    rgb.resize(pixels * 3);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  Yuy2ToRgb(picture, width, height, rgb.data());
  return WriteJpegFile(path, rgb.data(), width, height);
}

}  // namespace vexohw
