// Helpers both bridge driver libraries use at the C interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace usbf {

// FT_GetDeviceInfoDetail's buffers: 16 bytes of serial, 64 bytes of description.
inline constexpr size_t kSerialBufferSize = 16;
inline constexpr size_t kDescriptionBufferSize = 64;
// FT_ListDevices with FT_LIST_ALL | FT_OPEN_BY_LOCATION fills at most this many locations: the
// caller's array has no size argument, and the capture library passes 16 words.
inline constexpr size_t kMaxListedLocations = 16;

// Copies text into a fixed buffer, cut to fit, always terminated.
inline void CopyText(void *buffer, size_t size, const std::string &text) {
  if (!buffer || size == 0) return;
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), n);
  static_cast<char *>(buffer)[n] = 0;
}

}  // namespace usbf
