// What the exports report where the library lacks a part: a library without its device pipeline
// reports no device instead of devices that never stream, says in the debug output what is
// missing, and an export that could not do its work reports the failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "capture_api_fixture.h"
#include "platform/clock.h"
#include "platform/debug_output.h"

namespace vexohw::test {
namespace {

TEST_F(CaptureApiTest, WithoutTheDevicePipelineNoDeviceIsReportedAndTheMissingPartsAreLogged) {
  SetDeviceOperations(nullptr);
  SetAudioOutputService(nullptr);
  devices_.push_back(devsim::AddDevice(devsim::CaptureDevice(14, 4)));
  plat::DebugCapture log;
  const time_t seconds = static_cast<time_t>(plat::CurrentClock().EpochMs() / 1000);  // the audio line's time
  EXPECT_EQ(0, InitDSPs());  // the device was found and opened, but nothing could run it
  EXPECT_EQ(0, GetTotalDSPs());
  EXPECT_FALSE(devsim::Streaming(devices_[0]));
  EXPECT_TRUE(log.Contains("DeviceOperations::StartDeviceThreads is missing")) << log.Text();
  EXPECT_TRUE(log.Contains("AudioOutputService::Open is missing")) << log.Text();
  // The whole line: the local time of the clock, the message as given, and a closing blank.
  struct tm tm {};
  localtime_r(&seconds, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  EXPECT_TRUE(log.Contains(std::string("[QUARN-VexoCap:") + stamp +
                           "]AudioOutputService::Open is missing: not built into this library\n \n"))
      << log.Text();
}

// Without preview, clock and picture service a session still runs: the preview falls back to
// drawing without surfaces, and every operation that would have needed a missing service says so
// (the surfaces' lack once, however many sessions) and reports its failure.
TEST_F(CaptureApiTest, WithoutPreviewClockAndPicturesTheOperationsSayWhatIsMissing) {
  SetPreviewService(nullptr);
  SetOsdClockService(nullptr);
  SetPictureService(nullptr);
  plat::DebugCapture log;
  ASSERT_EQ(1, InitWith({4}));
  EXPECT_EQ(1, TheApp().gdiPreview.load());
  for (const char *missing : {"PreviewService::SetUpSurfaces is missing", "Vexo_IniDirectDraw:Fail",
                              "PreviewService::StartThread is missing", "PictureService::CreateNoSignalPicture is missing",
                              "OsdClockService::Start is missing"})
    EXPECT_EQ(1u, log.Count(missing)) << missing << "\n" << log.Text();

  ASSERT_EQ(0, ChannelOpen(0));
  uint8_t picture[64] = {};
  int width = 0, height = 0;
  const struct {
    const char *missing;
    int result;
    int (*call)(uint8_t *, int *, int *);
  } cases[] = {
      {"PictureService::LoadYuvFromBmp is missing", -1,
       [](uint8_t *p, int *w, int *h) { return LoadYUVFromBmpFile("/tmp/none.bmp", p, 64, w, h); }},
      {"PictureService::SaveYuvAsJpeg is missing", -1,
       [](uint8_t *p, int *, int *) { return SaveYUVToBmpFile("/tmp/none", p, 4, 4); }},
      // The export's own answer stays; the log says the picture was not taken.
      {"PictureService::LoadNoSignalPicture is missing", 1,
       [](uint8_t *, int *, int *) { return SetDefaultDisplayPicture(0, "/tmp/none.bmp"); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.missing);
    EXPECT_EQ(c.result, c.call(picture, &width, &height));
    EXPECT_EQ(1u, log.Count(c.missing)) << log.Text();
  }

  DeInitDSPs();
  ASSERT_EQ(1, InitDSPs());
  EXPECT_EQ(1, TheApp().gdiPreview.load());
  EXPECT_EQ(2u, log.Count("Vexo_IniDirectDraw:Fail"));
  EXPECT_EQ(1u, log.Count("PreviewService::SetUpSurfaces is missing"));
}

TEST_F(CaptureApiTest, EepromExportsOfAChannelWithoutDeviceReportFailure) {
  ASSERT_EQ(1, InitWith({4}));  // channel 0 exists but was never opened
  uint8_t bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(-1, SYS_EE_UA_WRITE(0, bytes, 4));  // nothing written
  EXPECT_EQ(0, SYS_EE_UA_READ(0, bytes, 4));    // nothing read
  EXPECT_EQ(0, SYS_EE_UA_SIZE(0));
  ASSERT_EQ(0, ChannelOpen(0));
  EXPECT_EQ(0, SYS_EE_UA_WRITE(0, bytes, 4));  // the simulated device's user area takes it
}

}  // namespace
}  // namespace vexohw::test
