// A station that records two simulated channels in one-minute segments and is never shut down:
// the crash test runs it as a child process and kills it with SIGKILL in the middle of a segment.
//
// It prints "folder <program folder>", then "closed <n>" each time the writer has closed the
// segment files of rotation n and their rows are in the database, and "writing" once the next
// segment is being written; then it records on until it is killed.
#include <cstdio>

#include "recording_fixture.h"

using namespace station;
using namespace station::test;

namespace {

constexpr int kRotations = 3;

bool DriveKeyFrame(RecordingStation &station, CountingFanOut &fan) {
  const int before0 = fan.main.keys[0].load(), before1 = fan.main.keys[1].load();
  return station.Drive([&] { return fan.main.keys[0].load() > before0 && fan.main.keys[1].load() > before1; });
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!Library().Complete()) return 2;
  RecordingStation station(LocalMs(2024, 3, 5, 10, 0, 30));
  CountingFanOut fan;
  station.Rec().SetLiveFanOut(&fan);
  station.Config().global.nSegmentMinutes = 1;
  station.Channel(0).bRecordOn = 1;
  station.Channel(1).bRecordOn = 1;
  if (station.StartCapture({devsim::CaptureDevice(41, 2)}) != kCaptureReady) return 3;
  if (station.Rec().StartupRecording() != 0) return 4;
  std::printf("folder %s\n", station.Folder().Path().c_str());

  if (!DriveKeyFrame(station, fan)) return 5;
  for (int rotation = 1; rotation <= kRotations; ++rotation) {
    station.Jump(kTickCycleMs);  // past the next minute
    station.Rec().CheckRecordSegment(station.Clock().EpochMs());
    if (!station.Drive([&] { return !station.Rec().RotatePending(0) && !station.Rec().RotatePending(1); })) return 6;
    if (!DriveKeyFrame(station, fan)) return 7;
    station.Settle();
    std::printf("closed %d\n", rotation);
  }
  if (!DriveKeyFrame(station, fan)) return 8;
  station.Rec().Flush();
  std::printf("writing\n");
  for (;;) station.Drive([] { return false; }, 1000);
}
