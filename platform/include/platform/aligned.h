// 64-byte aligned buffers in the capture library's form: the byte right in front of the aligned
// address holds its distance (1..64) to the start of the underlying allocation.
#pragma once

#include <cstddef>

namespace plat {

inline constexpr size_t kBufferAlignment = 64;

// nullptr when the memory cannot be had. The contents are not cleared.
void *AlignedAlloc(size_t size);
// Accepts nullptr.
void AlignedFree(void *p);

}  // namespace plat
