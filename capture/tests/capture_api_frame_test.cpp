// The library frame: load, InitDSPs/DeInitDSPs with 0, 1 and 2 simulated devices, index
// conventions, channel mapping, device and capture start/stop, callback slots and consumers.
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "capture_api_fixture.h"
#include "message_box.h"

namespace vexohw::test {
namespace {

// InitDSPs returns the number of devices it found, or -1 while already initialised. DeInitDSPs
// returns 1 and allows a new initialisation.
TEST_F(CaptureApiTest, NoDeviceInitialisesEmptyTwiceOnlyAfterDeinit) {
  EXPECT_EQ(0, InitDSPs());
  EXPECT_EQ(0, GetTotalChannels());
  EXPECT_EQ(0, GetTotalDSPs());
  EXPECT_EQ(-1, ChannelOpen(0));
  EXPECT_EQ(-1, InitDSPs());  // already initialised: no effect
  EXPECT_EQ(1, DeInitDSPs());
  EXPECT_EQ(0, InitDSPs());   // the flag is clear again
}

TEST_F(CaptureApiTest, NoDeviceTriesProvisioningBeforeGivingUp) {
  devsim::AddDevice(devsim::SerialAdapter());  // an unrelated bridge device must stay untouched
  EXPECT_EQ(0, InitDSPs());
  // Enumeration, three provisioning runs, enumeration again: only the enumerations list locations.
  size_t listings = 0;
  // Counts the enumeration calls. Two are expected: one before the provisioning runs and one after
  // them.
  for (auto &call : devsim::CallLog()) listings += call.function == "FT_ListDevices";
  EXPECT_EQ(2u, listings);
  // The serial adapter's EEPROM is never erased or written.
  for (auto &call : devsim::CallLog()) {
    EXPECT_NE("FT_EraseEE", call.function);
    EXPECT_NE("FT_WriteEE", call.function);
  }
}

TEST_F(CaptureApiTest, OneDeviceCountsChannelsByNumberingMode) {
  ASSERT_EQ(1, InitWith({8}));
  EXPECT_EQ(-1, InitDSPs());
  EXPECT_EQ(1, GetTotalDSPs());
  EXPECT_EQ(1, GetTotalChannels());  // one channel per device without split numbering
  // With split numbering the 8-channel device counts as 8 channels.
  ConfigSubChannelSplit(16, 2);
  EXPECT_EQ(8, GetTotalChannels());
  EXPECT_EQ(0, Driver(0).DeviceIndex());
  EXPECT_EQ(200, Channels(0).expectedPicturesPerSecond.load());
}

TEST_F(CaptureApiTest, BridgeThatCannotLoadLeavesTheLibraryWithoutDevices) {
  // SetUp has already loaded the library. It is unloaded first so that the next Load raises the
  // message while the hook is installed.
  TheApp().Unload();
  std::vector<std::string> shown;
  MessageBoxHook previous = SetMessageBoxHook([&](std::string_view text, std::string_view) { shown.emplace_back(text); });
  setenv("VEXO_USBFLIB", "libnot_there.so", 1);
  TheApp().Load();
  // The previous hook is restored straight after the load, before any assertion can return early.
  SetMessageBoxHook(previous);
  devsim::AddDevice(devsim::CaptureDevice(4, 4));

  EXPECT_FALSE(TheApp().BridgeLoaded());
  ASSERT_EQ(1u, shown.size());
  EXPECT_EQ("usbflib.dll is no find!", shown[0]);
  EXPECT_EQ(0, InitDSPs());
  EXPECT_EQ(0, GetTotalChannels());
  // The bridge library never loaded, so no call reached the simulator.
  EXPECT_TRUE(devsim::CallLog().empty());
}

// A preview thread that draws from every device it was given until it is stopped.
class DrawingPreview : public PreviewService {
 public:
  void AttachDevice(CVideoHardwareDriver &device) override { attached.push_back(&device); }
  // Counts the attached devices that the application still knows at the moment the thread stops.
  void StopThread() override {
    for (CVideoHardwareDriver *device : attached) {
      // A device deleted before this point is freed memory here (caught by the sanitizers).
      if (TheApp().ChannelsOf(device) != nullptr && device->DeviceIndex() >= 0) ++drawnAtStop;
    }
    // Cleared so that the next round's attach count starts from zero.
    attached.clear();
  }
  std::vector<CVideoHardwareDriver *> attached;
  int drawnAtStop = 0;
};

// Runs under the sanitizers: a second initialisation must touch nothing the first one freed, and
// the preview thread stops before the devices it draws from are deleted.
TEST_F(CaptureApiTest, InitDeinitInitWithTwoDevices) {
  DrawingPreview preview;
  SetPreviewService(&preview);
  // Declared after preview, so it is destroyed first. The service is uninstalled even when an
  // ASSERT ends the test early, and TearDown's DeInitDSPs never reaches the destroyed preview.
  struct Uninstall {
    ~Uninstall() { SetPreviewService(nullptr); }
  } uninstall;
  devices_.push_back(devsim::AddDevice(devsim::CaptureDevice(4, 4)));
  devices_.push_back(devsim::AddDevice(devsim::CaptureDevice(4, 8)));
  ConfigSubChannelSplit(16, 2);
  // Three rounds, so that initialisation after a deinitialisation runs twice.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    preview.drawnAtStop = 0;
    ASSERT_EQ(2, InitDSPs());
    EXPECT_EQ(2u, preview.attached.size());
    // Split numbering gives 4 + 8 = 12 channels.
    ASSERT_EQ(12, GetTotalChannels());
    uint8_t block[VEXO_BOARD_INFO_SIZE];
    ASSERT_EQ(0, GetSystemBoardInfo(block, sizeof(block)));
    // In the second and third rounds this is still 2: boards of earlier rounds are not carried
    // over.
    EXPECT_EQ(2, block[0]);  // boards of this initialisation only
    for (int ch = 0; ch < 12; ++ch) {
      EXPECT_EQ(ch, ChannelOpen(ch));
      EXPECT_EQ(1, StartDsp(ch));
      EXPECT_EQ(-1, StartVideoCapture(ch));
      EXPECT_EQ(0, Set_Main_Enable(ch, 0));
    }
    for (int ch = 0; ch < 12; ++ch) {
      EXPECT_EQ(-1, StopVideoCapture(ch));
      EXPECT_EQ(1, StopDsp(ch));
      EXPECT_EQ(-1, ChannelClose(ch));
    }
    EXPECT_EQ(1, DeInitDSPs());
    // Both devices were still alive when the preview thread stopped, so StopThread ran before they
    // were deleted.
    EXPECT_EQ(2, preview.drawnAtStop);
    EXPECT_EQ(0, GetTotalChannels());
    // The channel records lose their device pointers on DeInitDSPs.
    EXPECT_EQ(nullptr, Record(5).devicePtr.load());
    EXPECT_EQ(0, GetSystemBoardInfo(block, sizeof(block)));
    EXPECT_EQ(0, block[0]);
  }
}

TEST_F(CaptureApiTest, IndexConventions) {
  InitSplitAndOpenAll({4});
  struct Case {
    const char *name;
    int (*call)(int);
    int bad;
  };
  const Case cases[] = {
      {"ChannelClose", ChannelClose, -1},
      {"StartDsp", StartDsp, 1},
      {"StopDsp", StopDsp, 1},
      {"StartVideoCapture", StartVideoCapture, -1},
      {"StopVideoCapture", StopVideoCapture, -1},
      {"Test", ::Test, -1},
      {"GetSystem_Version", GetSystem_Version, 1},
      {"Get_DSP_TotalChnnel", Get_DSP_TotalChnnel, 0},
      {"GetInit_Video_Status", GetInit_Video_Status, -1},
      {"StopMask", StopMask, 1},
      {"CaptureIFrame", CaptureIFrame, -1},
      {"GetVideoPara", GetVideoPara, -1},
  };
  // Each export returns VEXO_INVALID_HANDLE for -1, but its own `bad` value for every other index
  // out of range.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VEXO_INVALID_HANDLE, c.call(-1));
    // Beyond the channel count, beyond the table, negative.
    for (int index : {4, 127, 128, 200, 500, -2}) EXPECT_EQ(c.bad, c.call(index)) << index;
  }
  // ChannelOpen and ReadZone do not follow that convention: they answer -1 and nullptr for every
  // bad index.
  EXPECT_EQ(-1, ChannelOpen(-1));
  EXPECT_EQ(-1, ChannelOpen(4));
  EXPECT_EQ(-1, ChannelOpen(128));
  EXPECT_EQ(nullptr, ReadZone(-1, 0, 0, 4));
  EXPECT_EQ(nullptr, ReadZone(4, 0, 0, 4));
}

