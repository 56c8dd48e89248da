// Shared set-up of the decoder tests: one simulated capture device with the decoder chips of its
// board model, a driver with its link open, and readers for the simulator's register-write log.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decoder_detect.h"
#include "decoder_state.h"
#include "device_enumerator.h"
#include "devsim_fixture.h"
#include "message_box.h"
#include "video_hardware_driver.h"

namespace vexohw::test {

// A write as the chip took it, with the page it landed on.
struct Landed {
  uint8_t chip;
  int page;
  uint8_t reg;
  uint8_t value;
  bool operator==(const Landed &) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const Landed &w) {
  char text[48];
  std::snprintf(text, sizeof(text), "{%02X p%d %02X:=%02X}", w.chip, w.page, w.reg, w.value);
  return os << text;
}

// A device configuration with the given decoder chips (none: no decoder at all).
inline devsim::DeviceConfig Board(uint8_t model, std::vector<devsim::DecoderChip> decoders, uint8_t zoneChannels = 8) {
  devsim::DeviceConfig config = devsim::CaptureDevice(model, zoneChannels);
  if (decoders.empty()) decoders.push_back({kPagedDecoderChip, devsim::DecoderFamily::None, 0});
  config.decoders = std::move(decoders);
  return config;
}
inline devsim::DecoderChip Paired(uint8_t id, uint8_t chip = kPairedDecoderChip) {
  return {chip, devsim::DecoderFamily::Paired, id};
}
inline devsim::DecoderChip Paged(uint8_t id) { return {kPagedDecoderChip, devsim::DecoderFamily::Paged, id}; }
inline devsim::DecoderChip Kind131(uint8_t id = 0x83) { return {kPagedDecoderChip, devsim::DecoderFamily::Kind131, id}; }

class DecoderTest : public DevsimTest {
 protected:
  void SetUp() override {
    DevsimTest::SetUp();
    previousHook_ = SetMessageBoxHook([this](std::string_view text, std::string_view caption) {
      messages_.push_back(std::string(caption) + "|" + std::string(text));
    });
  }
  void TearDown() override {
    SetMessageBoxHook(previousHook_);
    DevsimTest::TearDown();
  }

  // Plugs in a device (replacing any other) and opens the driver's link to it. The driver object
  // and the decoder state survive a second Open, as one device whose hardware changed.
  void Open(const devsim::DeviceConfig &config) {
    devsim::Reset();
    sim_ = devsim::AddDevice(config);
    std::vector<CDeviceListEntry> list;
    ASSERT_EQ(1, EnumerateDevices(&Bridge(), table_, list));
    if (!driver_) driver_ = std::make_unique<CVideoHardwareDriver>(&Bridge(), 0);
    ASSERT_EQ(1, driver_->OpenLink(table_, list[0].description));
    devsim::ClearRegisterWrites(sim_);
  }

  // A new device on the board: identified, with the log cleared, ready for what comes next.
  void Prepare(const devsim::DeviceConfig &config) {
    NewDevice();
    Open(config);
    ASSERT_GT(InitDecoderDevice(*driver_, *state_, nullptr), 0);
    Clear();
  }

  // Every register write the device took since the last Clear, page writes included.
  std::vector<Landed> Log(std::optional<uint8_t> chip = std::nullopt) const {
    std::vector<Landed> out;
    for (const auto &w : devsim::RegisterWrites(sim_))
      if (!chip || w.chip == *chip) out.push_back({w.chip, w.page, w.reg, w.value});
    return out;
  }
  // The writes that were not page selections.
  std::vector<Landed> Values(std::optional<uint8_t> chip = std::nullopt) const {
    std::vector<Landed> out;
    for (const Landed &w : Log(chip))
      if (w.chip == kControllerChip || w.chip == kZoneMemoryChip || w.reg != kPageRegister) out.push_back(w);
    return out;
  }
  // A new device object: a new driver and fresh decoder state at the next Open.
  void NewDevice() {
    driver_.reset();
    state_ = std::make_unique<DecoderState>();
  }
  void Clear() { devsim::ClearRegisterWrites(sim_); }
  uint8_t Reg(uint8_t chip, uint8_t reg, int page = -1) const { return devsim::Register(sim_, chip, reg, page).value_or(0xEE); }

  devsim::DeviceId sim_ = devsim::kNoDevice;
  DeviceTable table_;
  std::unique_ptr<CVideoHardwareDriver> driver_;
  std::unique_ptr<DecoderState> state_ = std::make_unique<DecoderState>();
  std::atomic<int> libraryInitialised_{-1};
  std::vector<std::string> messages_;

 private:
  MessageBoxHook previousHook_;
};

}  // namespace vexohw::test
