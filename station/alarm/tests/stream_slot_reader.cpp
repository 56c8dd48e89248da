// Stands in for the virtual camera in tests: opens a stream-output slot by name and, for each of
// N pictures, waits for ready = 1, then holds the slot until the test sends one byte on standard
// input (so the test decides when a picture has been shown, whichever process the machine runs
// first), checks the trailer and the picture bytes against the pattern the test writes (byte i of
// picture k is (i + 31 k) & 0xff), prints one line per picture and hands the slot back with
// ready = 0. Exit status 0 when every picture was as expected.
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/shared_memory.h"
#include "station/alarm/stream_output.h"

using namespace station;

namespace {

bool WaitFor(auto condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    sched_yield();
  }
  return true;
}

// One byte on standard input, within a generous real-time bound; false when the test has gone.
bool AwaitRelease() {
  pollfd in{0, POLLIN, 0};
  char byte;
  return poll(&in, 1, 60000) == 1 && read(0, &byte, 1) == 1;
}

int32_t Field(const uint8_t *view, size_t offset) {
  int32_t v;
  std::memcpy(&v, view + offset, 4);
  return v;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  const std::string name = argv[1];
  const int pictures = std::atoi(argv[2]);
  plat::SharedMemory slot;
  if (!WaitFor([&] { return slot.Open(name); })) {
    std::printf("no slot %s\n", name.c_str());
    return 1;
  }
  if (slot.Size() < kOutputSlotSize) return 1;
  int failures = 0;
  for (int k = 0; k < pictures; ++k) {
    uint8_t *view = slot.Data();
    if (!WaitFor([&] { return OutputSlotReady(view).load(std::memory_order_acquire) == 1; })) {
      std::printf("picture %d never ready\n", k);
      return 1;
    }
    if (!AwaitRelease()) {
      std::printf("picture %d never released\n", k);
      return 1;
    }
    const int w = Field(view, kOutputSlotWidth), h = Field(view, kOutputSlotHeight);
    const int number = Field(view, kOutputSlotNumber);
    size_t bytes = static_cast<size_t>(w) * h * 2;
    if (bytes > kOutputSlotTrailer) bytes = kOutputSlotTrailer;
    size_t bad = 0;
    for (size_t i = 0; i < bytes; ++i)
      if (view[i] != static_cast<uint8_t>(i + 31 * k)) ++bad;
    std::printf("picture %d slot %d %dx%d bad %zu\n", k, number, w, h, bad);
    if (bad) ++failures;
    OutputSlotReady(view).store(0, std::memory_order_release);
  }
  std::fflush(stdout);
  return failures ? 1 : 0;
}
