#include <gtest/gtest.h>

#include "vexohw.h"

TEST(CaptureApiSettings, StartDmaDoesNothing) {
  for (int index : {-1, 0, 5, 200}) EXPECT_EQ(0, StartDMA(index));
}