TEST_F(CaptureApiTest, SubChannelSplitNumbering) {
  struct Case {
    int count, mode, perDevice;
  };
  // Every pair turns split numbering on, even a count of 0. The per-device channel count is
  // checked only for these pairs.
  for (const Case &c : {Case{16, 2, 4}, Case{3, 0, 4}, Case{3, 1, 4}, Case{7, 2, 8}, Case{0, 2, 4}, Case{8, 2, 4},
                        Case{1, 2, 2}}) {
    EXPECT_EQ(1, ConfigSubChannelSplit(c.count, c.mode));
    EXPECT_TRUE(TheApp().SplitNumbering());
    EXPECT_EQ(c.perDevice, TheApp().ChannelsPerDevice()) << c.count << "," << c.mode;
  }
}

TEST(ChannelMapping, WalksTheBoardsInOrder) {
  // Each span gives the first channel, the number of devices and the number of channels, as in the
  // board block.
  const std::vector<BoardSpan> boards = {{0, 1, 4}, {4, 1, 8}};
  struct Case {
    int index, device, sub;
    bool found;
  };
  // Device indexes are counted board by board: index 4 is the first channel of the second board,
  // so it maps to device 1, sub 0, and index 11 maps to device 1, sub 7.
  for (const Case &c : {Case{0, 0, 0, true}, Case{3, 0, 3, true}, Case{4, 1, 0, true}, Case{5, 1, 1, true},
                        Case{11, 1, 7, true}, Case{12, 9, 9, false}, Case{-1, 9, 9, false}}) {
    // Seeded with 9, so a miss is seen to leave both outputs untouched.
    int device = 9, sub = 9;
    EXPECT_EQ(c.found, MapChannel(boards, c.index, device, sub)) << c.index;
    EXPECT_EQ(c.device, device) << c.index;
    EXPECT_EQ(c.sub, sub) << c.index;
  }
  // A board of two devices maps all its channels onto its first device.
  int device = -1, sub = -1;
  ASSERT_TRUE(MapChannel({{0, 2, 8}}, 6, device, sub));
  EXPECT_EQ(0, device);
  EXPECT_EQ(6, sub);
}

