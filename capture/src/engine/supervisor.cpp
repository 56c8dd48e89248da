// The once-a-second supervisor of a device: it compares the pictures completed in the last second
// with what the channels' frame rates promise and, when pictures go missing, moves the recovery
// state on (the reader re-initialises the device after more than 20 bad seconds), rotates the
// frame-drop masks (boards of the kind-131 family) or the transfer mode (others).
#include <array>

#include "capture_engine.h"
#include "capture_operations.h"
#include "device_channels.h"
#include "video_hardware_driver.h"

namespace vexohw {
namespace {

constexpr uint32_t kPassPauseMs = 5;
// On boards without mask rotation, bad seconds only count badSeconds_ up to this value. The next
// bad second resets it and writes the transfer rotation, so five bad seconds pass without a write
// and the sixth writes.
constexpr int kBadSecondsBeforeRotation = 5;
constexpr int kLastMaskRotation = 6;
constexpr int kLastTransferRotation = 16;  // index 16 is a pass without a write
constexpr int kNoSignalRate = 1;
constexpr int kNoSignalWeight = 3;
constexpr int kFullDevice = 8;

// Rotation 0..7 writes the low value at index rotation_ with 0x50, and rotation 8..15 writes the
// high value at index rotation_ - 8 with 5. For example, rotation_ 10 writes
// kTransferValuesHigh[2].
constexpr std::array<uint8_t, 8> kTransferValuesLow = {0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15};
constexpr std::array<uint8_t, 8> kTransferValuesHigh = {0x40, 0x41, 0x44, 0x45, 0x50, 0x51, 0x54, 0x55};
constexpr int kTransferSecondLow = 0x50;
constexpr int kTransferSecondHigh = 5;

// Frame-drop masks for groups 0..3 by rotation index (0..6).
using Masks = std::array<uint32_t, 4>;
// Used when channel 0 runs at 15, and the second table is used at 20, 25 or 30. The row is the
// current rotation_, and its four words go to channel groups 0..3.
constexpr std::array<Masks, 7> kMasksRate15 = {{
    {0x55555555, 0xAAAAAAAA, 0x55555555, 0xAAAAAAAA},
    {0x55555555, 0x55555555, 0xAAAAAAAA, 0xAAAAAAAA},
    {0x55AA55AA, 0xAA55AA55, 0x5555AAAA, 0xAAAA5555},
    {0x5A5A5A5A, 0xA5A5A5A5, 0x5A5A5A5A, 0xA5A5A5A5},
    {0x5A5A5A5A, 0xA5A5A5A5, 0x5A5A5A5A, 0xA5A5A5A5},
    {0x5A5A5A5A, 0xA5A5A5A5, 0x5A5A5A5A, 0xA5A5A5A5},
    {0x5A5A5A5A, 0xA5A5A5A5, 0x5A5A5A5A, 0xA5A5A5A5},
}};
constexpr std::array<Masks, 7> kMasksFullRate = {{
    {0x11111111, 0x11111111, 0x11111111, 0x11111111},
    {0x11111111, 0x88888888, 0x11111111, 0x88888888},
    {0x11111111, 0x44444444, 0x11111111, 0x44444444},
    {0x11111111, 0x22222222, 0x11111111, 0x22222222},
    {0x11111111, 0x11111111, 0x88888888, 0x88888888},
    {0x11111111, 0x11111111, 0x44444444, 0x44444444},
    {0x11111111, 0x11111111, 0x22222222, 0x22222222},
}};

bool WideMarginModel(uint8_t model) {
  return model == 26 || model == 28 || model == 44 || model == 45 || model == 46;
}
// These models take the mask rotation instead of the recovery state and transfer mode, and their
// threshold drops by a further 20.
bool MaskRotationModel(uint8_t model) { return model == 27 || (model >= 50 && model <= 54); }

}  // namespace

// Read under the statistics lock because the supervisor pass clears the counts. A channel outside
// the counted range reads as 0.
int CaptureEngine::CompletedPictures(int channel) {
  plat::CsLock hold(StatisticsLock());
  return channel >= 0 && channel < kBufferChannels ? completed_[static_cast<size_t>(channel)] : 0;
}

void CaptureEngine::CountPicture(int channel) {
  if (channel < 0 || channel >= kBufferChannels) return;
  plat::CsLock hold(StatisticsLock());
  ++completed_[static_cast<size_t>(channel)];
}

int CaptureEngine::RecoveryState() {
  plat::CsLock hold(StatisticsLock());
  return recoveryState_;
}

int CaptureEngine::RecoveryCount() {
  plat::CsLock hold(StatisticsLock());
  return recoveryCount_;
}

void CaptureEngine::SetRecovery(int state, int count) {
  plat::CsLock hold(StatisticsLock());
  recoveryState_ = state;
  recoveryCount_ = count;
}

void CaptureEngine::ResetSupervisorCounters() {
  plat::CsLock hold(StatisticsLock());
  completed_.fill(0);
  starving_ = 0;
  recoveryState_ = 0;
  recoveryCount_ = 0;
}

// Multimedia timer, every 1000 ms, on the clock's timer thread.
void CaptureEngine::TimerTick(plat::TimerId id) {
  // Model 53 boards never get the supervisor tick. In device state 2, only a successful kill of
  // the timer clears the counters and signals timerStopped_.
  const int state = device_.DeviceState();
  if (state != 0 && device_.BoardModel() != 53) supervisorTick_.Set();
  if (state == 2) {
    if (plat::TimeKillEvent(id)) {
      ResetSupervisorCounters();
      timerStopped_.Set();
    }
  }
}

bool CaptureEngine::SupervisorPass() {
  plat::Sleep(kPassPauseMs);
  // Returns false only in device state 2. Without channels, or before the supervisor is armed, the
  // pass does nothing.
  if (device_.DeviceState() == 2) return false;
  const int channelCount = device_.ChannelCount();
  if (channelCount == 0 || !device_.SupervisorArmed()) return true;
  const uint8_t model = device_.BoardModel();
  DeviceChannels *channels = Channels();

  int expected = 0;
  int actual = 0;
  {
    plat::CsLock hold(StatisticsLock());
    // A rate of 1 counts as 3 and deinterlacing doubles a rate, so channels at 25 and a
    // deinterlaced 30 expect 85. Counts are cleared, so each pass sees only the pictures since the
    // previous pass, and any channel with at most one picture marks the second as starving.
    for (int ch = 0; ch < channelCount && ch < kBufferChannels; ++ch) {
      const auto c = static_cast<size_t>(ch);
      int weight = ops_.ChannelFrameRate(device_, ch);
      if (weight == kNoSignalRate) weight = kNoSignalWeight;
      if (channels && channels->deinterlace[c].load()) weight *= 2;
      expected += weight;
      actual += completed_[c];
      if (completed_[c] <= 1) starving_ = 1;
      completed_[c] = 0;
    }
  }
  if (channels) channels->expectedPicturesPerSecond = expected;

  // For example, four channels at 25 expect 100 and pass with 95, and a model 27 board passes with
  // 75. A starving second skips the comparison and is always bad.
  int margin = expected - (channelCount < kFullDevice ? 5 : 15);
  if (!starving_) {
    if (WideMarginModel(model)) margin -= 50;
    if (MaskRotationModel(model)) margin -= 20;
    if (actual >= margin) {
      badSeconds_ = 0;
      return true;
    }
  }

  // A bad second.
  starving_ = 0;
  // Here recoveryCount_ counts bad seconds. Once it exceeds kRecoverySeconds, it restarts and the
  // masks of the current rotation_ are written before rotation_ advances, wrapping after 6.
  if (MaskRotationModel(model)) {
    bool rotate = false;
    {
      plat::CsLock hold(StatisticsLock());
      if (recoveryCount_ > kRecoverySeconds) {
        recoveryCount_ = 0;
        rotate = true;
      } else {
        ++recoveryCount_;
      }
    }
    if (rotate) {
      ApplyFrameDropMasks();
      rotation_ = rotation_ >= kLastMaskRotation ? 0 : rotation_ + 1;
    }
    return true;
  }

  {
    plat::CsLock hold(StatisticsLock());
    // State 0 enters state 1 with a fresh count. In state 1 the count grows until it exceeds
    // kRecoverySeconds, and after that the pass returns before any transfer rotation. Any other
    // state counts up and then drops back to 0.
    switch (recoveryState_) {
      case 0:
        recoveryCount_ = 0;
        recoveryState_ = 1;
        break;
      case 1:
        if (recoveryCount_ > kRecoverySeconds) return true;  // the reader re-initialises the device
        ++recoveryCount_;
        break;
      default:
        if (recoveryCount_ > kRecoverySeconds)
          recoveryState_ = 0;
        else
          ++recoveryCount_;
        break;
    }
  }

  if (badSeconds_ < kBadSecondsBeforeRotation) {
    ++badSeconds_;
    return true;
  }
  badSeconds_ = 0;
  // At rotation_ 16 the pass only advances, and the increment then wraps to 0, so a full cycle is
  // 17 steps.
  if (rotation_ >= 0 && rotation_ < kLastTransferRotation) {
    const size_t i = static_cast<size_t>(rotation_ % 8);
    if (rotation_ < 8)
      device_.SetTransferMode(0, kTransferValuesLow[i], kTransferSecondLow);
    else
      device_.SetTransferMode(0, kTransferValuesHigh[i], kTransferSecondHigh);
  }
  ++rotation_;
  if (rotation_ > kLastTransferRotation) rotation_ = 0;
  return true;
}

void CaptureEngine::ApplyFrameDropMasks() {
  // Only channel 0's rate picks the table. Any other rate, or a rotation_ outside 0..6, leaves the
  // masks as they are.
  const int rate = ops_.ChannelFrameRate(device_, 0);
  const std::array<Masks, 7> *table = nullptr;
  if (rate == 15) table = &kMasksRate15;
  if (rate == 20 || rate == 25 || rate == 30) table = &kMasksFullRate;
  if (!table || rotation_ < 0 || rotation_ > kLastMaskRotation) return;
  const Masks &masks = (*table)[static_cast<size_t>(rotation_)];
  for (int group = 0; group < 4; ++group) device_.SetChannelMask(group, masks[static_cast<size_t>(group)]);
}

}  // namespace vexohw
