// The shipped libvexohw.so as a host loads it (by path, at run time), and manual time moved a
// millisecond at a time in step with its device threads. Shared by the tests that drive the
// whole library on the simulator.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "library_steps.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "vexohw.h"

namespace vexohw::test {

#define SHIPPED_EXPORTS(X)                                                                                   \
  X(InitDSPs) X(DeInitDSPs) X(GetTotalChannels) X(ConfigSubChannelSplit) X(ChannelOpen) X(StartDsp)          \
  X(StartVideoCapture) X(StopVideoCapture) X(SetRecoderFrameRate) X(Set_Main_Enable) X(Set_Sub_Enable)       \
  X(Set_Sub_QCIF_Enable) X(RegisterStreamReadCallback) X(RegisterStreamDirectReadCallback)                   \
  X(RegisterSubStreamDirectReadCallback) X(RegisterSubQCIFStreamDirectReadCallback)                          \
  X(RegisterVideoStatusCallback) X(GetOriginalImage) X(GetSystem_Version) X(Set_DeInterlace_Enable)          \
  X(SetVideoStandard) X(ReInit_Video_Derive)

struct ShippedLibrary {
  void *handle = nullptr;
#define DECLARE(name) decltype(&::name) name = nullptr;
  SHIPPED_EXPORTS(DECLARE)
#undef DECLARE
  ShippedLibrary() {
    handle = dlopen(plat::ProgramFile("libvexohw.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
#define RESOLVE(name) name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));
    SHIPPED_EXPORTS(RESOLVE)
#undef RESOLVE
  }
};

// Moves manual time on a millisecond at a time until done() holds, each step once the library's
// threads are idle (LibraryClockSteps). False after maxMs, or when they did not settle.
inline bool Drive(plat::ManualClock &clock, const std::function<bool()> &done, int maxMs) {
  return LibraryClockSteps(clock).Until(done, maxMs);
}

inline double Psnr(const std::vector<double> &squaredErrors) {
  double sum = 0;
  for (double e : squaredErrors) sum += e;
  const double mse = squaredErrors.empty() ? 0 : sum / static_cast<double>(squaredErrors.size());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Luma and chroma PSNR of a decoded width x height 4:2:0 picture against a YUY2 one.
inline std::pair<double, double> ComparePicture(const uint8_t *yuv420, const std::vector<uint8_t> &yuy2, int width,
                                                int height) {
  std::vector<double> luma, chroma;
  const size_t w = static_cast<size_t>(width);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double d = yuv420[y * w + x] - yuy2[(y * w + x) * 2];
      luma.push_back(d * d);
    }
  const size_t lumaBytes = w * static_cast<size_t>(height);
  const uint8_t *planes[2] = {yuv420 + lumaBytes, yuv420 + lumaBytes * 5 / 4};
  for (int plane = 0; plane < 2; ++plane)
    for (int y = 0; y < height / 2; ++y)
      for (int x = 0; x < width / 2; ++x) {
        const size_t top = (2 * y * w + 2 * x) * 2 + 1 + 2 * plane;
        const double want = (yuy2[top] + yuy2[top + w * 2]) / 2.0;
        const double d = planes[plane][y * (w / 2) + x] - want;
        chroma.push_back(d * d);
      }
  return {Psnr(luma), Psnr(chroma)};
}

}  // namespace vexohw::test
