/*
 * Keeps one CaptureEngine per device, in a map keyed by the device's address and guarded by
 * mutex_, and carries each device through start, settings, shutdown and stop. StartDeviceThreads
 * creates the engine on first use, and EngineOf hands it to later calls. StopDeviceThreads takes
 * the engine out of the map, stops it, then drops the device's streams, audio, last pictures,
 * completion state, OSD surfaces and deinterlace filters. Last-picture reads check, under the
 * engine's shared buffer lock, that the recorded buffer is still in the live capture set before
 * lending it out. The stage methods forward to the completion, audio and encoding services.
 */
#include "capture_operations.h"

#include <shared_mutex>

#include "audio_capture.h"
#include "audio_preview.h"
#include "device_channels.h"
#include "device_enumerator.h"
#include "device_programming.h"
#include "frame_completion.h"
#include "osd_surface_service.h"
#include "stream_delivery.h"
#include "stream_encoders.h"
#include "vexo_cap_app.h"
#include "video_hardware_driver.h"

namespace vexohw {
namespace {

constexpr uint8_t kStopRegister = 50;

}  // namespace

// The map is swapped out under the lock and cleared after it is released, so mutex_ is not held
// while the engines are destroyed.
CaptureOperations::~CaptureOperations() {
  std::map<const CVideoHardwareDriver *, std::unique_ptr<CaptureEngine>> engines;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    engines.swap(engines_);
  }
  engines.clear();  // each engine stops its threads
}

// The lock covers only the lookup; the returned pointer stays usable until StopDeviceThreads
// erases the entry.
CaptureEngine *CaptureOperations::EngineOf(const CVideoHardwareDriver &device) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = engines_.find(&device);
  return it == engines_.end() ? nullptr : it->second.get();
}

bool CaptureOperations::StartDeviceThreads(CVideoHardwareDriver &device) {
  CaptureEngine *engine = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // operator[] inserts an empty slot on first use, so a second start for the same device reuses
    // the engine already there; the device table falls back to the library's when table_ is null.
    auto &slot = engines_[&device];
    if (!slot)
      slot = std::make_unique<CaptureEngine>(device, *this, TheApp().ChannelsOf(&device),
                                             table_ ? *table_ : LibraryDeviceTable());
    engine = slot.get();
  }
  // Starting runs outside mutex_, so a start that takes time does not block EngineOf for other
  // devices.
  if (engine->StartDeviceThreads()) return true;
  StopDeviceThreads(device);  // the device is dropped: nothing of it may stay behind
  return false;
}

void CaptureOperations::StartEncoderThreads(CVideoHardwareDriver &device) {
  if (CaptureEngine *engine = EngineOf(device)) engine->StartEncoderThreads();
}

void CaptureOperations::StopDeviceThreads(CVideoHardwareDriver &device) {
  // Once the entry is erased under the lock, EngineOf returns null for this device. The engine is
  // stopped outside the lock and destroyed only when this function returns, after every drop
  // below.
  std::unique_ptr<CaptureEngine> engine;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = engines_.find(&device);
    if (it == engines_.end()) return;
    engine = std::move(it->second);
    engines_.erase(it);
  }
  engine->Stop();
  DropDeviceStreams(device);  // no thread of the device uses its encoders any more
  DropAudioCapture(device);
  ForgetLastPictures(TheApp().ChannelsOf(&device));
  DropFrameCompletion(device);
  DropOsdSurfaces(device);
  Deinterlacer().ReleaseFilters(device);
}

void CaptureOperations::AllocatePictureBuffers(CVideoHardwareDriver &device) {
  // Allocation is skipped both for a device without an engine and for an engine that is stopped
  // but still registered, as Shutdown leaves it.
  if (CaptureEngine *engine = EngineOf(device); engine && !engine->Stopped()) engine->AllocateBuffers();
}

void CaptureOperations::FreePictureBuffers(CVideoHardwareDriver &device) {
  if (CaptureEngine *engine = EngineOf(device)) {
    engine->FreeBuffers();
    ForgetLastPictures(TheApp().ChannelsOf(&device));
  }
}

void CaptureOperations::ApplySettings(CVideoHardwareDriver &device) {
  CaptureEngine *engine = EngineOf(device);
  // Video stays disabled from here until the device is programmed; streamConfigured is raised only
  // after the link has been configured again.
  device.EnableVideo(0);
  if (engine) {
    engine->ResetStreamForSettings();
    engine->ApplyCaptureSizes();
  }
  // This runs whether or not the device has an engine.
  AudioCaptureOf(device)->ResetTake();  // the reader starts again at audio buffer 0
  ProgramDevice(device);
  device.EnableVideo(1);
  if (const CFTDIObject *bridge = device.Bridge()) {
    // The link lock is held around the handle check and the configuration, and a null handle skips
    // the configuration.
    plat::CsLock hold(device.LinkLock());
    if (FT_HANDLE handle = device.Handle()) bridge->ConfigureLink(handle);
  }
  if (engine) engine->streamConfigured = 1;
}

// Unlike StopDeviceThreads, this leaves the engine in the map, so EngineOf still returns it
// afterwards and its buffers are not freed here.
void CaptureOperations::Shutdown(CVideoHardwareDriver &device) {
  CaptureEngine *engine = EngineOf(device);
  if (engine) engine->streamConfigured = 0;
  if (DeviceChannels *channels = TheApp().ChannelsOf(&device)) channels->running = 0;
  device.SetRegisterAccess(false);
  device.WriteRegisterOnce(kControllerChip, kStopRegister, 1);
  device.EnableVideo(0);
  ReleaseEncoders(device);
  if (engine) {
    engine->Stop();
    ForgetLastPictures(TheApp().ChannelsOf(&device));
    Deinterlacer().ReleaseFilters(device);  // their field history goes with the stop
    DropOsdSurfaces(device);                // with the fonts of the device's text surfaces
  }
}

