#include "wire/fixed_text.h"

#include <cstring>

namespace wire {

size_t Utf8CutLength(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  // The byte just after the cut must not continue a character begun before it.
  size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

void PutText(uint8_t *field, size_t size, std::string_view text) {
  if (size == 0) return;
  const size_t n = Utf8CutLength(text, size - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, size - n);
}

std::string GetText(const uint8_t *field, size_t size) {
  const void *zero = std::memchr(field, 0, size);
  const size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t *>(zero) - field) : size;
  return std::string(reinterpret_cast<const char *>(field), n);
}

}  // namespace wire
