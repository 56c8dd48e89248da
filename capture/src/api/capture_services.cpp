/*
 * Each accessor such as DeviceOps() or Preview() returns the service installed for its kind, or
 * else that kind's default object, whose methods are defined here. Most defaults only log that the
 * operation is missing and return a failure or neutral value. The one exception is
 * DeviceOperations::InitDevice, which reads the board model and device info itself. A kind's slot
 * holds the installed pointer, the default and a word of once-only report bits. Installing through
 * a Set function clears those bits, so a default reached later logs again.
 */
#include "capture_services.h"

#include <atomic>

#include "debug_log.h"
#include "library_state.h"
#include "video_hardware_driver.h"

namespace vexohw {

namespace {

// Register of kControllerChip that InitDevice reads the board model from.
constexpr uint8_t kBoardModelRegister = 0x30;
// The model is preset to this value. A read that leaves it unchanged, or a device that answers it,
// counts as no device.
constexpr uint8_t kNoAnswer = 0xFF;
// The default ProgramSampleRate returns this, so ChangeAudioSampleRate then stores 8000 as the
// library's rate.
constexpr int kUnchangedSampleRate = 8000;  // what a device's codec runs at until a rate is written

// Holds one service kind: a default of that type plus a pointer to an installed one. Set never
// takes ownership: the slot neither copies nor deletes the service, so it must outlive its
// installation.
template <typename Service>
class Installed {
 public:
  Service &Get() {
    // The acquire load pairs with Set's release store, so what was written into a service before
    // it was installed is seen by the thread that gets it.
    Service *s = installed_.load(std::memory_order_acquire);
    return s ? *s : default_;
  }
  // Set(nullptr) returns the kind to its default.
  void Set(Service *s) {
    installed_.store(s, std::memory_order_release);
    reported_.store(0, std::memory_order_relaxed);
  }
  // True the first time since the slot was last set that the default reports `operation` (a bit).
  bool FirstReport(unsigned operation) { return (reported_.fetch_or(operation) & operation) == 0; }

