/*
 * Holds the library's replaceable services. Each accessor returns the installed object or, when
 * none is installed, a built-in default instance, and each setter swaps the pointer atomically. An
 * installed object is not owned here, so it must outlive every use. Passing null restores the
 * default.
 */
#include "capture_services.h"

#include <atomic>

#include "video_hardware_driver.h"

namespace vexohw {

namespace {

constexpr uint8_t kBoardModelRegister = 0x30;
constexpr uint8_t kNoAnswer = 0xFF;

template <typename Service>
class Installed {
 public:
  Service &Get() {
    // Acquire pairs with the release in Set, so a service fully built before it is installed is
    // seen complete by any thread that gets it.
    Service *s = installed_.load(std::memory_order_acquire);
    return s ? *s : default_;
  }
  void Set(Service *s) { installed_.store(s, std::memory_order_release); }

 private:
  Service default_;
  std::atomic<Service *> installed_{nullptr};
};

Installed<DeviceOperations> g_deviceOps;
Installed<PreviewService> g_preview;
Installed<AudioOutputService> g_audio;
Installed<PictureService> g_pictures;
Installed<OsdClockService> g_osdClock;
Installed<DeinterlaceService> g_deinterlace;
Installed<OsdTextService> g_osdText;

}  // namespace

int DeviceOperations::InitDevice(CVideoHardwareDriver &device) {
  // Starting from 0xFF means that a read leaving the value unchanged is treated like a device that
  // answers 0xFF. In both cases it returns 0 without setting the board model.
  uint8_t model = kNoAnswer;
  device.ReadDeviceRegister(kControllerChip, kBoardModelRegister, model);
  if (model == kNoAnswer) return 0;
  device.SetBoardModel(model);
  return device.ReadDeviceInfo();
}

DeviceOperations &DeviceOps() { return g_deviceOps.Get(); }
PreviewService &Preview() { return g_preview.Get(); }
AudioOutputService &AudioOutput() { return g_audio.Get(); }
PictureService &Pictures() { return g_pictures.Get(); }
OsdClockService &OsdClock() { return g_osdClock.Get(); }
DeinterlaceService &Deinterlacer() { return g_deinterlace.Get(); }
OsdTextService &OsdSurfaces() { return g_osdText.Get(); }
void SetDeviceOperations(DeviceOperations *ops) { g_deviceOps.Set(ops); }
void SetPreviewService(PreviewService *service) { g_preview.Set(service); }
void SetAudioOutputService(AudioOutputService *service) { g_audio.Set(service); }
void SetPictureService(PictureService *service) { g_pictures.Set(service); }
void SetOsdClockService(OsdClockService *service) { g_osdClock.Set(service); }
void SetDeinterlaceService(DeinterlaceService *service) { g_deinterlace.Set(service); }
void SetOsdTextService(OsdTextService *service) { g_osdText.Set(service); }

}  // namespace vexohw
