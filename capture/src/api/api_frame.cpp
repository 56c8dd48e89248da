// Exports of the library frame: initialisation, channels, device start and stop, capture on and
// off, callback registration and the stream-consumer counters.
#include "message_box.h"
#include "platform/clock.h"
#include "vexo_cap_app.h"
#include "vexohw.h"
#include "video_hardware_driver.h"

using vexohw::ChannelRef;
using vexohw::kInvalidHandle;
using vexohw::kStreamTypeWithAudio;
using vexohw::StreamKind;
using vexohw::TheApp;

namespace {

// Pauses in milliseconds given to plat::Sleep. kStartPauseMs follows a start and separates devices
// in StopAllDSPs. kStopPauseMs lies between Shutdown and freeing buffers in StopDsp.
// kStopAllPauseMs lies between StopAllDSPs' two passes. kRestartPauseMs follows each device
// ReStartAllDSPs brings up.
constexpr uint32_t kStartPauseMs = 5;
constexpr uint32_t kStopPauseMs = 10;
constexpr uint32_t kStopAllPauseMs = 50;
constexpr uint32_t kRestartPauseMs = 100;

// Shared by the three Set_*_Enable exports. Release 0 adds a consumer of the kind for the
// channel's sub-channel; any other value removes one. Apart from -1, every path returns 0, so the
// host cannot tell an invalid index or a channel without a device from success.
int SetConsumer(int index, int release, StreamKind kind) {
  if (index == -1) return kInvalidHandle;
  if (!TheApp().ValidChannel(index)) return 0;
  ChannelRef ch = TheApp().Channel(index);
  if (!ch.device) return 0;
  if (release == 0)
    ch.channels->AddConsumer(kind, ch.subChannel);
  else
    ch.channels->RemoveConsumer(kind, ch.subChannel);
  return 0;
}

}  // namespace