 private:
  // Used whenever nothing is installed.
  Service default_;
  std::atomic<Service *> installed_{nullptr};
  // One bit per OnceReported value. FirstReport(4) on 0 returns true and leaves 4; a second
  // FirstReport(4) sees the bit and returns false.
  std::atomic<unsigned> reported_{0};  // operations of the default reported since the last Set
};

// The slot of a service kind, library-lifetime state (library_state.h): the library's unload and
// device threads of a host that exits without DeInitDSPs reach the services during static
// destruction.
template <typename Service>
Installed<Service> &Slot() {
  // Each Service type gets its own slot, so the same OnceReported bit in two kinds never collides.
  return LibraryObject<Installed<Service>>();
}


// A service operation that this library was built without.
void Missing(const char *operation) { DebugLog("%s is missing: not built into this library\n", operation); }

// The same, said once after the default took its slot: for operations that run with every
// picture, so that the log is not flooded, and for the surfaces' set-up, whose failure the
// library itself logs with each session. A service installed later starts afresh.
enum OnceReported : unsigned { kResizeSurface = 1, kSetUpSurfaces = 2, kFilterPicture = 4, kFillNoSignal = 8 };
// Logs through Missing only when FirstReport finds the operation's bit clear in this service
// kind's slot.
template <typename Service>
void MissingOnce(OnceReported operation, const char *name) {
  if (Slot<Service>().FirstReport(operation)) Missing(name);
}

}  // namespace

// DeviceOperations defaults: each logs at every call. Those with a result return false or -1,
// except ProgramSampleRate, and output arguments are left untouched.
bool DeviceOperations::StartDeviceThreads(CVideoHardwareDriver &) {
  Missing("DeviceOperations::StartDeviceThreads");
  return false;
}
void DeviceOperations::StartEncoderThreads(CVideoHardwareDriver &) { Missing("DeviceOperations::StartEncoderThreads"); }
void DeviceOperations::StopDeviceThreads(CVideoHardwareDriver &) { Missing("DeviceOperations::StopDeviceThreads"); }
void DeviceOperations::AllocatePictureBuffers(CVideoHardwareDriver &) {
  Missing("DeviceOperations::AllocatePictureBuffers");
}
void DeviceOperations::FreePictureBuffers(CVideoHardwareDriver &) { Missing("DeviceOperations::FreePictureBuffers"); }
void DeviceOperations::ApplySettings(CVideoHardwareDriver &) { Missing("DeviceOperations::ApplySettings"); }
void DeviceOperations::Shutdown(CVideoHardwareDriver &) { Missing("DeviceOperations::Shutdown"); }
void DeviceOperations::ReleaseEncoders(CVideoHardwareDriver &) { Missing("DeviceOperations::ReleaseEncoders"); }
void DeviceOperations::DeriveCaptureSizes(CVideoHardwareDriver &, int) {
  Missing("DeviceOperations::DeriveCaptureSizes");
}
void DeviceOperations::CommitPendingSettings(CVideoHardwareDriver &) {
  Missing("DeviceOperations::CommitPendingSettings");
}
void DeviceOperations::InvalidateEncoder(CVideoHardwareDriver &, int, StreamKind) {
  Missing("DeviceOperations::InvalidateEncoder");
}
void DeviceOperations::RequestKeyFrame(CVideoHardwareDriver &, int) { Missing("DeviceOperations::RequestKeyFrame"); }
bool DeviceOperations::MainEncoderSize(CVideoHardwareDriver &, int, int &, int &) {
  Missing("DeviceOperations::MainEncoderSize");
  return false;
}
void DeviceOperations::ProgramPicture(CVideoHardwareDriver &, int, int, int, int, int) {
  Missing("DeviceOperations::ProgramPicture");
}
void DeviceOperations::ProgramFrameRate(CVideoHardwareDriver &, int, int) { Missing("DeviceOperations::ProgramFrameRate"); }
void DeviceOperations::ProgramAudioVolume(CVideoHardwareDriver &, int, int) {
  Missing("DeviceOperations::ProgramAudioVolume");
}
int DeviceOperations::ProgramSampleRate(CVideoHardwareDriver &, int) {
  Missing("DeviceOperations::ProgramSampleRate");
  return kUnchangedSampleRate;
}
void DeviceOperations::ResetOsdObjects(CVideoHardwareDriver &) { Missing("DeviceOperations::ResetOsdObjects"); }
// Returns false and leaves the view as the caller passed it.
bool DeviceOperations::Picture(const CVideoBuffer *, PictureView &) {
  Missing("DeviceOperations::Picture");
  return false;
}

void AudioOutputService::Open(int) { Missing("AudioOutputService::Open"); }
void AudioOutputService::Close() { Missing("AudioOutputService::Close"); }

// Reported only once per installation (kSetUpSurfaces) and always fails.
bool PreviewService::SetUpSurfaces() {
  MissingOnce<PreviewService>(kSetUpSurfaces, "PreviewService::SetUpSurfaces");
  return false;
}
void PreviewService::StartThread() { Missing("PreviewService::StartThread"); }

void PictureService::CreateNoSignalPicture() { Missing("PictureService::CreateNoSignalPicture"); }
void PictureService::LoadNoSignalPicture(const std::string &) { Missing("PictureService::LoadNoSignalPicture"); }
// Both picture helpers return -1 without writing the output buffer, width or height.
int PictureService::LoadYuvFromBmp(const char *, uint8_t *, int, int *, int *) {
  Missing("PictureService::LoadYuvFromBmp");
  return -1;
}
int PictureService::SaveYuvAsJpeg(const char *, const uint8_t *, int, int) {
  Missing("PictureService::SaveYuvAsJpeg");
  return -1;
}

void OsdClockService::Start() { Missing("OsdClockService::Start"); }

// Reported once per installation, like the other per-picture defaults.
bool OsdTextService::ResizeSurface(CVideoHardwareDriver &, int, int, int) {
  MissingOnce<OsdTextService>(kResizeSurface, "OsdTextService::ResizeSurface");
  return false;
}

// Presence is judged only by the model byte, not by the read's own result. On no answer it returns
// 0 with the board model unset; otherwise it records the model and returns ReadDeviceInfo's
// result.
int DeviceOperations::InitDevice(CVideoHardwareDriver &device) {
  uint8_t model = kNoAnswer;
  device.ReadDeviceRegister(kControllerChip, kBoardModelRegister, model);
  if (model == kNoAnswer) return 0;
  device.SetBoardModel(model);
  return device.ReadDeviceInfo();
}

// Logs its own message once instead of Missing, and returns -1.
int DeinterlaceService::FilterPicture(CVideoHardwareDriver &, int, const FilterJob &) {
  if (Slot<DeinterlaceService>().FirstReport(kFilterPicture))
    DebugLog("no de-interlace filter: captured pictures are dropped\n");
  return -1;
}
// Leaves the buffer as it is, so no no-signal picture is drawn into it.
void DeinterlaceService::FillNoSignal(CVideoHardwareDriver &, int, uint8_t *, size_t, int, int) {
  MissingOnce<DeinterlaceService>(kFillNoSignal, "DeinterlaceService::FillNoSignal");
}

// Every call rereads the installed pointer, so a reference kept across a Set still points at the
// old service.
DeviceOperations &DeviceOps() { return Slot<DeviceOperations>().Get(); }
PreviewService &Preview() { return Slot<PreviewService>().Get(); }
AudioOutputService &AudioOutput() { return Slot<AudioOutputService>().Get(); }
PictureService &Pictures() { return Slot<PictureService>().Get(); }
OsdClockService &OsdClock() { return Slot<OsdClockService>().Get(); }
DeinterlaceService &Deinterlacer() { return Slot<DeinterlaceService>().Get(); }
OsdTextService &OsdSurfaces() { return Slot<OsdTextService>().Get(); }
void SetDeviceOperations(DeviceOperations *ops) { Slot<DeviceOperations>().Set(ops); }
void SetPreviewService(PreviewService *service) { Slot<PreviewService>().Set(service); }
void SetAudioOutputService(AudioOutputService *service) { Slot<AudioOutputService>().Set(service); }
void SetPictureService(PictureService *service) { Slot<PictureService>().Set(service); }
void SetOsdClockService(OsdClockService *service) { Slot<OsdClockService>().Set(service); }
void SetDeinterlaceService(DeinterlaceService *service) { Slot<DeinterlaceService>().Set(service); }
void SetOsdTextService(OsdTextService *service) { Slot<OsdTextService>().Set(service); }

}  // namespace vexohw
