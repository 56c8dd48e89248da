#include "vexo_cap_app.h"

#include <vector>

#include "debug_log.h"
#include "library_state.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "video_hardware_driver.h"

namespace vexohw {

namespace {

constexpr int kProvisioningRuns = 3;
constexpr uint32_t kProvisioningPauseMs = 10;
constexpr uint32_t kTeardownPauseMs = 30;
constexpr int kPicturesPerChannel = 25;
constexpr int kMaxOsdClockDevices = 128;

}  // namespace

CVexoCapApp &TheApp() { return LibraryObject<CVexoCapApp>(); }

CVexoCapApp::CVexoCapApp() = default;
CVexoCapApp::~CVexoCapApp() = default;

void CVexoCapApp::Load() {
  ResetSettings();
  programFolder_ = plat::ProgramFolder();
  ftdi_ = std::make_unique<CFTDIObject>();
  // On failure the message "usbflib.dll is no find!" has been shown. A shared library cannot
  // refuse to load from its constructor, so the library stays loaded without a bridge:
  // InitDSPs then finds no device and returns 0.
  LoadBridgeLibrary(*ftdi_);
  boards_ = std::make_unique<CBoardList>();
}

void CVexoCapApp::Unload() {
  // A host that exits without DeInitDSPs would leave device threads running on freed state.
  if (DspInitialised()) DeInitDSPs();
  OsdClock().Stop();
  boards_.reset();
  ftdi_.reset();
  tables_.Reset();
  Pictures().DeleteNoSignalPicture();
}

void CVexoCapApp::ResetSettings() {
  splitNumbering_ = 0;
  channelsPerDevice_ = 4;
  captureActive = 0;
  libraryInitialised = 0;
  gdiPreview = 0;
  surfaceColourMode = 0;
  overlayMode = 1;
  overlayColorKey = 0;
  audioSampleRate = kDefaultAudioSampleRate;
  capturedPictures.Set(nullptr, nullptr);
  previewedPictures.Set(nullptr, nullptr);
  videoStatus.Set(nullptr, nullptr);
  for (auto &slot : streams) slot.Set(nullptr, nullptr);
  drawFunction.Set(nullptr, nullptr);
  messageWindow = nullptr;
  messageValue = 0;
  tables_.Reset();
}

// ---- InitDSPs / DeInitDSPs --------------------------------------------------------------------

std::unique_ptr<DeviceSlot> CVexoCapApp::BringUpDevice(int position, const CDeviceListEntry &entry) {
  auto slot = std::make_unique<DeviceSlot>();
  slot->driver = std::make_unique<CVideoHardwareDriver>(Bridge(), position);
  if (!StartDevice(*slot->driver, slot->channels, entry.description)) return nullptr;
  return slot;
}

bool CVexoCapApp::StartDevice(CVideoHardwareDriver &device, DeviceChannels &slotChannels,
                              const std::string &description) {
  if (device.OpenLink(LibraryDeviceTable(), description) == 0) return false;

  // The first write after opening neither purges the link nor waits for an acknowledge.
  device.SetDeviceEnabled(true);
  device.EnableVideo(0);
  device.ResetVideoEngine();
  device.EnableVideo(0);
  const int channels = DeviceOps().InitDevice(device);
  if (channels <= 0) {  // no answer from the controller: the device is unusable
    device.CloseLink();
    return false;
  }
  device.SetChannelCount(channels);
  slotChannels.expectedPicturesPerSecond = kPicturesPerChannel * device.ChannelCount();

  if (!DeviceOps().StartDeviceThreads(device)) {
    device.CloseLink();
    return false;
  }
  return true;
}

bool CVexoCapApp::ResumeDevice(CVideoHardwareDriver &device, DeviceChannels &channels) {
  // The stopped threads go with the per-device state they used; the device comes back with new
  // ones, as a device of InitDSPs does.
  DeviceOps().StopDeviceThreads(device);
  device.ClearStop();
  if (!StartDevice(device, channels, device.Description())) {
    DebugLog("device %d could not be started again", device.DeviceIndex());
    return false;
  }
  DeviceOps().StartEncoderThreads(device);
  // The device's initialisation may have cleared the flag, as on some boards it does; like every
  // re-initialisation of a device, the resume leaves picture completion on.
  libraryInitialised = 1;
  return true;
}

void CVexoCapApp::BuildDeviceList() {
  boards_->FinishBoards();
  int d = 0;
  for (int b = 0; b < boards_->BoardCount(); ++b) {
    CBoard *board = boards_->BoardAt(b);
    for (const auto &dsp : board->videoDevices) {
      if (d >= kMaxCaptureDevices) return;
      DeviceSlot *slot = nullptr;
      for (const auto &owned : owned_)
        if (owned && owned->driver.get() == dsp->device) slot = owned.get();
      if (!slot) continue;
      CVideoHardwareDriver &device = *slot->driver;
      Preview().AttachDevice(device);
      device.SetDeviceIndex(d);
      DeviceOps().StartEncoderThreads(device);
      list_[d] = slot;
      listLength_ = d + 1;
      if (d < kMaxOsdClockDevices) OsdClock().EnterDevice(d, device);
      ++d;
    }
  }
}

int CVexoCapApp::InitDSPs() {
  if (DspInitialised()) return -1;

  {
    plat::CsLock hold(audioOutputLock);
    AudioOutput().Open(audioSampleRate.load());
  }
  if (!Preview().SetUpSurfaces()) {
    DebugLog("Vexo_IniDirectDraw:Fail");
    gdiPreview = 1;
  }
  Preview().StartThread();
  tables_.Reset();
  Pictures().CreateNoSignalPicture();
  OsdClock().Start();
  if (!boards_) boards_ = std::make_unique<CBoardList>();

  const CFTDIObject *bridge = Bridge();
  int count = 0;
  if (bridge == nullptr) {
    DebugLog("usbflib.dll is no find!");
  } else {
    std::vector<CDeviceListEntry> found;
    if (EnumerateDevices(bridge, LibraryDeviceTable(), found) <= 0) {
      for (int run = 0; run < kProvisioningRuns; ++run) {
        ProvisionDevice(bridge);
        plat::Sleep(kProvisioningPauseMs);
      }
      found.clear();
      EnumerateDevices(bridge, LibraryDeviceTable(), found);
    }
    for (size_t i = 0; i < found.size() && i < owned_.size(); ++i) {
      std::unique_ptr<DeviceSlot> slot = BringUpDevice(static_cast<int>(i), found[i]);
      if (!slot) continue;
      boards_->AddDsp(CDsp::ForCaptureDevice(*slot->driver));
      byPosition_[i] = slot.get();
      owned_[i] = std::move(slot);
      ++count;
    }
  }
  deviceCount_ = count;
  dspInitialised_ = 1;
  BuildDeviceList();
  return count;
}

int CVexoCapApp::DeInitDSPs() {
  OsdClock().Stop();
  plat::Sleep(kTeardownPauseMs);
  // The preview thread was given every device: it stops before the devices are deleted, so it
  // never draws from a freed one.
  Preview().StopThread();
  const bool initialised = DspInitialised();
  if (initialised) {
    // Readers first lose sight of the devices, then the devices go.
    listLength_ = 0;
    for (auto &entry : list_) entry = nullptr;
    for (auto &entry : byPosition_) entry = nullptr;
    for (auto &slot : owned_) {
      if (!slot) continue;
      DeviceOps().StopDeviceThreads(*slot->driver);
      slot.reset();
    }
  }
  deviceCount_ = 0;
  if (initialised) {
    plat::CsLock hold(audioOutputLock);
    AudioOutput().Close();
  }
  Preview().ReleaseSurfaces();
  tables_.Reset();
  Pictures().DeleteNoSignalPicture();
  // Back to the state of a fresh load: no boards, no capture, no completed settings, and the
  // audio rate the next devices and audio output start with.
  if (boards_) boards_ = std::make_unique<CBoardList>();
  captureActive = 0;
  libraryInitialised = 0;
  audioSampleRate = kDefaultAudioSampleRate;
  dspInitialised_ = 0;
  return 1;
}

// ---- Devices and channels ---------------------------------------------------------------------

DeviceSlot *CVexoCapApp::DeviceAt(int deviceIndex) const {
  if (deviceIndex < 0 || deviceIndex >= listLength_.load()) return nullptr;
  return list_[deviceIndex].load();
}

DeviceChannels *CVexoCapApp::ChannelsOf(const CVideoHardwareDriver *device) const {
  if (device == nullptr) return nullptr;
  for (const auto &entry : byPosition_) {
    DeviceSlot *slot = entry.load();
    if (slot && slot->driver.get() == device) return &slot->channels;
  }
  return nullptr;
}

int CVexoCapApp::TotalChannels() const {
  if (!SplitNumbering()) return DeviceCount();
  int total = 0;
  for (int d = 0; d < listLength_.load(); ++d) {
    DeviceSlot *slot = list_[d].load();
    if (!slot) break;
    total += slot->driver->ChannelCount();
  }
  return total;
}

ChannelRef CVexoCapApp::Channel(int index) {
  ChannelRef ref;
  ref.record = &tables_.records[index];
  ref.device = ref.record->devicePtr.load();
  ref.channels = ChannelsOf(ref.device);
  if (!ref.channels) ref.device = nullptr;
  ref.subChannel = ref.record->subChannel.load();
  return ref;
}

bool CVexoCapApp::MapChannel(int index, int &device, int &subChannel) const {
  if (!boards_) return false;
  return vexohw::MapChannel(BoardSpans(boards_->Info()), index, device, subChannel);
}

void CVexoCapApp::ConfigSubChannelSplit(int count, int mode) {
  // The mode only picks the fallback of 4 channels; nothing else reads it.
  channelsPerDevice_ = (count >= 1 && count <= 7 && mode != 1) ? count + 1 : 4;
  splitNumbering_ = 1;
}

}  // namespace vexohw
