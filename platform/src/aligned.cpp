#include "platform/aligned.h"

#include <cstdint>
#include <cstdlib>

namespace plat {

void *AlignedAlloc(size_t size) {
  if (size > SIZE_MAX - kBufferAlignment) return nullptr;
  auto *raw = static_cast<unsigned char *>(std::malloc(size + kBufferAlignment));
  if (!raw) return nullptr;
  // Always leave at least one byte in front for the distance, so it is 1..64.
  size_t distance = kBufferAlignment - (reinterpret_cast<uintptr_t>(raw) % kBufferAlignment);
  unsigned char *aligned = raw + distance;
  aligned[-1] = static_cast<unsigned char>(distance);
  return aligned;
}

void AlignedFree(void *p) {
  if (!p) return;
  auto *aligned = static_cast<unsigned char *>(p);
  std::free(aligned - aligned[-1]);
}

}  // namespace plat
