// The master volume: the scale conversions, and the shipped mixer on a machine without a card.
#include <gtest/gtest.h>

#include "station/ui/mixer.h"

namespace station::ui {
namespace {

TEST(MixerScale, ValuesAndPositions) {
  struct Case {
    long value, min, max;
    uint32_t volume;
  } reads[] = {
      {32768, 0, 65535, 50}, {65535, 0, 65535, 100}, {0, 0, 65535, 0},
      {5, 0, 0, 0},          // a maximum of 0: no division, 0
      {-20, -40, 0, 50},     // a range below zero
      {99999, 0, 100, 100},  // a value beyond the range is taken as the maximum
  };
  for (const Case &c : reads) EXPECT_EQ(c.volume, VolumeFromMixer(c.value, c.min, c.max)) << c.value << "/" << c.max;
  struct Write {
    uint32_t position;
    long min, max, value;
  } writes[] = {{100, 0, 65535, 65535}, {0, 0, 65535, 0}, {50, 0, 65535, 32767}, {150, 0, 87, 87}, {70, 0, 0, 0}, {50, -40, 0, -20}};
  for (const Write &w : writes) EXPECT_EQ(w.value, MixerFromVolume(w.position, w.min, w.max)) << w.position << "/" << w.max;
}

TEST(Mixer, WithoutASoundCardReadsZeroAndSetsNothing) {
  for (const char *device : {"hw:97", "default"}) {
    CMixer mixer(device);
    const uint32_t volume = mixer.GetMasterVolume();
    if (mixer.LastCallFoundMixer()) continue;  // a machine with a card: nothing to check here
    EXPECT_EQ(0u, volume) << device;
    mixer.SetMasterVolume(80);
    EXPECT_FALSE(mixer.LastCallFoundMixer());
    EXPECT_EQ(0u, mixer.GetMasterVolume());
  }
}

}  // namespace
}  // namespace station::ui
