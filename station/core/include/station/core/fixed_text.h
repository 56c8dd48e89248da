// UTF-8 text in fixed-size, zero-terminated, zero-padded char fields (the settings image and the
// other stored records of the station).
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace station {

// Length of the longest prefix of text that is at most limit bytes long and does not end inside a
// UTF-8 character.
size_t Utf8CutLength(std::string_view text, size_t limit);

// Stores text in field: at most N - 1 bytes, cut at a character boundary, the rest zeros.
template <size_t N>
void SetText(char (&field)[N], std::string_view text) {
  static_assert(N > 0);
  const size_t n = Utf8CutLength(text, N - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, N - n);
}

// The text of field up to its terminator, never beyond the field.
template <size_t N>
std::string_view TextOf(const char (&field)[N]) {
  return std::string_view(field, ::strnlen(field, N));
}

// Gives a field read from outside its terminator when it has none, cutting the text at a
// character boundary; a terminated field is left as it is.
template <size_t N>
void TerminateText(char (&field)[N]) {
  if (std::memchr(field, 0, N) != nullptr) return;
  const size_t n = Utf8CutLength(std::string_view(field, N), N - 1);
  std::memset(field + n, 0, N - n);
}

}  // namespace station
