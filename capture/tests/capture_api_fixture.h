// Shared set-up of the capture API tests: the library's application object is loaded by hand
// (as the shared library's constructor does) with the device simulator as its bridge library,
// the same libdevsim.so the test links, and time runs on a manual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "capture_services.h"
#include "devsim/devsim.h"
#include "platform/clock.h"
#include "vexo_cap_app.h"
#include "vexohw.h"
#include "video_hardware_driver.h"

namespace vexohw::test {

// Device operations that record what the exports asked of the capture pipeline.
class RecordingOps : public DeviceOperations {
 public:
  struct Call {
    std::string what;
    int device = -1;  // device index
    int sub = -1;
    int value = 0;
  };

  // Devices without threads: the exports' calls are recorded, nothing runs.
  bool StartDeviceThreads(CVideoHardwareDriver &) override { return true; }
  void StopDeviceThreads(CVideoHardwareDriver &) override {}
  void ApplySettings(CVideoHardwareDriver &d) override { Record("ApplySettings", d); }
  void Shutdown(CVideoHardwareDriver &d) override { Record("Shutdown", d); }
  void AllocatePictureBuffers(CVideoHardwareDriver &d) override { Record("Allocate", d); }
  void FreePictureBuffers(CVideoHardwareDriver &d) override { Record("Free", d); }
  void ReleaseEncoders(CVideoHardwareDriver &d) override { Record("ReleaseEncoders", d); }
  void StartEncoderThreads(CVideoHardwareDriver &d) override { Record("StartEncoders", d); }
  void DeriveCaptureSizes(CVideoHardwareDriver &d, int sub) override { Record("DeriveSizes", d, sub); }
  void CommitPendingSettings(CVideoHardwareDriver &d) override { Record("Commit", d); }
  void InvalidateEncoder(CVideoHardwareDriver &d, int sub, StreamKind kind) override {
    Record("Invalidate", d, sub, static_cast<int>(kind));
  }
  void RequestKeyFrame(CVideoHardwareDriver &d, int sub) override { Record("KeyFrame", d, sub); }
  void ProgramPicture(CVideoHardwareDriver &d, int sub, int b, int, int, int) override { Record("Picture", d, sub, b); }
  void ProgramFrameRate(CVideoHardwareDriver &d, int sub, int fps) override { Record("FrameRate", d, sub, fps); }
  void ProgramAudioVolume(CVideoHardwareDriver &d, int sub, int v) override { Record("Volume", d, sub, v); }
  int ProgramSampleRate(CVideoHardwareDriver &d, int rate) override {
    Record("SampleRate", d, -1, rate);
    return rate;
  }
  void ResetOsdObjects(CVideoHardwareDriver &d) override { Record("ResetOsd", d); }
  bool MainEncoderSize(CVideoHardwareDriver &, int, int &w, int &h) override {
    w = 704;
    h = 576;
    return true;
  }
  bool Picture(const CVideoBuffer *buffer, PictureView &view) override {
    if (buffer != reinterpret_cast<const CVideoBuffer *>(&picture)) return false;
    view.pixels = picture.data();
    view.bytes = picture.size();
    view.width = pictureWidth;
    view.height = pictureHeight;
    return true;
  }

  std::vector<Call> Calls(const std::string &what) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Call> out;
    for (auto &call : calls_)
      if (call.what == what) out.push_back(call);
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }

  // The picture Picture() hands out for the fake buffer &picture.
  std::vector<uint8_t> picture;
  int pictureWidth = 0;
  int pictureHeight = 0;

 private:
  void Record(const char *what, CVideoHardwareDriver &d, int sub = -1, int value = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({what, d.DeviceIndex(), sub, value});
  }
  std::mutex mutex_;
  std::vector<Call> calls_;
};

class CaptureApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VEXO_USBFLIB", "libdevsim.so", 1);
    devsim::Reset();
    SetDeviceOperations(&ops_);
    TheApp().Load();
    ASSERT_TRUE(TheApp().BridgeLoaded());
  }
  void TearDown() override {
    DeInitDSPs();
    TheApp().Unload();
    SetDeviceOperations(nullptr);
    devsim::Reset();
  }

  // Adds capture devices with the given channel counts (board model 4) and initialises.
  int InitWith(std::initializer_list<int> channelCounts) {
    for (int count : channelCounts) devices_.push_back(devsim::AddDevice(devsim::CaptureDevice(4, count)));
    return InitDSPs();
  }
  // Split numbering as the station sets it, then init and open every channel.
  void InitSplitAndOpenAll(std::initializer_list<int> channelCounts) {
    ConfigSubChannelSplit(16, 2);
    ASSERT_EQ(static_cast<int>(channelCounts.size()), InitWith(channelCounts));
    for (int ch = 0; ch < GetTotalChannels(); ++ch) ASSERT_EQ(ch, ChannelOpen(ch));
  }
  ChannelRecord &Record(int index) { return TheApp().Tables().records[index]; }
  ChannelStreamInfo &Stream(int index) { return TheApp().Tables().streams[index]; }
  DeviceChannels &Channels(int device) { return TheApp().DeviceAt(device)->channels; }
  CVideoHardwareDriver &Driver(int device) { return *TheApp().DeviceAt(device)->driver; }
  // Controller register writes (chip 0x20) the simulated device took since the last clear.
  std::vector<devsim::RegisterWrite> ControllerWrites(int device) {
    std::vector<devsim::RegisterWrite> out;
    for (auto &w : devsim::RegisterWrites(devices_.at(device)))
      if (w.chip == devsim::kControllerChip) out.push_back(w);
    return out;
  }

  plat::ScopedManualClock clock_;
  RecordingOps ops_;
  std::vector<devsim::DeviceId> devices_;
};

}  // namespace vexohw::test
