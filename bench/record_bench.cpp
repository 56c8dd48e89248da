// The record path of 16 channels at real time: the shipped capture library (loaded from the
// program folder as the station loads it) on the simulator's two 8-channel devices, every channel
// de-interlaced at full size with audio, recorded by the station's recorder into a scratch drive.
// Measured: the frames handed to the recorder per second and the bytes its writer thread wrote,
// the frames it had to drop, and the time a capture thread spends in the main-stream handler per
// frame (wall time around the callback, so any wait shows). Beside it, the same capture with a
// handler that writes each frame into its record file on the capture thread, as a simple recorder
// would.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>

#include "bench.h"
#include "station_drive.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "station/core/config_file.h"
#include "station/core/fixed_text.h"
#include "station/core/record_paths.h"
#include "station/core/record_storage.h"
#include "station/core/record_table.h"
#include "station/core/station_db.h"
#include "station/record/capture_control.h"
#include "station/record/recorder.h"

namespace {

using namespace station;

constexpr int kChannels = 16;

uint64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec);
}

// Time per call, in microsecond buckets (the last one holds everything longer).
struct HandlerTimes {
  static constexpr size_t kBuckets = 100000;
  std::vector<std::atomic<uint32_t>> buckets = std::vector<std::atomic<uint32_t>>(kBuckets);
  std::atomic<uint64_t> calls{0}, videoFrames{0}, totalNs{0}, maxNs{0};
  std::atomic<bool> measuring{false};

  void Add(uint64_t ns, bool video) {
    if (!measuring.load()) return;
    ++calls;
    if (video) ++videoFrames;
    totalNs += ns;
    uint64_t seen = maxNs.load();
    while (ns > seen && !maxNs.compare_exchange_weak(seen, ns)) {
    }
    ++buckets[std::min<size_t>(ns / 1000, kBuckets - 1)];
  }
  double PercentileUs(double p) const {
    const uint64_t want = static_cast<uint64_t>(p * static_cast<double>(calls.load()));
    uint64_t seen = 0;
    for (size_t i = 0; i < kBuckets; ++i) {
      seen += buckets[i].load();
      if (seen > want) return static_cast<double>(i) + 1;
    }
    return kBuckets;
  }
};

struct Run {
  const CaptureApi *api = nullptr;
  Recorder *recorder = nullptr;  // the station's handler
  // The simple handler: one record file per channel, written on the capture thread.
  std::array<std::unique_ptr<CAviFileObj>, kChannels> files;
  std::array<std::mutex, kChannels> fileLocks;
  HandlerTimes times;
};

void TimedStationHandler(int channel, const uint8_t *frame, int length, int type, void *user) {
  auto *run = static_cast<Run *>(user);
  const uint64_t start = NowNs();
  Recorder::OnMainStreamPacket(channel, frame, length, type, run->recorder);
  run->times.Add(NowNs() - start, type != FRAME_TYPE_AUDIO);
}

void TimedDirectHandler(int channel, const uint8_t *frame, int length, int type, void *user) {
  auto *run = static_cast<Run *>(user);
  const uint64_t start = NowNs();
  if (channel >= 0 && channel < kChannels) {
    std::lock_guard<std::mutex> hold(run->fileLocks[static_cast<size_t>(channel)]);
    if (CAviFileObj *file = run->files[static_cast<size_t>(channel)].get()) {
      if (type == FRAME_TYPE_AUDIO) file->WriteAudio(frame, length, 0);
      else file->WriteVideo(frame, length, type == FRAME_TYPE_I ? 1 : 0, 0);
    }
  }
  run->times.Add(NowNs() - start, type != FRAME_TYPE_AUDIO);
}

uint64_t BytesUnder(const std::string &folder) {
  uint64_t bytes = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec)) bytes += it->file_size(ec);
  return bytes;
}

}  // namespace

