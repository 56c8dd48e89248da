// Stream output to the virtual camera: live pictures handed over through named shared memory,
// one slot per output ("NivoShareMem0" carries the current output channel; "NivoShareMem<n>"
// carries channel n when every channel feeds its own slot).
//
// Threads: the capture library's preview thread writes the slots (DispatchOutputFrame); the
// camera in another process reads them. They meet only through the slot's ready field, which is
// accessed atomically: the writer stores the picture, height and width and then publishes
// ready = 1 with release order; the reader loads ready with acquire order, copies, and stores 0.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include <functional>
#include <memory>

#include "platform/clock.h"
#include "platform/shared_memory.h"
#include "platform/sync.h"
#include "station/core/station_config.h"
#include "station/record/capture_channels.h"

namespace station {

// The slot's layout in shared memory.
inline constexpr size_t kOutputSlotSize = 4147200;           // 1920 x 1080 x 2
inline constexpr size_t kOutputSlotTrailer = 4147184;        // ready, slot, width, height
inline constexpr size_t kOutputSlotReady = kOutputSlotTrailer;
inline constexpr size_t kOutputSlotNumber = kOutputSlotTrailer + 4;
inline constexpr size_t kOutputSlotWidth = kOutputSlotTrailer + 8;
inline constexpr size_t kOutputSlotHeight = kOutputSlotTrailer + 12;
inline constexpr const char *kOutputSlotPrefix = "NivoShareMem";
inline constexpr int kOutputSlots = 36;

// The ready field of a mapped slot, for atomic access by writer and reader.
inline std::atomic_ref<int32_t> OutputSlotReady(uint8_t *view) {
  return std::atomic_ref<int32_t>(*reinterpret_cast<int32_t *>(view + kOutputSlotReady));
}

struct StreamOutputSlotWriter {
  int slotNumber = -1;
  bool opened = false;
  plat::SharedMemory mapping;
  uint8_t *picture = nullptr;  // start of the view
  uint8_t *trailer = nullptr;  // view + kOutputSlotTrailer
  int writeIndex = 0;
};

// What the output channel's cycle needs: the settings (dwell seconds, cycling on, hot-key options,
// stream types), the opened channels, and the capture library's SetAudioPreview (handle, on).
struct StreamCyclePeers {
  const StationConfig &config;
  const CaptureChannels &channels;
  std::function<int(int handle, int on)> setAudioPreview;
};

class StreamOutput {
 public:
  // prefix: the slots' name before the number (tests use their own so a running station is not
  // disturbed).
  explicit StreamOutput(std::string prefix = kOutputSlotPrefix) : prefix_(std::move(prefix)) {}
  ~StreamOutput();
  StreamOutput(const StreamOutput &) = delete;
  StreamOutput &operator=(const StreamOutput &) = delete;

  // Preview thread: a picture (YUY2, width x height) of a channel.
  void DispatchOutputFrame(int channel, const uint8_t *picture, int width, int height);
  // True when the picture went into the slot; false when the slot is full (the reader has not
  // taken the previous picture), could not be opened, or the picture does not fit the mapping.
  bool WriteOutputSlot(StreamOutputSlotWriter &writer, int slotNumber, const uint8_t *picture, int width,
                       int height);
  bool OpenOutputSlot(StreamOutputSlotWriter &writer, int slotNumber);
  void CloseOutputSlot(StreamOutputSlotWriter &writer);

  // The 1-second cycle timer on the process clock, running AutoCycleTick until the destructor.
  void StartCycleTimer(StreamCyclePeers peers);
  // Timer thread: moves the output channel on after its dwell seconds, and the sound with it.
  void AutoCycleTick(const StreamCyclePeers &peers);

  // The main window's hot keys and its command (UI thread): 2024 next channel, 2025 previous
  // (wrapping over the opened channels), 2026 pause cycling, 2027 hold the sound, and the current
  // channel sent to the output.
  void OnOutputHotkey(int id, int openedChannels);
  void SendChannelToOutput(int channel);

  StreamOutputSlotWriter &Writer(int slot) { return writers_[slot]; }
  std::string SlotName(int slot) const { return prefix_ + std::to_string(slot); }

  std::atomic<int> outputChannel{0};
  std::atomic<bool> outputAll{false};
  std::atomic<int> dwellCounter{0};
  std::atomic<int> audioChannel{0};
  std::atomic<bool> cyclingPaused{false};
  std::atomic<bool> audioHeld{false};
  std::atomic<bool> audioOn{false};

 private:
  std::string prefix_;
  plat::CriticalSection lock_;       // StreamOutputLock: one for all slots
  plat::CriticalSection cycleLock_;  // ChannelCycleLock: changes of the output channel
  plat::TimerId cycleTimer_ = 0;
  std::unique_ptr<StreamCyclePeers> cyclePeers_;
  StreamOutputSlotWriter writers_[kOutputSlots];
};

// The values the camera reads from the current user's registry (key "Software\NivoST"): PATH, the
// running program's full path, and AUTORUN, 1 when automatic stream cycling is on. 0, or the
// error of creating the key or writing a value. UI thread.
inline constexpr const char *kVirtualCameraKey = "Software\\NivoST";
int WriteVirtualCameraRegistry(const GlobalConfig &config);

// The capture library's raw-frame callback; user is the StreamOutput. Returns 0.
int OnOutputRawFrame(int channel, const uint8_t *picture, int pixelFormat, int width, int height, void *user);

}  // namespace station
