// Bytes received from a bridge and not yet handed to the caller. libftdi1 cannot say how many
// bytes wait in the device, so the driver pulls them in here and reports what it holds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace usbf {

class RxBuffer {
 public:
  size_t Size() const { return data_.size() - head_; }
  void Clear() {
    data_.clear();
    head_ = 0;
  }
  void Append(const uint8_t *bytes, size_t count) {
    if (head_ > 0 && head_ >= data_.size() / 2) {  // drop what was taken before growing
      data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
    data_.insert(data_.end(), bytes, bytes + count);
  }
  // Moves up to count bytes to out; returns how many.
  size_t Take(uint8_t *out, size_t count) {
    size_t n = std::min(count, Size());
    if (n > 0) std::memcpy(out, data_.data() + head_, n);
    head_ += n;
    if (head_ == data_.size()) Clear();
    return n;
  }

 private:
  std::vector<uint8_t> data_;
  size_t head_ = 0;
};

}  // namespace usbf
