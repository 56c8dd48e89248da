// The devices the simulator presents when nothing configured it (what a host that loads it as its
// bridge library finds), chosen by VEXO_DEVSIM, and how a test's own configuration replaces them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "d2xx.h"
#include "devsim/devsim.h"
#include "platform/clock.h"
#include "platform/debug_output.h"

namespace {

constexpr uint8_t kInfoZoneChannelCount = 35;  // info zone at 32: 'K' 'Z' t0 t1 ...

struct Seen {
  uint8_t model;
  uint8_t channels;
  int lines;
  bool operator==(const Seen &) const = default;
};

// Enumerates as a host does (the first FT_ call installs the defaults) and describes each device.
std::vector<Seen> Enumerate() {
  uint32_t count = 0;
  EXPECT_EQ(FT_OK, FT_CreateDeviceInfoList(&count));
  std::vector<Seen> seen;
  for (devsim::DeviceId id : devsim::AttachedDevices())
    seen.push_back({devsim::Register(id, devsim::kControllerChip, devsim::kBoardModelRegister).value_or(0),
                    devsim::ZoneMemory(id)[kInfoZoneChannelCount], devsim::GetStreamSettings(id).lines});
  EXPECT_EQ(count, seen.size());
  return seen;
}

class DevsimDefaults : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = Get(); }
  void TearDown() override {
    Set(previous_);
    devsim::Reset();
  }
  static std::optional<std::string> Get() {
    const char *value = std::getenv("VEXO_DEVSIM");
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void Set(const std::optional<std::string> &value) {
    if (value)
      setenv("VEXO_DEVSIM", value->c_str(), 1);
    else
      unsetenv("VEXO_DEVSIM");
  }
  std::optional<std::string> previous_;
};

TEST_F(DevsimDefaults, VexoDevsimChoosesModelsChannelCountsAndStandard) {
  const Seen d1{45, 8, 576};
  struct Case {
    std::optional<std::string> spec;
    std::vector<Seen> expected;
    bool complaint;  // the value cannot be read: a debug line names it, the default is used
  } cases[] = {
      {std::nullopt, {d1, d1}, false},
      {"", {d1, d1}, false},
      {"4x8:pal", {d1, d1, d1, d1}, false},
      {"1x4@14,2x8@45:ntsc", {{14, 4, 480}, {45, 8, 480}, {45, 8, 480}}, false},
      {"8@2", {{2, 8, 576}}, false},
      // Without a model, a board that has the channels asked for: the 4-channel one up to 4.
      {"1x4:pal", {{46, 4, 576}}, false},
      {"2,5:ntsc", {{46, 2, 480}, {45, 5, 480}}, false},
      {"1x4@45", {{45, 4, 576}}, false},
      {"none", {}, false},
      {"none:ntsc", {}, false},
      {"3y8", {d1, d1}, true},
      {"0x8", {d1, d1}, true},
      {"2x9", {d1, d1}, true},
      {"2x8@256", {d1, d1}, true},
      {"2x8:secam", {d1, d1}, true},
      {"2x8,", {d1, d1}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.spec.value_or("(unset)"));
    Set(c.spec);
    plat::DebugCapture debug;
    devsim::UseDefaultDevices();
    EXPECT_EQ(c.expected, Enumerate());
    EXPECT_EQ(c.complaint, debug.Contains("VEXO_DEVSIM")) << debug.Text();
  }
}

TEST_F(DevsimDefaults, DefaultDevicesHaveDistinctSerialsAndStreamCifFields) {
  Set(std::nullopt);
  devsim::UseDefaultDevices();
  ASSERT_EQ(2u, Enumerate().size());
  const auto ids = devsim::AttachedDevices();
  EXPECT_NE(devsim::State(ids[0]).serial, devsim::State(ids[1]).serial);
  // Fields of 352 x 288 in 288 packets: D1 once the host de-interlaces them at full size.
  const devsim::PictureGeometry g = devsim::ChannelPicture(ids[0], 7);
  EXPECT_EQ(352, g.width);
  EXPECT_EQ(288, g.height);
  EXPECT_EQ(288, g.packets);
}

TEST_F(DevsimDefaults, ATestsConfigurationReplacesTheDefaults) {
  Set("4x8");
  // Configured before anything enumerated: the defaults never come.
  devsim::UseDefaultDevices();
  devsim::AddDevice(devsim::CaptureDevice(14, 4));
  EXPECT_EQ((std::vector<Seen>{{14, 4, 576}}), Enumerate());

  devsim::UseDefaultDevices();
  devsim::Reset();
  EXPECT_TRUE(Enumerate().empty());

  // Configured after the defaults were enumerated: they go, the test's device stays alone.
  devsim::UseDefaultDevices();
  EXPECT_EQ(4u, Enumerate().size());
  devsim::AddDevice(devsim::CaptureDevice(4, 4));
  EXPECT_EQ((std::vector<Seen>{{4, 4, 576}}), Enumerate());
}

}  // namespace
