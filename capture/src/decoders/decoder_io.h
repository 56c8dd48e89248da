// Small register helpers shared by the decoder programmes and the decoder settings.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "video_hardware_driver.h"

namespace vexohw {

// Selects a page of a paged decoder chip (page register 0xFF) with the retrying write.
inline void SelectDecoderPage(CVideoHardwareDriver &device, uint8_t chip, uint8_t page) {
  device.WriteDeviceRegister(chip, kPageRegister, page);
}

// A single write with up to 3 tries, 10 ms apart; a link failure (-1) is not tried again.
// The result of the last try.
inline int WriteWithTries(CVideoHardwareDriver &device, uint8_t chip, uint8_t reg, uint8_t value) {
  constexpr int kTries = 3;
  constexpr uint32_t kRetryPauseMs = 10;
  int result = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (attempt > 0) plat::Sleep(kRetryPauseMs);
    result = device.WriteRegisterOnce(chip, reg, value);
    if (result != 0) break;
  }
  return result;
}

}  // namespace vexohw
