// The settings exports, family by family: the result for a bad index, the result and effect on a
// good one (stored value read back, or the register writes the simulated device took).
#include <cstring>
#include <string>

#include "capture_api_fixture.h"

namespace vexohw::test {
namespace {

// Two devices of 4 and 8 channels with split numbering, every channel open: channel 6 is
// sub-channel 2 of device 1.
class CaptureSettingsTest : public CaptureApiTest {
 protected:
  // Clears both devices' register-write logs and the ops_ call log after initialisation, so each
  // test counts only the writes and calls its own exports cause.
  void SetUp() override {
    CaptureApiTest::SetUp();
    InitSplitAndOpenAll({4, 8});
    devsim::ClearRegisterWrites(devices_[0]);
    devsim::ClearRegisterWrites(devices_[1]);
    ops_.Clear();
  }
  // The two devices hold 4 + 8 = 12 channels, numbered 0..11; kCh 6 minus device 0's 4 channels
  // gives kSub 2, and kBad 12 is the first index past the last channel.
  static constexpr int kCh = 6;
  static constexpr int kSub = 2;
  static constexpr int kBad = 12;
  // Per-sub-channel state of kCh lives in device 1's arrays at index kSub, so tests read
  // Ch().something[kSub] rather than a table indexed by the global channel.
  DeviceChannels &Ch() { return Channels(1); }
};

// One row per export: result for the index -1, for an index beyond the channels, for kCh.
struct ResultRow {
  const char *name;
  // Takes only the channel index, so exports with more arguments go in capture-less lambdas, which
  // convert to this plain function pointer.
  int (*call)(int);
  // Expected result for the out-of-range index; ok is the result for the good channel.
  int bad;
  int ok;
};

// Calls each row's export three times in a fixed order: -1 (always expected to give
// VEXO_INVALID_HANDLE), then bad, then ch. The call on ch comes last, so the state a test reads
// afterwards is what that call left behind.
void CheckRows(std::initializer_list<ResultRow> rows, int ch, int bad) {
  for (const ResultRow &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(VEXO_INVALID_HANDLE, row.call(-1));
    EXPECT_EQ(row.bad, row.call(bad));
    EXPECT_EQ(row.ok, row.call(ch));
  }
}

TEST_F(CaptureSettingsTest, Preview) {
  CheckRows({{"SetPreview", [](int i) { return SetPreview(i, 0); }, 0, 1},
             {"StopVideoPreview", StopVideoPreview, -1, -1}},
            kCh, kBad);
  // SetPreview(kCh, 0) followed by StopVideoPreview leaves the preview flag at 0, even though
  // StopVideoPreview returns -1 for every index.
  EXPECT_EQ(0, Record(kCh).previewOn.load());

  const VexoRect rect{10, 20, 330, 260};
  int marker = 0;
  // StartVideoPreview returns -1 for both a bad and a good channel, so the good call's effect is
  // checked through the stored preview target instead.
  EXPECT_EQ(-1, StartVideoPreview(kBad, &marker, &rect, 0, 0, 0));
  EXPECT_EQ(-1, StartVideoPreview(kCh, &marker, &rect, 0, 0, 0));
  PreviewTarget target = Record(kCh).Preview();
  EXPECT_EQ(&marker, target.window);
  // The passed left edge of 10 is stored as 9, while the bottom of 260 is kept as given.
  EXPECT_EQ(9, target.rect.left);  // one pixel further out
  EXPECT_EQ(260, target.rect.bottom);
  // Stopping the preview resets the whole target: the window becomes null and the rectangle goes
  // back to zeros.
  EXPECT_EQ(-1, StopVideoPreview(kCh));
  EXPECT_EQ(nullptr, Record(kCh).Preview().window);
  EXPECT_EQ(0, Record(kCh).Preview().rect.left);

  struct Mode {
    int mode, gdi, colour;
  };
  // Starting from colour mode 0 means the first case's colour 2 can only have come from
  // SetDisplayCard_Mode.
  TheApp().surfaceColourMode = 0;
  // Runs in order on shared state: mode 2 sets colour 2; mode 3 turns on the GDI preview and
  // leaves colour at 2; mode 0 sets colour 0; mode 3 again keeps that 0. So mode 3 changes only
  // the GDI flag.
  for (const Mode &m : {Mode{2, 0, 2}, Mode{3, 1, 2}, Mode{0, 0, 0}, Mode{3, 1, 0}, Mode{4, 0, 0}}) {
    EXPECT_EQ(0, SetDisplayCard_Mode(m.mode));
    EXPECT_EQ(m.gdi, TheApp().gdiPreview.load()) << m.mode;
    EXPECT_EQ(m.colour, TheApp().surfaceColourMode.load()) << m.mode;
  }
  EXPECT_EQ(1, UpdateVideoPreview());
  EXPECT_EQ(1, SetPreviewOverlayMode(5));
  EXPECT_EQ(0, SetOverlayColorKey(0x00FF00FF));
  // Returns 1 even for kBad, so the result does not depend on the index.
  EXPECT_EQ(1, SetDefaultDisplayPicture(kBad, "x.bmp"));
}

TEST_F(CaptureSettingsTest, PictureAndEncoderValuesAreStored) {
  CheckRows({{"SetVideoStandard", [](int i) { return SetVideoStandard(i, 1); }, -1, 0},
             {"SetEncoderPictureFormat", [](int i) { return SetEncoderPictureFormat(i, 3); }, -1, 0},
             {"SetDefaultQuant", [](int i) { return SetDefaultQuant(i, 3, 7, 8); }, -1, 0},
             {"SetBitrateControlMode", [](int i) { return SetBitrateControlMode(i, 1); }, -1, 0},
             {"SetupBitrateControl", [](int i) { return SetupBitrateControl(i, 512000); }, -1, 0},
             {"SetIBPMode", [](int i) { return SetIBPMode(i, 30, 0, 0, 20); }, -1, 0},
             {"SetVideoRecQA", [](int i) { return SetVideoRecQA(i, 9); }, -1, -1},
             {"Set_Video_Quality_Level", [](int i) { return Set_Video_Quality_Level(i, 4); }, 0, 0},
             {"Set_FullSizeRecoder_Enable", [](int i) { return Set_FullSizeRecoder_Enable(i, 5); }, 0, 0},
             {"SetVideoPara", [](int i) { return SetVideoPara(i, 100, 110, 120, 130); }, -1, -1},
             {"SetVideoSharp", [](int i) { return SetVideoSharp(i, 3); }, 0, 1}},
            kCh, kBad);
  // SetVideoStandard stores the standard at kSub and also raises settingsPending, the flag the
  // commit export acts on.
  EXPECT_EQ(1, Ch().videoStandard[kSub].load());
  EXPECT_EQ(1, Ch().settingsPending.load());
  EXPECT_EQ(3, Record(kCh).encoderPictureFormat);
  EXPECT_EQ(0, Ch().captureMode[kSub].load());  // only board model 53 takes the format as capture mode
  // SetDefaultQuant(i, 3, 7, 8) keeps its first value as quantI and its third as quantB.
  EXPECT_EQ(3, Record(kCh).quantI);
  EXPECT_EQ(8, Record(kCh).quantB);
  EXPECT_EQ(1, Record(kCh).bitrateControlMode.load());
  EXPECT_EQ(512000, Record(kCh).targetBitRate);
  EXPECT_EQ(30, Record(kCh).ibpPattern.load());
  EXPECT_EQ(5, Record(kCh).frameRateShare);  // 20 / 4 channels per device
  EXPECT_EQ(9, Ch().quality[kSub].load());
  EXPECT_EQ(3u, ops_.Calls("Invalidate").size());  // main, sub and QCIF encoders
  EXPECT_EQ(4, Ch().filterLevel[kSub].load());
  EXPECT_EQ(1, Ch().fullSize[kSub].load());
  EXPECT_EQ(130, Ch().colour[kSub][3].load());
  // The last argument of SetIBPMode (20) is sent to the device once, as a FrameRate call for
  // sub-channel kSub.
  ASSERT_EQ(1u, ops_.Calls("FrameRate").size());
  EXPECT_EQ(20, ops_.Calls("FrameRate")[0].value);
  EXPECT_EQ(kSub, ops_.Calls("FrameRate")[0].sub);
  // Nothing leaked to the other device's channel with the same sub-channel.
  EXPECT_EQ(kDefaultQuality, Channels(0).quality[kSub].load());
}

// Each case writes over the previous one on the same sub-channel.
TEST_F(CaptureSettingsTest, RecordDivisorFollowsTheFrameRate) {
  struct Case {
    int fps, divisor;
  };
  // 30 and 25 fps give divisor 1, while 15 and 12 fps give 2.
  for (const Case &c : {Case{30, 1}, Case{25, 1}, Case{15, 2}, Case{12, 2}}) {
    EXPECT_EQ(0, SetRecoderFrameRate(kCh, c.fps));
    EXPECT_EQ(c.divisor, Ch().recordDivisor[kSub].load()) << c.fps;
  }
  // An out-of-range index still returns 0, the same as a good call.
  EXPECT_EQ(0, SetRecoderFrameRate(kBad, 30));
  // Four Invalidate calls, one for each good SetRecoderFrameRate call; the kBad call added none.
  EXPECT_EQ(4u, ops_.Calls("Invalidate").size());
}

// Only channel 4, sub-channel 0 of device 1, commits: it returns 1 and records a Commit for device
// 1. kCh (sub-channel 2) and kBad return 0 and record nothing.
TEST_F(CaptureSettingsTest, CommitOnlyFromTheChannelOfSubChannelZero) {
  EXPECT_EQ(0, SetVideoChangeProperty(kCh));
  EXPECT_EQ(1, SetVideoChangeProperty(4));  // sub-channel 0 of device 1
  EXPECT_EQ(0, SetVideoChangeProperty(kBad));
  ASSERT_EQ(1u, ops_.Calls("Commit").size());
  EXPECT_EQ(1, ops_.Calls("Commit")[0].device);
}

TEST_F(CaptureSettingsTest, TransferModeRegisterWrites) {
  struct Case {
    int channel, on, reg, value;
  };
  // Sub-channels 0..3 write register 2 with the mode value; 4..7 write register 3 with 0x41.
  for (const Case &c : {Case{6, 1, 2, 3}, Case{5, 0, 2, 1}, Case{6, 0, 2, 0}, Case{9, 1, 3, 0x41}}) {
    SCOPED_TRACE(c.channel);
    devsim::ClearRegisterWrites(devices_[1]);
    EXPECT_EQ(0, Set_DeInterlace_Enable(c.channel, c.on));
    // The flag is read at channel - 4, for example 9 - 4 = 5, which is the sub-channel inside
    // device 1.
    EXPECT_EQ(c.on, Ch().deinterlace[c.channel - 4].load());
    auto writes = ControllerWrites(1);
    ASSERT_EQ(1u, writes.size());
    EXPECT_EQ(c.reg, writes[0].reg);
    EXPECT_EQ(c.value, writes[0].value);
  }
  devsim::ClearRegisterWrites(devices_[1]);
  // Change_Video_OVSW writes its argument unchanged to register 2 as a single write.
  EXPECT_EQ(0, Change_Video_OVSW(kCh, 0x22));
  auto writes = ControllerWrites(1);
  ASSERT_EQ(1u, writes.size());
  EXPECT_EQ(2, writes[0].reg);
  EXPECT_EQ(0x22, writes[0].value);
  // Out-of-range indices return 0 here too.
  EXPECT_EQ(0, Set_DeInterlace_Enable(kBad, 1));
  EXPECT_EQ(0, Change_Video_OVSW(kBad, 1));
}

// CaptureIFrame returns -1 whether or not capture is running; its effect shows only in the call
// log, which gains a KeyFrame for kSub after StartVideoCapture.
TEST_F(CaptureSettingsTest, KeyFrameOnlyWhileCapturing) {
  EXPECT_EQ(-1, CaptureIFrame(kCh));
  EXPECT_TRUE(ops_.Calls("KeyFrame").empty());
  StartVideoCapture(kCh);
  EXPECT_EQ(-1, CaptureIFrame(kCh));
  ASSERT_EQ(1u, ops_.Calls("KeyFrame").size());
  EXPECT_EQ(kSub, ops_.Calls("KeyFrame")[0].sub);
}

// Index -1 gives the invalid-handle result, and 128 fails for both set and get, so only the table
// size bounds the index here, not the channel count.
TEST_F(CaptureSettingsTest, StreamTypeChecksOnlyTheTable) {
  uint16_t type = 0;
  EXPECT_EQ(VEXO_INVALID_HANDLE, SetStreamType(-1, 3));
  EXPECT_EQ(-1, SetStreamType(128, 3));
  EXPECT_EQ(-1, GetStreamType(128, &type));
  struct Case {
    int set, expect;
  };
  // 100: beyond the channel count but inside the table.
  for (const Case &c : {Case{3, 3}, Case{2, 3}, Case{7, 1}, Case{2, 1}, Case{0x10003, 3}}) {
    EXPECT_EQ(-1, SetStreamType(100, c.set));
    EXPECT_EQ(0, GetStreamType(100, &type));
    EXPECT_EQ(c.expect, type) << c.set;
  }
}

TEST_F(CaptureSettingsTest, CurrentVideoFormat) {
  SetVideoStandard(kCh, 1);
  int mode = -5, standard = -5, width = -5, height = -5;
  // kBad returns 0 and writes nothing, so mode keeps its -5 sentinel.
  EXPECT_EQ(0, GetCurrentVideoFormat(kBad, &mode, &standard, &width, &height));
  EXPECT_EQ(-5, mode);
  // With standard 1 set on kCh, the report is mode 0 and a 704 x 576 picture.
  EXPECT_EQ(0, GetCurrentVideoFormat(kCh, &mode, &standard, &width, &height));
  EXPECT_EQ(0, mode);
  EXPECT_EQ(1, standard);
  EXPECT_EQ(704, width);
  EXPECT_EQ(576, height);
}

// Copies at most 127 UTF-16 units at 2 bytes each. The value-initialised struct keeps every unit
// after the copy at zero.
VexoOsdText OsdText(const std::u16string &text, int16_t x, int16_t y) {
  VexoOsdText osd{};
  osd.x = x;
  osd.y = y;
  std::memcpy(osd.text, text.data(), std::min(text.size(), size_t{127}) * 2);
  return osd;
}

TEST_F(CaptureSettingsTest, OnScreenText) {
  EXPECT_EQ(-1, SetOsd(kBad, 1));
  EXPECT_EQ(-1, SetOsd(kCh, 1));
  EXPECT_EQ(1, Record(kCh).osdOn.load());
  EXPECT_EQ(1u, ops_.Calls("ResetOsd").size());

  const VexoOsdPosition time{300, 8};
  VexoOsdText text = OsdText(u"Gate 1 \u00e9\u6771", 12, 34);
  EXPECT_EQ(-1, SetOsdDisplayMode(kBad, 0, 0, 0, &text, &time));
  EXPECT_EQ(-1, SetOsdDisplayMode(kCh, 0, 0, 0, &text, &time));
  OsdTextSnapshot osd = Record(kCh).OsdText();
  // The stored text is the UTF-8 form of the UTF-16 input, with the two non-ASCII characters
  // taking 2 and 3 bytes.
  EXPECT_STREQ("Gate 1 \xC3\xA9\xE6\x9D\xB1", osd.text);
  EXPECT_EQ(12, osd.textX);
  EXPECT_EQ(34, osd.textY);
  EXPECT_EQ(300, osd.timeX);

  // Null text and position pointers reset the stored text to empty and every coordinate to -1.
  EXPECT_EQ(-1, SetOsdDisplayMode(kCh, 0, 0, 0, nullptr, nullptr));
  osd = Record(kCh).OsdText();
  EXPECT_STREQ("", osd.text);
  EXPECT_EQ(-1, osd.textX);
  EXPECT_EQ(-1, osd.timeY);

  // SetOsdColor returns 0 for a bad index and 1 for a good one, and keeps the second colour as
  // osdColor2.
  EXPECT_EQ(0, SetOsdColor(kBad, 1, 2));
  EXPECT_EQ(1, SetOsdColor(kCh, 0x123456, 0x654321));
  EXPECT_EQ(0x654321u, Record(kCh).osdColor2);
}

TEST(OsdTextConversion, CutsAtACharacterBoundary) {
  struct Case {
    std::u16string text;
    size_t bytes;  // of the UTF-8 kept
  };
  const std::u16string ascii(200, u'a');
  const std::u16string cjk(60, u'\u6771');           // 3 bytes each: 42 fit in 127
  const std::u16string mixed = u"a" + std::u16string(50, u'\u6771');  // 1 + 42 * 3 = 127
  std::u16string pairs;  // 4 bytes each
  for (int i = 0; i < 40; ++i) pairs += u"\U0001F600";
  // The limit is 127 UTF-8 bytes, and no character is split: 42 three-byte characters make 126; 31
  // four-byte pairs make 124, since a 32nd would reach 128.
  for (const Case &c : {Case{ascii, 127}, Case{cjk, 126}, Case{mixed, 127}, Case{pairs, 124}}) {
    std::u16string units = c.text;
    // Cuts the 200-unit ASCII text to 128 units and pads shorter texts with zeros to the 128 units
    // passed in.
    units.resize(128, 0);
    const std::string out = Utf16ToUtf8Bounded(reinterpret_cast<const uint16_t *>(units.data()), 128, 127);
    EXPECT_EQ(c.bytes, out.size());
  }
  const uint16_t lone[] = {u'x', 0xD800, u'y', 0};
  // An unpaired high surrogate becomes U+FFFD (EF BF BD), and the characters on either side are
  // kept.
  EXPECT_EQ("x\xEF\xBF\xBDy", Utf16ToUtf8Bounded(lone, 4, 127));
}

TEST_F(CaptureSettingsTest, MasksAndMotionFlags) {
  VexoRect rects[11] = {};
  for (int i = 0; i < 11; ++i) rects[i] = VexoRect{i, i, i + 10, i + 10};
  // Eleven rectangles and zero rectangles are both rejected with -1; five are accepted. The bad
  // index also returns 1.
  EXPECT_EQ(-1, SetupMask(kCh, rects, 11));
  EXPECT_EQ(-1, SetupMask(kCh, rects, 0));
  EXPECT_EQ(1, SetupMask(kBad, rects, 5));
  EXPECT_EQ(1, SetupMask(kCh, rects, 5));
  EXPECT_EQ(1, SetupMask(kCh, rects + 4, 3));  // replaces the five
  EXPECT_EQ(3, Record(kCh).maskCount);
  ASSERT_EQ(3u, Record(kCh).maskRects.size());
  // The second call started at rects + 4, so the first stored rectangle has left edge 4.
  EXPECT_EQ(4, Record(kCh).maskRects[0].left);
  EXPECT_EQ(1, Record(kCh).maskOn);
  EXPECT_EQ(1, StopMask(kCh));
  EXPECT_TRUE(Record(kCh).maskRects.empty());
  EXPECT_EQ(0, Record(kCh).maskOn);

  CheckRows({{"StartMotionDetection", StartMotionDetection, -1, -1}}, kCh, kBad);
  EXPECT_EQ(1, Record(kCh).motionDetectionOn);
  CheckRows({{"StopMotionDetection", StopMotionDetection, -1, -1},
             {"AdjustMotionDetectPrecision", [](int i) { return AdjustMotionDetectPrecision(i, 9, 0, 0); }, -1, -1}},
            kCh, kBad);
  EXPECT_EQ(0, Record(kCh).motionDetectionOn);
  EXPECT_EQ(9, Record(kCh).motionPrecision);
}

TEST_F(CaptureSettingsTest, Audio) {
  // Index 128 returns 0 like the others, and the checks that follow read only channels 3 and 100.
  EXPECT_EQ(0, SetAudioPreview(128, 1));
  EXPECT_EQ(0, SetAudioPreview(3, 1));
  EXPECT_EQ(0, SetAudioPreview(100, 1));  // only one channel is heard
  EXPECT_EQ(0, Stream(3).audioPreviewOn.load());
  EXPECT_EQ(1, Stream(100).audioPreviewOn.load());
  EXPECT_EQ(0, SetAudioPreview(100, 0));
  EXPECT_EQ(0, Stream(100).audioPreviewOn.load());

  struct Case {
    int volume, programmed;
  };
  // Each case clears the log so one Volume call is checked: 10 and 32 are sent as given, while 40
  // and -1 are both sent as 32.
  for (const Case &c : {Case{10, 10}, Case{32, 32}, Case{40, 32}, Case{-1, 32}}) {
    ops_.Clear();
    EXPECT_EQ(-1, SetAudioVolume(kCh, c.volume));
    ASSERT_EQ(1u, ops_.Calls("Volume").size());
    EXPECT_EQ(c.programmed, ops_.Calls("Volume")[0].value);
  }
  EXPECT_EQ(-1, SetAudioVolume(kBad, 10));

  int rate = 0;
  // A bad index returns 0 and leaves rate at its initial 0.
  EXPECT_EQ(0, GetAudioSampleRate(kBad, &rate));
  EXPECT_EQ(0, rate);
  EXPECT_EQ(0, GetAudioSampleRate(kCh, &rate));
  EXPECT_EQ(8000, rate);
  EXPECT_EQ(0, ChangeAudioSampleRate(kCh, 16000));
  EXPECT_EQ(0, GetAudioSampleRate(kCh, &rate));
  EXPECT_EQ(16000, rate);

  // Devices of a new initialisation start at the rate of a fresh load.
  EXPECT_EQ(1, DeInitDSPs());
  // Reinitialising finds the two devices again; kCh has to be reopened before its rate can be
  // read, and it reads 8000 again.
  ASSERT_EQ(2, InitDSPs());
  ASSERT_EQ(kCh, ChannelOpen(kCh));
  EXPECT_EQ(0, GetAudioSampleRate(kCh, &rate));
  EXPECT_EQ(8000, rate);
}

TEST_F(CaptureSettingsTest, OriginalImage) {
  uint8_t buffer[64] = {};
  int size = -1;
  EXPECT_EQ(VEXO_INVALID_HANDLE, GetOriginalImage(-1, buffer, sizeof(buffer), &size));
  EXPECT_EQ(-1, GetOriginalImage(kBad, buffer, sizeof(buffer), &size));
  EXPECT_EQ(-1, GetOriginalImage(kCh, nullptr, 0, &size));
  EXPECT_EQ(0, size);
  EXPECT_EQ(-1, GetOriginalImage(kCh, buffer, sizeof(buffer), &size));  // no picture yet

  // A 4 x 2 picture whose single field takes 16 bytes; the vector holds 32 bytes so the
  // doubled-height read has data to copy.
  ops_.pictureWidth = 4;
  ops_.pictureHeight = 2;
  ops_.picture.resize(4 * 4 * 2);  // room for both fields
  for (size_t i = 0; i < ops_.picture.size(); ++i) ops_.picture[i] = static_cast<uint8_t>(i);
  Record(kCh).lastRawFrame = reinterpret_cast<CVideoBuffer *>(&ops_.picture);

  EXPECT_EQ(0, GetOriginalImage(kCh, buffer, sizeof(buffer), &size));
  // A 4-byte header (width and height as 16-bit values) followed by 16 picture bytes.
  EXPECT_EQ(4 + 16, size);
  uint16_t w, h;
  std::memcpy(&w, buffer, 2);
  std::memcpy(&h, buffer + 2, 2);
  EXPECT_EQ(4, w);
  EXPECT_EQ(2, h);
  // The picture bytes were filled with their own index, so byte 15 after the header holds 15.
  EXPECT_EQ(15, buffer[4 + 15]);

  Set_DeInterlace_Enable(kCh, 1);  // both fields: height and bytes doubled
  // With de-interlacing on, the needed size is 4 + 32 = 36. A 20-byte buffer fails, but size still
  // reports the 36 bytes needed.
  EXPECT_EQ(-1, GetOriginalImage(kCh, buffer, 20, &size));  // too small: nothing copied
  EXPECT_EQ(4 + 32, size);
  EXPECT_EQ(0, GetOriginalImage(kCh, buffer, sizeof(buffer), &size));
  std::memcpy(&h, buffer + 2, 2);
  EXPECT_EQ(4, h);
  ops_.picture.resize(16);  // a buffer that does not hold what the size says is not read
  EXPECT_EQ(-1, GetOriginalImage(kCh, buffer, sizeof(buffer), &size));

  int length = 9;
  // A null buffer fails and sets length to 0.
  EXPECT_EQ(-1, ReadStreamData(kCh, nullptr, &length, 0));
  EXPECT_EQ(0, length);
  EXPECT_EQ(0, SaveYUVToBmpFile("x.jpg", nullptr, 4, 4));
}

TEST_F(CaptureSettingsTest, DeviceAndBoardInformation) {
  CheckRows({{"GetHardWare_Version", GetHardWare_Version, 1, 4},
             {"Get_DSP_TotalChnnel", Get_DSP_TotalChnnel, 0, 8},
             {"SetInit_Video_Status", [](int i) { return SetInit_Video_Status(i, 7); }, 0, 0},
             {"GetInit_Video_Status", GetInit_Video_Status, -1, 7},
             {"ReOpen_USB_Device", ReOpen_USB_Device, 0, 1},
             {"GetSysDeviceID", GetSysDeviceID, 0, 0x56584F31}},
            kCh, kBad);

  // GetSystem_Version(500) returns 1 and does not set libraryInitialised; a good channel returns 4
  // and sets it.
  EXPECT_EQ(0, TheApp().libraryInitialised.load());
  EXPECT_EQ(1, GetSystem_Version(500));
  EXPECT_EQ(0, TheApp().libraryInitialised.load());
  EXPECT_EQ(4, GetSystem_Version(kCh));
  EXPECT_EQ(1, TheApp().libraryInitialised.load());

  int count = 0;
  // Returns -1 but still fills count with 8, the channel count of kCh's device.
  EXPECT_EQ(-1, GetBoardInfo(kCh, &count, 0));
  EXPECT_EQ(8, count);
  int value = -1;
  char name[64] = {};
  EXPECT_EQ(0, GetBoardInfoEx(kBad, &value, name));
  EXPECT_EQ(1, GetBoardInfoEx(kCh, &value, name));
  EXPECT_EQ(0, value);
  EXPECT_STREQ("*Castora*", name);

  uint8_t block[VEXO_BOARD_INFO_SIZE + 1] = {};
  // A buffer one byte short or a null pointer fails; a buffer one byte longer than needed is
  // accepted.
  EXPECT_EQ(-1, GetSystemBoardInfo(block, VEXO_BOARD_INFO_SIZE - 1));
  EXPECT_EQ(-1, GetSystemBoardInfo(nullptr, VEXO_BOARD_INFO_SIZE));
  EXPECT_EQ(0, GetSystemBoardInfo(block, sizeof(block)));
  BoardInfoBlock info;
  ASSERT_TRUE(DecodeBoardInfo(block, VEXO_BOARD_INFO_SIZE, info));
  EXPECT_EQ(2, info.boardCount);
  EXPECT_EQ(2, info.captureDeviceCount);
  // Board 1 starts at channel 4 and holds 8 channels, matching the {4, 8} split.
  EXPECT_EQ(4, info.boards[1].firstChannel);
  EXPECT_EQ(8, info.boards[1].channelCount);

  EXPECT_EQ(1, ReInit_Video_Derive(kCh));
  EXPECT_EQ(1u, ops_.Calls("ApplySettings").size());
  EXPECT_EQ(0, ReInit_Video_Derive(kBad));
}

TEST_F(CaptureSettingsTest, RegisterZoneAndEepromAccess) {
  uint8_t value = 0x5A;
  // A bad index returns 0 and writes nothing; the good write shows up on device 1 as register 0x21
  // with the given byte.
  EXPECT_EQ(0, WriteReg(kBad, 0, 0, 0x21, 0, &value));
  EXPECT_EQ(1, WriteReg(kCh, 0, 0, 0x21, 0, &value));
  auto writes = ControllerWrites(1);
  ASSERT_EQ(1u, writes.size());
  EXPECT_EQ(0x21, writes[0].reg);
  EXPECT_EQ(0x5A, writes[0].value);

  const uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_EQ(0, WriteZone(kBad, 2, 0, 4, data));
  EXPECT_EQ(0, WriteZone(kCh, 2, 3, 4, data));
  EXPECT_EQ(3, devsim::ZoneMemory(devices_[1])[2 * 32 + 3 + 32 + 2]);
  // Reading back the same zone, offset and length returns the four bytes that were written.
  const uint8_t *read = ReadZone(kCh, 2, 3, 4);
  ASSERT_NE(nullptr, read);
  EXPECT_EQ(0, std::memcmp(data, read, 4));

  // Not streaming: no in-band report arrives, the value is 0xFF.
  int32_t got = 0;
  VexoRegRequest request{0, 0x30, 0x10, 2, &got};
  EXPECT_EQ(0, ReadReg(kBad, &request));
  EXPECT_EQ(1, ReadReg(kCh, &request));
  EXPECT_EQ(0xFF, got);

  const int size = SYS_EE_UA_SIZE(kCh);
  // A bad index reports size 0. On kCh a write one byte longer than the area fails, while a 4-byte
  // write and read round-trip.
  EXPECT_EQ(0, SYS_EE_UA_SIZE(kBad));
  ASSERT_GT(size, 4);
  EXPECT_EQ(0, SYS_EE_UA_WRITE(kCh, data, 4));
  const std::vector<uint8_t> tooLong(size + 1, 0xEE);
  EXPECT_EQ(-1, SYS_EE_UA_WRITE(kCh, tooLong.data(), size + 1));
  uint8_t back[4] = {};
  EXPECT_EQ(4, SYS_EE_UA_READ(kCh, back, 4));
  EXPECT_EQ(0, std::memcmp(data, back, 4));
  EXPECT_EQ(0, SYS_EE_UA_READ(kBad, back, 4));
}

TEST_F(CaptureSettingsTest, BoardIndexedExports) {
  struct Case {
    int kind, channel, input;
  };
  // The decoder kind together with the channel chooses the input written to register 0x31. In the
  // last case of each kind, the input equals the channel number.
  for (const Case &c : {Case{119, 0, 3}, Case{119, 3, 2}, Case{119, 6, 6}, Case{117, 0, 5}, Case{117, 7, 4},
                        Case{117, 9, 9}}) {
    devsim::ClearRegisterWrites(devices_[1]);
    Driver(1).SetDecoderKind(c.kind);
    EXPECT_EQ(1, StartVideoOutput(1, c.channel));
    auto writes = ControllerWrites(1);
    ASSERT_EQ(1u, writes.size());
    EXPECT_EQ(0x31, writes[0].reg);
    EXPECT_EQ(c.input, writes[0].value) << c.kind << "/" << c.channel;
  }
  // Boards 2, -1 and 100 still return 1, and none of them writes to device 0.
  for (int board : {2, -1, 100}) EXPECT_EQ(1, StartVideoOutput(board, 0));
  EXPECT_TRUE(ControllerWrites(0).empty());
  int data = 0;
  EXPECT_EQ(1, GpioInit(0, 1));
  EXPECT_EQ(0, GpioSetData(0, 1));
  EXPECT_EQ(0, GpioGetData(5, &data));
}

TEST_F(CaptureSettingsTest, ExportsThatDoNothing) {
  // The three exports return 0 for every index, including -1 and 200.
  for (int index : {-1, 0, 5, 200}) {
    EXPECT_EQ(0, StartDMA(index));
    EXPECT_EQ(0, StopDMA(index));
    EXPECT_EQ(0, ReStartDsp(index));
  }
  CheckRows({{"SetLogo", SetLogo, -1, -1},
             {"StopLogo", StopLogo, -1, -1},
             {"SetLogoDisplayMode", SetLogoDisplayMode, -1, -1},
             {"SetupMotionDetection", SetupMotionDetection, -1, -1},
             {"MotionAnalyzer", MotionAnalyzer, -1, -1}},
            kCh, kBad);
  EXPECT_EQ(0, SetDefaultDisplayLanguage());
  EXPECT_EQ(0, ConfigVideoEncode());
  EXPECT_EQ(0, AdjustForLargeChannles());
  int window = 0;
  // Even with no other effect, the message value 42 is stored in the application state.
  EXPECT_EQ(0, RegisterMessageNotifyHandle(&window, 42));
  EXPECT_EQ(42, TheApp().messageValue.load());
  EXPECT_EQ(0, RegisterDrawFun(0, nullptr, nullptr));
}

}  // namespace
}  // namespace vexohw::test