VEXO_BENCH_LINE(RecordPath, 45) {
  const int seconds = options.quick ? 3 : 10;
  const int warmup = options.quick ? 2 : 3;
  bench::Table &t = report.Add(
      "Record path of 16 channels at real time (simulator, de-interlaced at full size, main stream every picture, "
      "audio; " + std::to_string(seconds) + " s measured after " + std::to_string(warmup) + " s)",
      {"handler", "frames/s handed over", "MB/s written", "frames dropped", "handler us/frame mean", "p99", "p99.9",
       "max"});
  t.Note("anchor: a handler that writes each frame into its record file on the capture thread");

  // The capture library picks its USB bridge when it is loaded: the simulator with two 8-channel
  // devices. Then the station's files go to a scratch program folder.
  setenv("VEXO_USBFLIB", "libdevsim.so", 1);
  setenv("VEXO_DEVSIM", "2x8", 1);
  static CaptureApi api;
  std::string error;
  if (!api.Complete() && !LoadCaptureApi(api, options.programFolder + "/libvexohw.so", error)) {
    t.Note("the capture library could not be loaded: " + error);
    return;
  }
  const std::string folder = options.workFolder + "/record";
  // The drive table keeps roots of at most 31 bytes: the scratch drive gets a short path of its own.
  char driveTemplate[] = "/tmp/vexo-rec-XXXXXX";
  if (!::mkdtemp(driveTemplate)) {
    t.Note("no scratch folder for the record drive");
    return;
  }
  const std::string drive = std::string(driveTemplate) + "/";
  std::filesystem::create_directories(folder);
  plat::OverrideProgramFolder(folder);
  std::ofstream(folder + "/" + kRecordFoldersFileName) << drive << "\n";

  StationConfig config{};
  SetDefaultConfig(config, 1033);
  config.global.bFirstStart = 0;
  config.global.qwMinFree = 0;
  for (auto &channel : config.channels) {
    channel.bDeinterlace = 1;
    channel.bFullSize = 1;
    channel.nRecordFrameRate = 25;
    channel.nStreamType = 1;
    channel.bRecordOn = 1;
  }
  RecordStorage storage(config);
  bench::RecordOnlyOn(config, storage, drive);
  StationDb db;
  db.OpenStationDb();
  RecordTableRebuild rebuild(db);
  CaptureChannels channels;
  TaskQueue mainThread;
  Run run;
  run.api = &api;
  auto recorder = std::make_unique<Recorder>(RecorderPeers{config, storage, db, api, channels, mainThread});
  run.recorder = recorder.get();
  CaptureControl control(CaptureControlPeers{config, api, channels, *recorder, rebuild});

  recorder->RegisterStreamCallbacks();
  api.ConfigSubChannelSplit(16, 2);
  if (control.InitCaptureChannels() != kCaptureReady || channels.count.load() != kChannels) {
    t.Note("the simulator did not give 16 channels");
    recorder->UnregisterStreamCallbacks();
    api.DeInitDSPs();
    plat::OverrideProgramFolder("");
    return;
  }
  for (int c = 0; c < kChannels; ++c) api.StartDsp(c);
  for (int c = 0; c < kChannels; ++c) api.StartVideoCapture(c);

  // One measured run: the handler registered, warm-up, the window, then the files closed.
  auto measure = [&](const char *name, EncodedFrameCallback handler, const std::function<void()> &start,
                     const std::function<void()> &stop, const std::function<uint64_t()> &dropped) {
    run.times.~HandlerTimes();
    new (&run.times) HandlerTimes;
    start();
    api.RegisterStreamDirectReadCallback(handler, &run);
    for (int s = 0; s < warmup; ++s) {
      plat::Sleep(1000);
      mainThread.Drain();
    }
    const uint64_t bytesBefore = BytesUnder(drive);
    const uint64_t droppedBefore = dropped();
    run.times.measuring = true;
    const uint64_t begin = NowNs();
    for (int s = 0; s < seconds; ++s) {
      plat::Sleep(1000);
      recorder->CheckRecordSegment(plat::CurrentClock().EpochMs());
      mainThread.Drain();
    }
    run.times.measuring = false;
    const double window = static_cast<double>(NowNs() - begin) / 1e9;
    const uint64_t bytes = BytesUnder(drive) - bytesBefore;
    const uint64_t lost = dropped() - droppedBefore;
    api.RegisterStreamDirectReadCallback(nullptr, nullptr);
    stop();
    mainThread.Drain();
    const HandlerTimes &h = run.times;
    const double calls = std::max<double>(1, static_cast<double>(h.calls.load()));
    t.Row({name, bench::Fixed(static_cast<double>(h.videoFrames.load()) / window, 0),
           bench::Fixed(static_cast<double>(bytes) / window / 1e6, 2), std::to_string(lost),
           bench::Fixed(static_cast<double>(h.totalNs.load()) / calls / 1000, 1), bench::Fixed(h.PercentileUs(0.99), 0),
           bench::Fixed(h.PercentileUs(0.999), 0), bench::Fixed(static_cast<double>(h.maxNs.load()) / 1000, 0)});
  };

  measure(
      "station: record queue and writer thread", &TimedStationHandler, [&] { recorder->StartupRecording(); },
      [&] { recorder->CloseAllRecordFiles(); }, [&] { return recorder->DroppedFrames(); });

  int64_t second = plat::CurrentClock().EpochMs() + 2000;  // names apart from the first run's files
  measure(
      "writing in the callback (one file per channel)", &TimedDirectHandler,
      [&] {
        for (int c = 0; c < kChannels; ++c) {
          std::string path;
          if (!storage.Get_Save_filename(plat::LocalTimeOf(second), path, c, StorageWait::Wait)) continue;
          auto file = std::make_unique<CAviFileObj>();
          file->SetVideoFormat(kFccVideo, 960, 576, 25, 1);
          file->SetAudioFormat(0);
          if (file->Open(path, kAviCreateWrite) < 0) continue;
          std::lock_guard<std::mutex> hold(run.fileLocks[static_cast<size_t>(c)]);
          run.files[static_cast<size_t>(c)] = std::move(file);
        }
      },
      [&] {
        for (int c = 0; c < kChannels; ++c) {
          std::lock_guard<std::mutex> hold(run.fileLocks[static_cast<size_t>(c)]);
          run.files[static_cast<size_t>(c)].reset();
        }
      },
      [] { return uint64_t{0}; });

  recorder->UnregisterStreamCallbacks();
  for (int c = 0; c < kChannels; ++c) api.StopVideoCapture(c);
  for (int c = 0; c < kChannels; ++c) api.StopDsp(c);
  for (int c = 0; c < kChannels; ++c) api.ChannelClose(c);
  api.DeInitDSPs();
  recorder.reset();
  mainThread.Drain();
  rebuild.Stop();
  db.CloseStationDb();
  plat::OverrideProgramFolder("");
  std::error_code ignored;
  std::filesystem::remove_all(drive, ignored);
  t.Note("frames/s: video frames handed to the handler (16 de-interlaced channels x 50 pictures a second, one per field, is 800); MB/s: what "
         "reached the record files in the window; handler time: wall time of the main-stream callback, audio "
         "blocks included");
  t.Note("goal: the capture thread never waits on the disk: the station's handler only copies the frame into the "
         "record queue; a frame that finds the queue full is dropped rather than waited for");
}