void CaptureOperations::CompleteFrame(CaptureEngine &engine, int channel) {
  FrameCompletionOf(engine.Device())->CompleteFrame(engine, *this, channel);
}

bool CaptureOperations::Picture(const CVideoBuffer *buffer, PictureView &view) {
  // A false return leaves view unchanged.
  if (!buffer || !buffer->SecondArea()) return false;
  view.pixels = buffer->SecondArea();
  view.bytes = buffer->SecondLength();
  view.width = buffer->CompletedWidth();
  view.height = buffer->CompletedHeight();
  return true;
}

namespace {

// Lends the live capture buffer that `last` names to `use`, under the engine's buffer lock; with
// `keep`, also under the buffer's own lock, and only while `last` still names it.
bool LendLastPicture(CaptureOperations &ops, CaptureEngine *engine, const std::atomic<CVideoBuffer *> &last,
                     bool keep, const std::function<bool(const PictureView &)> &use) {
  // The shared buffer lock keeps the capture set from being freed while the record is checked
  // against it and lent out.
  if (!engine) return false;  // no threads, no buffers
  std::shared_lock buffers(engine->BufferLock());
  CVideoBuffer *buffer = last.load();
  const BufferSet *set = engine->Set(BufferRole::kCapture);
  if (!set || !buffer) return false;
  bool live = false;
  // A linear search over every slot of every channel; a record naming a freed or foreign buffer
  // finds no match.
  for (const auto &channel : *set)
    for (const auto &slot : channel) live = live || slot.get() == buffer;
  if (!live) return false;
  PictureView view;
  if (!keep) return ops.Picture(buffer, view) && use(view);
  // The record is read again under the buffer's own lock: if completion has taken the buffer since
  // the first read, nothing is lent.
  plat::CsLock hold(buffer->Lock());
  if (last.load() != buffer) return false;  // taken for a new picture since
  return ops.Picture(buffer, view) && use(view);
}

}  // namespace

bool CaptureOperations::ReadLastPicture(CVideoHardwareDriver &device, const std::atomic<CVideoBuffer *> &last,
                                        const std::function<bool(const PictureView &)> &use) {
  return LendLastPicture(*this, EngineOf(device), last, false, use);
}

bool CaptureOperations::CopyLastPicture(CVideoHardwareDriver &device, const std::atomic<CVideoBuffer *> &last,
                                        const std::function<bool(const PictureView &)> &use) {
  return LendLastPicture(*this, EngineOf(device), last, true, use);
}

void CaptureOperations::DeriveCaptureSizes(CVideoHardwareDriver &device, int subChannel) {
  // The size is applied only when an engine exists, but the mask is written either way.
  if (CaptureEngine *engine = EngineOf(device)) engine->ApplyCaptureSize(subChannel);
  // Without the mask the device would go on sending pictures of the old size, which no longer
  // fit the buffers: every picture of the channel would be lost.
  WriteChannelSizeMask(device);
}

void CaptureOperations::ReleaseEncoders(CVideoHardwareDriver &device) {
  // These encoder calls do nothing, and MainEncoderSize returns false, when the device has no
  // streams.
  if (auto streams = FindStreams(device)) streams->ReleaseEncoders();
}

void CaptureOperations::InvalidateEncoder(CVideoHardwareDriver &device, int subChannel, StreamKind kind) {
  if (auto streams = FindStreams(device)) streams->Invalidate(kind, subChannel);
}

void CaptureOperations::RequestKeyFrame(CVideoHardwareDriver &device, int subChannel) {
  if (auto streams = FindStreams(device)) streams->RequestKeyFrame(subChannel);
}

bool CaptureOperations::MainEncoderSize(CVideoHardwareDriver &device, int subChannel, int &width, int &height) {
  auto streams = FindStreams(device);
  return streams && streams->MainEncoderSize(subChannel, width, height);
}

void CaptureOperations::ResetOsdObjects(CVideoHardwareDriver &device) { ResetOsdSurfaces(device); }

void CaptureOperations::CommitPendingSettings(CVideoHardwareDriver &device) {
  CommitDeviceSettings(device, EngineOf(device), *this);
}

void CaptureOperations::DispatchAudio(CaptureEngine &engine) { AudioCaptureOf(engine.Device())->Dispatch(engine); }

int CaptureOperations::ProgramSampleRate(CVideoHardwareDriver &device, int rate) {
  return ProgramAudioSampleRate(device, rate);
}

void CaptureOperations::EncodeMainStream(CaptureEngine &engine, int channel) {
  EncodeStreamPass(engine, StreamKind::kMain, channel);
}

void CaptureOperations::EncodeSubStream(CaptureEngine &engine, int channel) {
  EncodeStreamPass(engine, StreamKind::kSub, channel);
}

void CaptureOperations::EncodeQcifStream(CaptureEngine &engine, int channel) {
  EncodeStreamPass(engine, StreamKind::kQcif, channel);
}

void CaptureOperations::ProgramDevice(CVideoHardwareDriver &device) { ProgramCaptureDevice(device, *this); }

int CaptureOperations::ChannelFrameRate(CVideoHardwareDriver &device, int channel) {
  // An out-of-range channel gets kDefaultFrameRate instead of indexing past frameRate.
  if (channel < 0 || channel >= kDecoderSubChannels) return kDefaultFrameRate;
  return StateOf(device).frameRate[static_cast<size_t>(channel)].load();
}

}  // namespace vexohw
