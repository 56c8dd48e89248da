#include <gtest/gtest.h>

#include "vexohw.h"

TEST(CaptureApiIndex, MinusOneIsTheInvalidHandle) {
  EXPECT_EQ(VEXO_INVALID_HANDLE, ::Test(-1));
  EXPECT_EQ(-1, ChannelOpen(-1));
}
