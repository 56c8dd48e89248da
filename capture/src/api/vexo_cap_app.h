// The capture library's one application object: what it owns from load to unload, the
// library-wide state every export and device thread shares, InitDSPs and DeInitDSPs.
//
// Threads: Load, Unload, InitDSPs, DeInitDSPs and the exports run on the host's threads (the
// station calls them from its user-interface thread). Device threads read the flags, tables,
// callback slots and the device list; everything they read is an atomic, sits behind a lock, or
// is written only while no device thread runs.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "board_list.h"
#include "callback_slot.h"
#include "capture_services.h"
#include "channel_table.h"
#include "device_channels.h"
#include "device_enumerator.h"
#include "ftdi_object.h"
#include "platform/sync.h"
#include "vexohw.h"

namespace vexohw {

inline constexpr int kDefaultAudioSampleRate = 8000;
inline constexpr char kNoSignalCaption[] = "No Signal";

// A channel index resolved for an export.
struct ChannelRef {
  ChannelRecord *record = nullptr;
  CVideoHardwareDriver *device = nullptr;  // null: the channel was never opened
  DeviceChannels *channels = nullptr;      // the device's API-side state, with device
  int subChannel = 0;
};

class CVexoCapApp {
 public:
  CVexoCapApp();
  ~CVexoCapApp();
  CVexoCapApp(const CVexoCapApp &) = delete;
  CVexoCapApp &operator=(const CVexoCapApp &) = delete;

  // Library load and unload: run by the shared library's constructor and destructor (tests run
  // them by hand). A bridge library that cannot be loaded shows "usbflib.dll is no find!"; the
  // library then stays loaded without devices (InitDSPs finds none).
  void Load();
  void Unload();
  bool BridgeLoaded() const { return ftdi_ && ftdi_->IsLoaded(); }
  const CFTDIObject *Bridge() const { return BridgeLoaded() ? ftdi_.get() : nullptr; }
  const std::string &ProgramFolder() const { return programFolder_; }

  int InitDSPs();
  int DeInitDSPs();
  // Brings a device that StopDsp shut down (threads ended, link closed) back as InitDSPs brought
  // it up: link opened again, device initialised, device and encoder threads started. False when
  // that fails; the device then stays stopped.
  bool ResumeDevice(CVideoHardwareDriver &device, DeviceChannels &channels);
  bool DspInitialised() const { return dspInitialised_.load() != 0; }

  // --- Devices and channels ------------------------------------------------------------------
  int DeviceCount() const { return deviceCount_.load(); }
  // The device list entry at a device index; null beyond the list.
  DeviceSlot *DeviceAt(int deviceIndex) const;
  // The API-side state of a device of this library; null for an unknown device.
  DeviceChannels *ChannelsOf(const CVideoHardwareDriver *device) const;
  int TotalChannels() const;
  // True for 0 <= index < 128 and index < TotalChannels().
  bool ValidChannel(int index) const { return InTable(index) && index < TotalChannels(); }
  // The channel of a valid index with its device (if any).
  ChannelRef Channel(int index);
  // Maps a channel index over the boards onto a device index and sub-channel; false (values
  // unchanged) when no board covers it.
  bool MapChannel(int index, int &device, int &subChannel) const;
  ChannelTables &Tables() { return tables_; }
  CBoardList *Boards() { return boards_.get(); }

  // --- Library-wide settings -----------------------------------------------------------------
  void ConfigSubChannelSplit(int count, int mode);
  bool SplitNumbering() const { return splitNumbering_.load() != 0; }
  int ChannelsPerDevice() const { return channelsPerDevice_.load(); }

  std::atomic<int> captureActive{0};         // StartVideoCapture / StopVideoCapture
  std::atomic<int> libraryInitialised{0};    // picture completion runs only while set
  std::atomic<int> gdiPreview{0};            // draw previews without surfaces
  std::atomic<int> surfaceColourMode{0};
  std::atomic<int> overlayMode{1};           // stored, not used by drawing
  std::atomic<uint32_t> overlayColorKey{0};  // stored, not used by drawing
  std::atomic<int> audioSampleRate{kDefaultAudioSampleRate};
  const char *NoSignalCaption() const { return kNoSignalCaption; }

  // --- Callback slots ------------------------------------------------------------------------
  CallbackSlot<RawFrameCallback> capturedPictures;
  CallbackSlot<RawFrameCallback> previewedPictures;
  CallbackSlot<VideoStatusCallback> videoStatus;
  std::array<CallbackSlot<EncodedFrameCallback>, kStreamKinds> streams;  // by StreamKind
  CallbackSlot<VexoUnusedCallback> drawFunction;  // stored, never called
  std::atomic<VexoWindowHandle> messageWindow{nullptr};
  std::atomic<intptr_t> messageValue{0};

  // --- Library locks -------------------------------------------------------------------------
  // Held while a stream's frame is handed to the host (one per StreamKind).
  std::array<plat::CriticalSection, kStreamKinds> deliveryLocks;
  // Serialises the wave-out's opening, closing and rate changes.
  plat::CriticalSection audioOutputLock;
  // Serialises surface drawing with UpdateVideoPreview.
  plat::CriticalSection surfaceLock;

 private:
  // Every library-wide setting and callback slot to its value at load.
  void ResetSettings();
  // Creates, opens and brings up the device at enumeration position; null when it is dropped.
  std::unique_ptr<DeviceSlot> BringUpDevice(int position, const CDeviceListEntry &entry);
  // Opens the device's link, initialises the device and starts its device threads. False, with
  // the link closed, when one of them fails.
  bool StartDevice(CVideoHardwareDriver &device, DeviceChannels &channels, const std::string &description);
  void BuildDeviceList();

  std::string programFolder_;
  std::unique_ptr<CFTDIObject> ftdi_;
  std::unique_ptr<CBoardList> boards_;
  ChannelTables tables_;

  std::atomic<int> dspInitialised_{0};
  std::atomic<int> deviceCount_{0};
  std::atomic<int> splitNumbering_{0};
  std::atomic<int> channelsPerDevice_{4};

  // Every device of the current initialisation, by enumeration position (owning), and the
  // device list by device index. Readers on device threads use the atomic pointers.
  std::array<std::unique_ptr<DeviceSlot>, kMaxCaptureDevices> owned_;
  std::array<std::atomic<DeviceSlot *>, kMaxCaptureDevices> byPosition_{};
  std::array<std::atomic<DeviceSlot *>, kMaxCaptureDevices> list_{};
  std::atomic<int> listLength_{0};
};

// The library's application object.
CVexoCapApp &TheApp();

}  // namespace vexohw
