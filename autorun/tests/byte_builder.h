// Hand-made byte fixtures of the stored layouts, written field by field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace autorun {

struct Bytes {
  std::vector<uint8_t> b;
  Bytes &u8(uint8_t v) { b.push_back(v); return *this; }
  Bytes &u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
  Bytes &i16(int16_t v) { return u16(uint16_t(v)); }
  Bytes &u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  Bytes &i32(int32_t v) { return u32(uint32_t(v)); }
  Bytes &str(const std::string &s) {
    u32(uint32_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Bytes &raw(const std::vector<uint8_t> &v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
  // font: name, colour, size, charset, style
  Bytes &font(const std::string &name, int32_t color, int32_t size, uint8_t charset, uint8_t style) {
    return str(name).i32(color).i32(size).u8(charset).u8(style);
  }
};

}  // namespace autorun