extern "C" {

int InitDSPs(void) { return TheApp().InitDSPs(); }

int DeInitDSPs(void) { return TheApp().DeInitDSPs(); }

int GetTotalChannels(void) { return TheApp().TotalChannels(); }

int GetTotalDSPs(void) { return TheApp().DeviceCount(); }

// Returns 1 whatever the application does with the split.
int ConfigSubChannelSplit(int count, int mode) {
  TheApp().ConfigSubChannelSplit(count, mode);
  return 1;
}

// Returns -1 for an invalid index, otherwise the channel's handle, which equals its index.
int ChannelOpen(int index) {
  vexohw::CVexoCapApp &app = TheApp();
  if (!app.ValidChannel(index)) return -1;
  vexohw::ChannelRecord &record = app.Tables().records[index];
  vexohw::ChannelStreamInfo &stream = app.Tables().streams[index];

  int mappedDevice = -1;
  int mappedSub = 0;
  app.MapChannel(index, mappedDevice, mappedSub);
  // An open channel keeps its handle and binding, and the mapping just computed is discarded.
  if (record.handle != -1) return record.handle;

  if (app.SplitNumbering()) {
    record.subChannel = mappedSub;
    record.device = mappedDevice;
  } else {
    // One channel per device: the channel is sub-channel 0 of the device with its index.
    record.subChannel = 0;
    record.device = index;
    // Reset so that the stream binding below uses sub-channel 0 too.
    mappedSub = 0;
  }
  record.handle = index;
  vexohw::DeviceSlot *slot = app.DeviceAt(record.device);
  // Null when no device slot has that number, for example an index beyond the device count in
  // one-per-device numbering.
  record.devicePtr = slot ? slot->driver.get() : nullptr;
  const int sub = record.subChannel;
  // This registration is what SetVideoChangeProperty checks at sub-channel 0.
  if (slot && sub >= 0 && sub < vexohw::kMaxSubChannels) slot->channels.records[sub] = &record;

  // Bound only once. ChannelClose leaves openIndex as it is, so a reopened channel keeps its first
  // stream binding.
  if (stream.openIndex == -1) {
    stream.subChannel = mappedSub;
    stream.openIndex = index;
    const int channelCount = slot ? slot->driver->ChannelCount() : 0;
    // Served only when the driver reports more channels than mappedSub. For example, ChannelCount
    // 4 with mappedSub 5 leaves devicePtr null and the device's stream table unchanged.
    const bool served = slot && mappedSub >= 0 && mappedSub < channelCount;
    stream.devicePtr = served ? slot->driver.get() : nullptr;
    if (served) slot->channels.streams[mappedSub] = &stream;
  }
  return record.handle;
}

// Only the record's numbering is reset; its devicePtr, the slot's pointer to it and its stream
// info stay as ChannelOpen set them. Valid and invalid handles both return -1.
int ChannelClose(int handle) {
  if (handle == -1) return kInvalidHandle;
  if (!TheApp().ValidChannel(handle)) return -1;
  vexohw::ChannelRecord &record = TheApp().Tables().records[handle];
  record.device = -1;
  record.handle = -1;
  record.subChannel = 0;
  return -1;
}

// Every path except index -1 returns 1, including a device that is already running, which is left
// untouched. The order is: resume a stopped device, allocate buffers, apply settings, mark the
// device running, then pause.
int StartDsp(int index) {
  if (index == -1) return kInvalidHandle;
  if (!TheApp().ValidChannel(index)) return 1;
  ChannelRef ch = TheApp().Channel(index);
  if (!ch.device || ch.channels->running) return 1;
  // StopDsp shut the device down (threads ended, link closed): it is brought back first.
  if (ch.device->StopRequested() && !TheApp().ResumeDevice(*ch.device, *ch.channels)) return 1;
  vexohw::DeviceOps().AllocatePictureBuffers(*ch.device);
  vexohw::DeviceOps().ApplySettings(*ch.device);
  ch.channels->running = 1;
  plat::Sleep(kStartPauseMs);
  return 1;
}

int StopDsp(int index) {
  if (index == -1) return kInvalidHandle;
  if (!TheApp().ValidChannel(index)) return 1;
  ChannelRef ch = TheApp().Channel(index);
  // Only a running device is shut down. Buffers are freed after Shutdown and the pause.
  if (ch.device && ch.channels->running) {
    ch.channels->running = 0;
    // From here on the register routines refuse all traffic to the device.
    ch.device->SetStopRequested(true);
    vexohw::DeviceOps().Shutdown(*ch.device);
    plat::Sleep(kStopPauseMs);
    vexohw::DeviceOps().FreePictureBuffers(*ch.device);
  }
  // Reset for any valid index, even when the device was not running.
  TheApp().Tables().mainSequence[index] = 0;
  return 1;
}

// Returns -1 whether it succeeds or fails. It also resets the channel's main, sub and QCIF
// sequence counters.
int StartVideoCapture(int index) {
  if (index == -1) return kInvalidHandle;
  if (!TheApp().ValidChannel(index)) return -1;
  ChannelRef ch = TheApp().Channel(index);
  if (!ch.device) return -1;
  vexohw::ChannelTables &tables = TheApp().Tables();
  if (ch.subChannel >= 0 && ch.subChannel < vexohw::kMaxSubChannels) {
    // Whichever stream info ChannelOpen registered for this sub-channel, which need not be
    // tables.streams[index].
    vexohw::ChannelStreamInfo *served = ch.channels->streams[ch.subChannel];
    if (served) served->captureOn = 1;
  }
  ch.record->captureOn = 1;
  // The channel's own stream info is switched on only for the with-audio type. StopVideoCapture
  // switches it off whatever its type.
  if (tables.streams[index].streamType == kStreamTypeWithAudio) tables.streams[index].captureOn = 1;
  TheApp().captureActive = 1;
  tables.mainSequence[index] = 0;
  tables.subSequence[index] = 0;
  tables.qcifSequence[index] = 0;
  return -1;
}

int StopVideoCapture(int index) {
  if (index == -1) return kInvalidHandle;
  if (!TheApp().ValidChannel(index)) return -1;
  ChannelRef ch = TheApp().Channel(index);
  // The record is cleared even when the channel has no device.
  ch.record->captureOn = 0;
  if (ch.device && ch.subChannel >= 0 && ch.subChannel < vexohw::kMaxSubChannels) {
    vexohw::ChannelStreamInfo *served = ch.channels->streams[ch.subChannel];
    if (served) served->captureOn = 0;
  }
  TheApp().Tables().streams[index].captureOn = 0;
  TheApp().captureActive = 0;  // one flag for the whole library
  return -1;
}

// Unlike StopDsp, it neither requests a stop nor shuts down, so ReStartAllDSPs only reallocates
// these devices' buffers. The first pass clears running and releases encoders on every device; the
// second frees picture buffers.
int StopAllDSPs(void) {
  vexohw::CVexoCapApp &app = TheApp();
  for (int d = 0; d < app.DeviceCount(); ++d) {
    vexohw::DeviceSlot *slot = app.DeviceAt(d);
    if (!slot) continue;
    slot->channels.running = 0;
    plat::Sleep(kStartPauseMs);
    vexohw::DeviceOps().ReleaseEncoders(*slot->driver);
  }
  plat::Sleep(kStopAllPauseMs);
  for (int d = 0; d < app.DeviceCount(); ++d) {
    vexohw::DeviceSlot *slot = app.DeviceAt(d);
    if (!slot) continue;
    vexohw::DeviceOps().FreePictureBuffers(*slot->driver);
    plat::Sleep(kStartPauseMs);
  }
  return 1;
}

int ReStartAllDSPs(void) {
  vexohw::CVexoCapApp &app = TheApp();
  for (int d = 0; d < app.DeviceCount(); ++d) {
    vexohw::DeviceSlot *slot = app.DeviceAt(d);
    // Running devices are skipped, and so is a device whose resume fails; it stays stopped.
    if (!slot || slot->channels.running) continue;
    // A device that StopDsp shut down is brought back, and its settings applied again: the stop
    // switched its video off, and its new threads read nothing before the stream is set up.
    const bool shutDown = slot->driver->StopRequested();
    if (shutDown && !app.ResumeDevice(*slot->driver, slot->channels)) continue;
    vexohw::DeviceOps().AllocatePictureBuffers(*slot->driver);
    if (shutDown) vexohw::DeviceOps().ApplySettings(*slot->driver);
    slot->channels.running = 1;
    plat::Sleep(kRestartPauseMs);
  }
  return 1;
}

// Kept for the host, which still calls StartDMA for every channel: StartDsp already starts
// everything a device transfers.
int StartDMA(int) { return 0; }
// Like StartDMA, these two do nothing and return 0.
int StopDMA(int) { return 0; }
int ReStartDsp(int) { return 0; }

// Each stream kind has its own slot, indexed by StreamKind. A null callback empties the slot and
// drops the user value, and a replacement waits for a call in progress. The return value is -1
// here and for most registrations, but 0 for the raw-preview and message-box ones.
int RegisterStreamDirectReadCallback(EncodedFrameCallback callback, void *user) {
  TheApp().streams[static_cast<int>(StreamKind::kMain)].Set(callback, user);
  return -1;
}

int RegisterSubStreamDirectReadCallback(EncodedFrameCallback callback, void *user) {
  TheApp().streams[static_cast<int>(StreamKind::kSub)].Set(callback, user);
  return -1;
}

int RegisterSubQCIFStreamDirectReadCallback(EncodedFrameCallback callback, void *user) {
  TheApp().streams[static_cast<int>(StreamKind::kQcif)].Set(callback, user);
  return -1;
}

// Fills capturedPictures, while RegisterRAWStreamDirectCallback fills previewedPictures.
int RegisterStreamReadCallback(RawFrameCallback callback, void *user) {
  TheApp().capturedPictures.Set(callback, user);
  return -1;
}

int RegisterRAWStreamDirectCallback(RawFrameCallback callback, void *user) {
  TheApp().previewedPictures.Set(callback, user);
  return 0;
}

int RegisterVideoStatusCallback(VideoStatusCallback callback, void *user) {
  TheApp().videoStatus.Set(callback, user);
  return -1;
}

// Accepts and ignores the callback.
int RegisterLogRecordCallback(VexoUnusedCallback, void *) { return -1; }

int RegisterMessageBoxCallback(VexoMessageBoxCallback callback, void *user) {
  vexohw::SetMessageBoxCallback(callback, user);
  return 0;
}

int Set_Main_Enable(int index, int release) { return SetConsumer(index, release, StreamKind::kMain); }

int Set_Sub_Enable(int index, int release) { return SetConsumer(index, release, StreamKind::kSub); }

int Set_Sub_QCIF_Enable(int index, int release) { return SetConsumer(index, release, StreamKind::kQcif); }

// Only takes the device's link down; the second argument is ignored and 0 is returned.
int Set_Sys_PowerDown(int index, int) {
  if (index == -1) return kInvalidHandle;
  if (!TheApp().ValidChannel(index)) return 0;
  ChannelRef ch = TheApp().Channel(index);
  if (ch.device && ch.device->LinkUp()) ch.device->SetLinkUp(false);  // under the link lock
  return 0;
}

// Has no effect on any channel.
int Test(int index) { return index == -1 ? kInvalidHandle : -1; }

}  // extern "C"