TEST_F(CaptureApiTest, ChannelMappingAcrossBoardsOfFourAndEight) {
  InitSplitAndOpenAll({4, 8});
  ASSERT_EQ(12, GetTotalChannels());
  EXPECT_EQ(-1, ChannelOpen(12));
  struct Case {
    int index, device, sub;
  };
  for (const Case &c : {Case{0, 0, 0}, Case{3, 0, 3}, Case{4, 1, 0}, Case{5, 1, 1}, Case{11, 1, 7}}) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(c.device, Record(c.index).device.load());
    EXPECT_EQ(c.sub, Record(c.index).subChannel.load());
    EXPECT_EQ(&Driver(c.device), Record(c.index).devicePtr.load());
    // Record and device are linked both ways: the device's slot for this sub-channel points back
    // to the same record, and likewise for the stream.
    EXPECT_EQ(&Record(c.index), Channels(c.device).records[c.sub].load());
    EXPECT_EQ(c.index, Stream(c.index).openIndex.load());
    EXPECT_EQ(c.sub, Stream(c.index).subChannel.load());
    EXPECT_EQ(&Stream(c.index), Channels(c.device).streams[c.sub].load());
  }
}

TEST_F(CaptureApiTest, WithoutSplitNumberingEachDeviceIsOneChannel) {
  ASSERT_EQ(2, InitWith({4, 4}));
  ASSERT_EQ(2, GetTotalChannels());
  ASSERT_EQ(1, ChannelOpen(1));
  // Without split numbering, channel 1 is the whole of device 1, at sub-channel 0.
  EXPECT_EQ(1, Record(1).device.load());
  EXPECT_EQ(0, Record(1).subChannel.load());
  EXPECT_EQ(&Driver(1), Record(1).devicePtr.load());
  // The audio of the channel is the device's sub-channel 0 as well.
  EXPECT_EQ(0, Stream(1).subChannel.load());
  EXPECT_EQ(&Stream(1), Channels(1).streams[0].load());
}

