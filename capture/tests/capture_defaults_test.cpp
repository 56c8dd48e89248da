// What the exports report where the library lacks a part: a library without its device pipeline
// reports no device instead of devices that never stream, says in the debug output what is
// missing, and an export that could not do its work reports the failure.
#include <gtest/gtest.h>

#include <cstdint>

#include "capture_api_fixture.h"
#include "platform/debug_output.h"

namespace vexohw::test {
namespace {

TEST_F(CaptureApiTest, WithoutTheDevicePipelineNoDeviceIsReportedAndTheMissingPartsAreLogged) {
  SetDeviceOperations(nullptr);
  SetAudioOutputService(nullptr);
  devices_.push_back(devsim::AddDevice(devsim::CaptureDevice(14, 4)));
  plat::DebugCapture log;
  EXPECT_EQ(0, InitDSPs());  // the device was found and opened, but nothing could run it
  EXPECT_EQ(0, GetTotalDSPs());
  EXPECT_FALSE(devsim::Streaming(devices_[0]));
  EXPECT_TRUE(log.Contains("DeviceOperations::StartDeviceThreads is missing")) << log.Text();
  EXPECT_TRUE(log.Contains("AudioOutputService::Open is missing")) << log.Text();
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
