// A small host program of libvexohw.so, linked against it as the station is, that ends without
// tearing the library down: the library's own unload must leave the process cleanly whatever
// state the host left it in. The test runs it as a child process (VEXO_USBFLIB names the
// simulator) and expects exit code 0 with no sanitizer report.
//
//   exit_host loaded     returns from main right after the library was loaded
//   exit_host streaming  starts a simulated device streaming and returns from main without
//                        StopDsp or DeInitDSPs, while its threads still run
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "devsim/devsim.h"
#include "platform/clock.h"
#include "vexohw.h"

namespace {

constexpr int kChannels = 4;
constexpr int kWantedPictures = 3;
constexpr int kMaxSteps = 600000;  // milliseconds of manual time

std::atomic<int> g_pictures{0};

void OnPicture(int, const uint8_t *, int, int, int, void *) { ++g_pictures; }
void OnFrame(int, const uint8_t *, int, int, void *) {}

int Streaming() {
  // The clock is never destroyed: the device threads still wait on it while the process exits.
  auto *clock = new plat::ManualClock;
  plat::SetCurrentClock(clock);

  devsim::AddDevice(devsim::CaptureDevice(41, kChannels));
  RegisterStreamDirectReadCallback(&OnFrame, nullptr);
  ConfigSubChannelSplit(16, 2);
  if (InitDSPs() != 1 || GetTotalChannels() != kChannels) {
    std::fprintf(stderr, "exit_host: no simulated device\n");
    return 2;
  }
  for (int ch = 0; ch < kChannels; ++ch) {
    ChannelOpen(ch);
    GetSystem_Version(ch);
    Set_Main_Enable(ch, 0);
    StartDsp(ch);
    StartVideoCapture(ch);
  }
  RegisterStreamReadCallback(&OnPicture, nullptr);
  for (int step = 0; g_pictures.load() < kWantedPictures; ++step) {
    if (step > kMaxSteps) {
      std::fprintf(stderr, "exit_host: no picture arrived\n");
      return 3;
    }
    clock->Advance(1);
    std::this_thread::yield();
  }
  return 0;  // devices still streaming
}

}  // namespace

int main(int argc, char **argv) {
  const char *scenario = argc > 1 ? argv[1] : "";
  if (std::strcmp(scenario, "loaded") == 0) return GetTotalDSPs() == 0 ? 0 : 2;
  if (std::strcmp(scenario, "streaming") == 0) return Streaming();
  std::fprintf(stderr, "exit_host: unknown scenario '%s'\n", scenario);
  return 2;
}