TEST_F(CaptureApiTest, OpenAndClose) {
  InitSplitAndOpenAll({4});
  // Set by hand, so the test can show that reopening an open channel leaves the record as it is.
  Record(2).captureOn = 1;
  EXPECT_EQ(2, ChannelOpen(2));  // already open: the same handle, nothing changes
  EXPECT_EQ(1, Record(2).captureOn.load());
  EXPECT_EQ(VEXO_INVALID_HANDLE, ChannelClose(-1));
  // Closing resets the handle and device to -1 and the sub-channel to 0.
  EXPECT_EQ(-1, ChannelClose(2));
  EXPECT_EQ(-1, Record(2).handle.load());
  EXPECT_EQ(-1, Record(2).device.load());
  EXPECT_EQ(0, Record(2).subChannel.load());
  EXPECT_EQ(2, Stream(2).openIndex.load());  // the stream record stays bound
  // Reopening maps the channel again: channel 2 is device 0, sub 2.
  EXPECT_EQ(2, ChannelOpen(2));
  EXPECT_EQ(0, Record(2).device.load());
  EXPECT_EQ(2, Record(2).subChannel.load());
}

TEST_F(CaptureApiTest, StartAndStopDevicesAndCapture) {
  InitSplitAndOpenAll({4, 8});
  // An index out of range gets the same 1 as a valid channel.
  EXPECT_EQ(1, StartDsp(200));
  EXPECT_EQ(1, StartDsp(5));
  // Channels 5 and 6 are both on device 1 (4 + 1 and 4 + 2), so ApplySettings runs only once.
  EXPECT_EQ(1, StartDsp(6));  // the same device: started once
  EXPECT_EQ(1, Channels(1).running.load());
  EXPECT_EQ(0, Channels(0).running.load());
  EXPECT_EQ(1u, ops_.Calls("ApplySettings").size());
  EXPECT_EQ(1, ops_.Calls("ApplySettings")[0].device);

  // These values are preset so the test can see StartVideoCapture reset the main sequence of
  // channel 5 to 0.
  Stream(5).streamType = 3;
  TheApp().Tables().mainSequence[5] = 77;
  EXPECT_EQ(-1, StartVideoCapture(5));
  EXPECT_EQ(-1, StartVideoCapture(0));
  EXPECT_EQ(1, Record(5).captureOn.load());
  EXPECT_EQ(1, Stream(5).captureOn.load());
  EXPECT_EQ(0u, TheApp().Tables().mainSequence[5].load());
  EXPECT_EQ(1, TheApp().captureActive.load());

  // Stopping channel 0 clears the shared flag, while channel 5 keeps its own captureOn.
  EXPECT_EQ(-1, StopVideoCapture(0));
  EXPECT_EQ(0, TheApp().captureActive.load());  // one flag for all channels
  EXPECT_EQ(1, Record(5).captureOn.load());

  // Cleared so that only writes made after the stop are counted.
  devsim::ClearRegisterWrites(devices_[1]);
  EXPECT_EQ(1, StopDsp(5));
  EXPECT_EQ(0, Channels(1).running.load());
  EXPECT_TRUE(Driver(1).StopRequested());
  EXPECT_EQ(1u, ops_.Calls("Shutdown").size());
  EXPECT_EQ(1u, ops_.Calls("Free").size());
  uint8_t value = 1;
  // WriteReg still returns 1 even though the stopped device takes no write.
  EXPECT_EQ(1, WriteReg(5, 0, 0, 9, 0, &value));
  EXPECT_TRUE(ControllerWrites(1).empty());  // register traffic to a stopped device is refused
}

