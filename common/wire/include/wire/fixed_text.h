// Text fields of the wire formats: UTF-8, zero-terminated and zero-padded inside a fixed number of
// bytes. Bounded on both sides: writing keeps at most size - 1 bytes, cut at a character
// boundary; reading stops at the first zero or at the end of the field, whichever comes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wire {

// Length of the longest prefix of text that is at most limit bytes and does not end inside a
// UTF-8 character.
size_t Utf8CutLength(std::string_view text, size_t limit);

// Writes text into field[0..size): at most size - 1 bytes, the rest zeros.
void PutText(uint8_t *field, size_t size, std::string_view text);
// The text of field[0..size) up to its first zero byte, never beyond the field.
std::string GetText(const uint8_t *field, size_t size);

}  // namespace wire
