/*
 * Holds the no-signal picture as YUY2 blocks, one per supported capture size, each built on first
 * request. The source is a BMP read from the host's path, scaled and converted. SetPath, Version
 * and CopyVersion all take lock_, so a path change cannot free a block while another thread is
 * copying it. A version that fails to build stays null and is retried on the next request.
 */
#include "default_picture.h"

#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "bmp_file.h"
#include "picture_convert.h"
#include "platform/aligned.h"

namespace vexohw {

namespace {

// Spare bytes behind every version block.
constexpr size_t kVersionSpare = 255;

// Two bytes per pixel in YUY2; for example, 320 x 240 gives 153600 bytes.
size_t VersionBytes(int width, int height) { return static_cast<size_t>(width) * static_cast<size_t>(height) * 2; }

}  // namespace

const std::array<CDefaultPicture::Size, CDefaultPicture::kSizes> CDefaultPicture::kSupportedSizes = {{
    {176, 120}, {176, 144}, {304, 224}, {320, 240}, {352, 240}, {352, 288}, {352, 480},
    {352, 576}, {360, 240}, {360, 288}, {480, 240}, {480, 288}, {480, 480}, {480, 576},
    {640, 240}, {640, 288}, {640, 360}, {720, 240}, {720, 288}, {1280, 720},
}};

CDefaultPicture::~CDefaultPicture() { FreeVersions(); }

void CDefaultPicture::SetPath(const std::string &path) {
  plat::CsLock hold(lock_);
  // The same path keeps the versions already made.
  if (path == path_) return;
  std::error_code error;
  // A path that is not an existing regular file is ignored, and the old path and versions stay.
  if (!std::filesystem::is_regular_file(path, error)) return;
  FreeVersions();
  path_ = path;
}

std::string CDefaultPicture::Path() {
  plat::CsLock hold(lock_);
  return path_;
}

const uint8_t *CDefaultPicture::Version(int width, int height) {
  plat::CsLock hold(lock_);
  const int index = SizeIndex(width, height);
  if (index < 0) return nullptr;
  // A failed Prepare leaves the entry null, so the next request tries again.
  if (!versions_[index]) versions_[index] = Prepare(kSupportedSizes[index]);
  return versions_[index];
}

bool CDefaultPicture::CopyVersion(int width, int height, uint8_t *out, size_t capacity) {
  plat::CsLock hold(lock_);
  // lock_ stays held from the lookup through the memcpy, so SetPath cannot free the block in
  // between.
  const uint8_t *version = Version(width, height);
  // Capacity is checked against the requested size's byte count.
  if (!version || !out || capacity < VersionBytes(width, height)) return false;
  std::memcpy(out, version, VersionBytes(width, height));
  return true;
}

int CDefaultPicture::SizeIndex(int width, int height) {
  for (size_t i = 0; i < kSizes; ++i)
    if (kSupportedSizes[i].width == width && kSupportedSizes[i].height == height) return static_cast<int>(i);
  return -1;
}

// Reads the file, scales it to the size and converts it; null when any step fails.
uint8_t *CDefaultPicture::Prepare(const Size &size) {
  if (path_.empty()) return nullptr;
  RgbPicture file;
  // Only a file of exactly 320 x 240 is accepted; any other size gives null.
  if (!ReadBmpFile(path_, file) || file.width != kFileWidth || file.height != kFileHeight) return nullptr;
  const size_t pixels = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
  std::vector<uint8_t> scaled;
  try {
    scaled.resize(pixels * 3);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  ScaleRgb(file.rgb.data(), file.width, file.height, scaled.data(), size.width, size.height);
  // The block carries 255 spare bytes beyond the picture and comes from the aligned allocator, so
  // FreeVersions must release it with AlignedFree.
  auto *version = static_cast<uint8_t *>(plat::AlignedAlloc(VersionBytes(size.width, size.height) + kVersionSpare));
  if (!version) return nullptr;
  RgbToYuy2(scaled.data(), pixels, version);
  return version;
}

void CDefaultPicture::FreeVersions() {
  for (uint8_t *&version : versions_) {
    plat::AlignedFree(version);
    version = nullptr;
  }
}

}  // namespace vexohw