TEST_F(CaptureApiTest, StopAllAndRestartAll) {
  InitSplitAndOpenAll({4, 8});
  StartDsp(0);
  StartDsp(4);
  EXPECT_EQ(1, StopAllDSPs());
  EXPECT_EQ(0, Channels(0).running.load());
  EXPECT_EQ(0, Channels(1).running.load());
  // Stopping all releases the encoders of both running devices.
  EXPECT_EQ(2u, ops_.Calls("ReleaseEncoders").size());
  EXPECT_EQ(1, ReStartAllDSPs());
  EXPECT_EQ(1, Channels(0).running.load());
  EXPECT_EQ(1, Channels(1).running.load());
  EXPECT_EQ(2u, ops_.Calls("ApplySettings").size());  // only from the two StartDsp calls
}

TEST_F(CaptureApiTest, ConsumerCountersNeverGoBelowZero) {
  InitSplitAndOpenAll({4, 8});
  using SetFn = int (*)(int, int);
  const struct {
    SetFn set;
    StreamKind kind;
  } streams[] = {{Set_Main_Enable, StreamKind::kMain}, {Set_Sub_Enable, StreamKind::kSub},
                 {Set_Sub_QCIF_Enable, StreamKind::kQcif}};
  for (auto &s : streams) {
    // Channel 6 is device 1, sub 2. A value of 0 adds a consumer and any other value removes one.
    // Trace: 0, remove → 0, add twice → 2, remove with 7 → 1, remove twice → 0.
    EXPECT_EQ(0, s.set(6, 1));  // removing at 0 leaves 0
    EXPECT_EQ(0, Channels(1).Consumers(s.kind, 2));
    s.set(6, 0);
    s.set(6, 0);
    s.set(6, 7);  // any non-zero value removes
    EXPECT_EQ(1, Channels(1).Consumers(s.kind, 2));
    s.set(6, 1);
    s.set(6, 1);
    EXPECT_EQ(0, Channels(1).Consumers(s.kind, 2));
    EXPECT_EQ(VEXO_INVALID_HANDLE, s.set(-1, 0));
    // Channel 12 is beyond the 12 channels (0 to 11) and answers 0.
    EXPECT_EQ(0, s.set(12, 0));
  }
  // Device 0 never gained a consumer.
  EXPECT_EQ(0, Channels(0).Consumers(StreamKind::kMain, 2));
}

TEST_F(CaptureApiTest, PowerDownMarksTheLinkDown) {
  InitSplitAndOpenAll({4});
  ASSERT_TRUE(Driver(0).LinkUp());
  EXPECT_EQ(0, Set_Sys_PowerDown(1, 0));
  EXPECT_FALSE(Driver(0).LinkUp());
}

// Packs the channel and width into one number, so channel 3 with width 352 gives 3352.
void RecordRaw(int channel, const uint8_t *, int, int width, int, void *user) {
  static_cast<std::vector<int> *>(user)->push_back(channel * 1000 + width);
}

TEST_F(CaptureApiTest, RegistrationsReplaceAndSurviveDeinit) {
  std::vector<int> seen, other;
  // The two registration exports answer differently: -1 and 0.
  EXPECT_EQ(-1, RegisterStreamReadCallback(RecordRaw, &seen));
  EXPECT_EQ(0, RegisterRAWStreamDirectCallback(RecordRaw, &other));
  ASSERT_EQ(1, InitWith({4}));
  EXPECT_EQ(1, DeInitDSPs());
  // A registration made before InitDSPs still delivers after DeInitDSPs.
  EXPECT_TRUE(TheApp().capturedPictures.Invoke(3, static_cast<const uint8_t *>(nullptr), 0, 352, 288));
  EXPECT_EQ(std::vector<int>{3352}, seen);
  EXPECT_EQ(-1, RegisterStreamReadCallback(RecordRaw, &other));  // replaces the pair
  TheApp().capturedPictures.Invoke(1, static_cast<const uint8_t *>(nullptr), 0, 2, 2);
  // Only the re-registration reached this slot. The RAW registration to `other` never fed
  // capturedPictures.
  EXPECT_EQ(std::vector<int>{1002}, other);
  EXPECT_EQ(-1, RegisterStreamReadCallback(nullptr, &other));  // stops the delivery
  // Invoke reports false when the slot holds no function.
  EXPECT_FALSE(TheApp().capturedPictures.Invoke(1, static_cast<const uint8_t *>(nullptr), 0, 2, 2));
  EXPECT_EQ(-1, RegisterLogRecordCallback(nullptr, nullptr));
}

// A capture thread calls the slot while the host keeps changing it: every call must see a
// function together with its own user value.
struct Tagged {
  int tag;
};
// Counts the calls in which a function received a user value other than its own.
std::atomic<int> g_mismatches{0};
void TagA(int, const uint8_t *, int, int, void *user) {
  if (static_cast<Tagged *>(user)->tag != 1) ++g_mismatches;
}
void TagB(int, const uint8_t *, int, int, void *user) {
  if (static_cast<Tagged *>(user)->tag != 2) ++g_mismatches;
}
// Registers into the sub-stream slot, streams[1], from inside a callback running in that same
// slot.
void Reregister(int, const uint8_t *, int, int, void *) { RegisterSubStreamDirectReadCallback(TagA, nullptr); }

TEST_F(CaptureApiTest, CallbackSlotsAreSafeWhileTheHostChangesThem) {
  Tagged a{1}, b{2};
  g_mismatches = 0;
  std::atomic<bool> stop{false};
  // Calls slot 0 nonstop while the main thread swaps it among TagA with a, TagB with b and empty.
  std::thread capture([&] {
    while (!stop) TheApp().streams[0].Invoke(0, static_cast<const uint8_t *>(nullptr), 0, 1);
  });
  for (int i = 0; i < 20000; ++i) {
    RegisterStreamDirectReadCallback(TagA, &a);
    RegisterStreamDirectReadCallback(TagB, &b);
    RegisterStreamDirectReadCallback(nullptr, nullptr);
  }
  stop = true;
  capture.join();
  EXPECT_EQ(0, g_mismatches.load());

  // A callback may register again from inside itself.
  RegisterSubStreamDirectReadCallback(Reregister, nullptr);
  // The callback registered again from inside itself without blocking, and the slot now holds
  // TagA.
  EXPECT_TRUE(TheApp().streams[1].Invoke(0, static_cast<const uint8_t *>(nullptr), 0, 1));
  EXPECT_EQ(reinterpret_cast<void *>(TagA), reinterpret_cast<void *>(TheApp().streams[1].Get().first));
}

}  // namespace
}  // namespace vexohw::test
