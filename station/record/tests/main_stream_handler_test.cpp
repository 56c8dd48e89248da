// The main-stream handler and the record writer fed with the simulator's frames as the capture
// library delivers them: where each stream's frames go, what capture threads leave to the main
// thread, rotation flags raised before a recording began, motion recordings, a full record queue
// and the size limit of a file.
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/byte_order.h"
#include "platform/debug_output.h"
#include "recording_fixture.h"
#include "simulator_frames.h"

namespace station::test {
namespace {

const int64_t kStart = LocalMs(2024, 3, 5, 10, 4, 57);

void OpenChannels(RecordingStation &station, int count) {
  for (int c = 0; c < count; ++c) station.Channels().handles[static_cast<size_t>(c)].store(c);
  station.Channels().count.store(count);
}

// As the capture library calls the main-stream callback, on the calling thread.
void FeedMain(Recorder &rec, int channel, const std::vector<Frame> &frames) {
  for (const Frame &f : frames)
    Recorder::OnMainStreamPacket(channel, f.bytes.data(), static_cast<int>(f.bytes.size()), f.type, &rec);
}

Frame WithType(Frame frame, int type) {
  frame.type = type;
  frame.bytes[9] = static_cast<uint8_t>(type);  // the header's frame type
  return frame;
}

int VideoFrames(const std::vector<Frame> &frames) {
  int n = 0;
  for (const Frame &f : frames) n += f.type != FRAME_TYPE_AUDIO;
  return n;
}

std::vector<std::string> FilesOfChannel(RecordingStation &station, int channel) {
  std::vector<std::string> out;
  char folder[16];
  std::snprintf(folder, sizeof folder, "/CH%02d/", channel + 1);
  for (const std::string &f : station.RecordFiles())
    if (f.find(folder) != std::string::npos) out.push_back(f);
  return out;
}

// A small tmpfs mounted over a record drive for a test's length, where one can be (as root).
struct TmpfsDrive {
  TmpfsDrive(const std::string &folder, const std::string &size)
      : drive(folder),
        mounted(::system(("mount -t tmpfs -o size=" + size + " tmpfs '" + folder + "' 2>/dev/null").c_str()) == 0) {}
  ~TmpfsDrive() {
    if (!mounted) return;
    [[maybe_unused]] const int r = ::system(("umount -l '" + drive + "'").c_str());
  }
  std::string drive;
  bool mounted;
};

TEST(MainStreamHandler, EachStreamReachesTheLiveClientsAndOnlyTheMainStreamIsRecorded) {
  RecordingWindow window;
  RecordingStation station(kStart, {}, window);
  Recorder &rec = station.Rec();
  OpenChannels(station, 2);
  station.Channel(0).nStreamType = 1;  // video with audio; channel 1: video only
  rec.ChannelSettingsChanged(0);
  CountingFanOut fan;
  rec.SetLiveFanOut(&fan);
  rec.StartChannelRecord(0);
  rec.StartChannelRecord(1);

  // The simulator's frames with a B frame, an S frame and an audio block shorter than its header.
  std::vector<Frame> frames = SimulatorFrames();
  size_t p = 0;
  while (frames[p].type != FRAME_TYPE_P) ++p;
  frames.insert(frames.begin() + static_cast<long>(p) + 1, WithType(frames[p], FRAME_TYPE_B));
  frames.push_back(WithType(frames[p], FRAME_TYPE_S));
  Frame shortAudio{FRAME_TYPE_AUDIO, std::vector<uint8_t>(10, 0x80)};
  frames.push_back(shortAudio);
  int video = 0, audio = 0;
  for (const Frame &f : frames) {
    video += f.type == FRAME_TYPE_I || f.type == FRAME_TYPE_P || f.type == FRAME_TYPE_B;
    audio += f.type == FRAME_TYPE_AUDIO;
  }
  for (int c : {0, 1}) {
    FeedMain(rec, c, frames);
    for (const Frame &f : frames) {
      Recorder::OnSubStreamPacket(c, f.bytes.data(), static_cast<int>(f.bytes.size()), f.type, &rec);
      Recorder::OnQcifStreamPacket(c, f.bytes.data(), static_cast<int>(f.bytes.size()), f.type, &rec);
    }
  }
  // Without a user value, or while the live server does not listen, the clients get nothing.
  const Frame &key = frames.front();
  for (auto callback : {&Recorder::OnMainStreamPacket, &Recorder::OnSubStreamPacket, &Recorder::OnQcifStreamPacket})
    callback(0, key.bytes.data(), static_cast<int>(key.bytes.size()), key.type, nullptr);
  fan.listening = false;
  FeedMain(rec, 1, {key});
  Recorder::OnSubStreamPacket(1, key.bytes.data(), static_cast<int>(key.bytes.size()), key.type, &rec);

  EXPECT_EQ(video, fan.main.video[0].load());
  EXPECT_EQ(video, fan.main.video[1].load());
  EXPECT_EQ(audio, fan.main.audio[0].load());
  EXPECT_EQ(0, fan.main.audio[1].load());
  for (CountingFanOut::Counts *sub : {&fan.sub, &fan.qcif}) {
    EXPECT_EQ(video - 1, sub->video[0].load());  // no B frame
    EXPECT_EQ(video - 1, sub->video[1].load());
    EXPECT_EQ(audio, sub->audio[0].load());
    EXPECT_EQ(0, sub->audio[1].load());
  }

  rec.StopChannelRecord(0);
  rec.StopChannelRecord(1);
  station.Settle();
  for (int c : {0, 1}) {
    const std::vector<std::string> files = FilesOfChannel(station, c);
    ASSERT_EQ(1u, files.size());
    ExpectPlayableRecordFile(files[0], c == 0);
    avi::Reader reader;
    ASSERT_EQ(avi::OpenResult::kOk, reader.Open(files[0]));
    EXPECT_EQ(static_cast<size_t>(video + (c == 1 ? 1 : 0)), reader.Stream(0).samples.size());  // B frame kept
    std::vector<uint8_t> sample;
    ASSERT_TRUE(reader.ReadSample(0, p + 1 - (frames[0].type == FRAME_TYPE_AUDIO), sample));
  }
  avi::Reader reader;
  ASSERT_EQ(avi::OpenResult::kOk, reader.Open(FilesOfChannel(station, 0)[0]));
  EXPECT_EQ(static_cast<size_t>(audio - 1), reader.Stream(1).samples.size());  // the short block left out
}

// Capture threads write frames and raise flags; rows, windows, settings and record starts wait for
// the main thread.
// A recording channel's pictures have the main thread check its record dot at the first picture,
// then once per 200 ms of pictures, and at the next picture after a state the dot shows changed:
// not once per picture.
TEST(MainStreamHandler, RecordDotIsCheckedAtTheFirstPictureEvery200MsAndAtOnceAfterAChange) {
  RecordingWindow window;
  RecordingStation station(kStart, {}, window);
  Recorder &rec = station.Rec();
  OpenChannels(station, 1);
  rec.StartChannelRecord(0);
  const int before = (station.MainThread().Drain(), window.Count("DrawRecordingFrame"));
  // Feeds the simulator's frames (many pictures) at one moment; the dot checks since the start.
  auto feed = [&] {
    FeedMain(rec, 0, SimulatorFrames());
    station.MainThread().Drain();
    return window.Count("DrawRecordingFrame") - before;
  };
  EXPECT_EQ(1, feed());
  EXPECT_EQ(1, feed());
  station.Jump(199);
  EXPECT_EQ(1, feed());
  station.Jump(1);
  EXPECT_EQ(2, feed());
  rec.SetAlarmRecordState(0, 1);  // the dot turns green for a motion alarm's recording
  EXPECT_EQ(3, feed());
  EXPECT_EQ(3, feed());
  rec.ChannelSettingsChanged(0);
  EXPECT_EQ(4, feed());
}

TEST(MainStreamHandler, CaptureThreadsLeaveRowsWindowsSettingsAndStartsToTheMainThread) {
  RecordingWindow window;
  RecordingStation station(kStart, {}, window);
  Recorder &rec = station.Rec();
  OpenChannels(station, 2);
  const std::thread::id mainThread = std::this_thread::get_id();
  const std::vector<Frame> &frames = SimulatorFrames();
  auto onCaptureThread = [&](int channel) { std::thread([&] { FeedMain(rec, channel, frames); }).join(); };

  rec.StartChannelRecord(0);
  station.MainThread().Drain();
  onCaptureThread(0);
  rec.CheckRecordSegment(LocalMs(2024, 3, 5, 10, 5, 0));
  ASSERT_TRUE(rec.RotatePending(0));
  onCaptureThread(0);  // rotates
  rec.Flush();
  EXPECT_FALSE(rec.RotatePending(0));
  ASSERT_EQ(2u, station.RecordFiles().size());
  EXPECT_TRUE(station.RecordRows().empty());  // the first file's row waits for the main thread
  const int captionsBefore = window.Count("UpdateDiskCaption");
  station.MainThread().Drain();
  EXPECT_EQ(1u, station.RecordRows().size());
  EXPECT_EQ(captionsBefore + 1, window.Count("UpdateDiskCaption"));
  EXPECT_GT(window.Count("DrawRecordingFrame"), 0);

  // A timed recording held back by its schedule starts when the schedule allows it, on the main
  // thread, at the first frame after that.
  const plat::LocalDateTime now = plat::LocalTime();
  station.Channel(1).dwRecordWeek[now.dayOfWeek] = 1u << now.hour;
  rec.StartChannelRecord(1);
  EXPECT_TRUE(rec.RecordPending(1));
  EXPECT_FALSE(rec.HasRecordFile(1));
  station.Channel(1).dwRecordWeek[now.dayOfWeek] = 0;
  rec.ChannelSettingsChanged(1);
  onCaptureThread(1);
  EXPECT_FALSE(rec.HasRecordFile(1));
  station.MainThread().Drain();
  EXPECT_TRUE(rec.HasRecordFile(1));
  EXPECT_FALSE(rec.RecordPending(1));

  // A motion recording whose segment had an alarm ends at the boundary; its switch goes off on
  // the main thread.
  station.Channel(0).nRecordType = 1;
  station.Channel(0).bMotionAlarm = 1;
  rec.ChannelSettingsChanged(0);
  rec.SetAlarmRecordState(0, 1);
  station.Jump(2000);
  rec.CheckRecordSegment(LocalMs(2024, 3, 5, 10, 10, 0));
  onCaptureThread(0);
  rec.Flush();
  EXPECT_FALSE(rec.HasRecordFile(0));
  EXPECT_EQ(1, station.Channel(0).bRecordOn);
  station.MainThread().Drain();
  EXPECT_EQ(0, station.Channel(0).bRecordOn);
  EXPECT_EQ(0, rec.RecordMark(0));
  EXPECT_EQ(0, rec.AlarmRecordState(0));

  for (const RecordingWindow::Call &call : window.Calls()) EXPECT_EQ(mainThread, call.thread) << call.what;
  rec.StopChannelRecord(1);
  station.Settle();
  for (const std::string &file : station.RecordFiles()) ExpectPlayableRecordFile(file, false);
  EXPECT_EQ(station.RecordFiles().size(), station.RecordRows().size());
}

// A channel whose flag was raised at a boundary while it did not record starts its recording in
// one file: nothing is created and deleted again at its first frame.
TEST(MainStreamHandler, AStaleRotationFlagDoesNotMakeAndDeleteAnEmptyFile) {
  RecordingStation station(kStart);
  Recorder &rec = station.Rec();
  OpenChannels(station, 3);
  rec.StartChannelRecord(0);
  rec.CheckRecordSegment(LocalMs(2024, 3, 5, 10, 5, 0));
  ASSERT_TRUE(rec.RotatePending(2));  // raised for every opened channel

  rec.StartChannelRecord(2);
  EXPECT_FALSE(rec.RotatePending(2));
  rec.Flush();
  const std::vector<std::string> files = FilesOfChannel(station, 2);
  ASSERT_EQ(1u, files.size());
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, std::filesystem::path(files[0]).parent_path().c_str(), IN_CREATE | IN_DELETE), 0);
  FeedMain(rec, 2, SimulatorFrames());
  rec.Flush();
  char events[4096];
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "a file was created or deleted";
  ::close(watch);

  rec.StopChannelRecord(0);
  rec.StopChannelRecord(2);
  station.Settle();
  ASSERT_EQ(files, FilesOfChannel(station, 2));
  avi::Reader reader;
  ASSERT_EQ(avi::OpenResult::kOk, reader.Open(files[0]));
  EXPECT_EQ(static_cast<size_t>(VideoFrames(SimulatorFrames())), reader.Stream(0).samples.size());
}

TEST(MainStreamHandler, AMotionRecordingIsKeptOnlyWithAnAlarm) {
  RecordingStation station(kStart);
  Recorder &rec = station.Rec();
  OpenChannels(station, 2);
  for (int c : {0, 1}) {
    station.Channel(c).nRecordType = 1;
    station.Channel(c).bMotionAlarm = 1;
    rec.ChannelSettingsChanged(c);
    rec.StartChannelRecord(c);
    FeedMain(rec, c, SimulatorFrames());
  }
  rec.SetAlarmRecordState(1, 1);
  rec.StopChannelRecord(0);
  rec.StopChannelRecord(1);
  station.Settle();
  EXPECT_TRUE(FilesOfChannel(station, 0).empty());
  ASSERT_EQ(1u, FilesOfChannel(station, 1).size());
  const std::vector<std::string> rows = station.RecordRows();
  ASSERT_EQ(1u, rows.size());
  EXPECT_NE(std::string::npos, rows[0].find(FilesOfChannel(station, 1)[0]));
  EXPECT_EQ(0, rec.AlarmRecordState(1));  // closing ended the alarm of the segment
}

// Frames that find the record queue full are dropped, and the channel's next frames until a key
// frame with them: the file never holds a frame whose reference is missing. The minute's report
// logs how many.
TEST(MainStreamHandler, AFullRecordQueueDropsUntilTheNextKeyFrameAndTheReportSaysHowMany) {
  RecordLimits limits;
  limits.queueBytes = 16 * 1024;
  limits.commandReserve = 1024;
  RecordingStation station(kStart, limits);
  Recorder &rec = station.Rec();
  OpenChannels(station, 1);
  plat::DebugCapture log;
  rec.CheckRecordSegment(kStart);  // the first check starts the minute
  rec.StartChannelRecord(0);
  std::vector<Frame> gop;
  for (const Frame &f : SimulatorFrames())
    if (f.type != FRAME_TYPE_AUDIO) gop.push_back(f);
  int fed = 0;
  for (int round = 0; round < 2000 && (rec.DroppedFrames() == 0 || round < 20); ++round) {
    FeedMain(rec, 0, gop);
    fed += static_cast<int>(gop.size());
  }
  EXPECT_GT(rec.DroppedFrames(), 0u);
  rec.CheckRecordSegment(kStart + 30'000);  // within the minute: no report yet
  EXPECT_FALSE(log.Contains("Record queue full")) << log.Text();
  rec.CheckRecordSegment(kStart + 60'000);
  EXPECT_EQ(1u, log.Count("Record queue full: " + std::to_string(rec.DroppedFrames()) + " frames dropped \n"))
      << log.Text();
  rec.CheckRecordSegment(kStart + 120'000);  // nothing new: nothing said
  EXPECT_EQ(1u, log.Count("Record queue full")) << log.Text();
  rec.StopChannelRecord(0);
  station.Settle();
  const std::vector<std::string> files = station.RecordFiles();
  ASSERT_EQ(1u, files.size());
  ExpectPlayableRecordFile(files[0], false);
  avi::Reader reader;
  ASSERT_EQ(avi::OpenResult::kOk, reader.Open(files[0]));
  EXPECT_LT(reader.Stream(0).samples.size(), static_cast<size_t>(fed));
}

// A file near its size limit ends before a key frame and the next file begins with it; no file
// passes the limit, and files started within one second take the following seconds' names.
TEST(MainStreamHandler, AFileNearItsSizeLimitIsFollowedByTheNextFileAtAKeyFrame) {
  std::vector<Frame> gop;
  uint64_t gopBytes = 0;
  for (const Frame &f : SimulatorFrames()) {
    gop.push_back(f);
    gopBytes += f.bytes.size() + 24;
  }
  RecordLimits limits;
  limits.maxFileBytes = 3 * gopBytes;
  limits.rotateAtBytes = 2 * gopBytes;
  RecordingStation station(kStart, limits);
  Recorder &rec = station.Rec();
  OpenChannels(station, 1);
  station.Channel(0).nStreamType = 1;
  rec.ChannelSettingsChanged(0);
  rec.StartChannelRecord(0);
  for (int i = 0; i < 6; ++i) FeedMain(rec, 0, gop);
  rec.StopChannelRecord(0);
  station.Settle();
  const std::vector<std::string> files = station.RecordFiles();
  ASSERT_GE(files.size(), 2u);
  size_t samples = 0;
  for (const std::string &file : files) {
    EXPECT_LE(std::filesystem::file_size(file), limits.maxFileBytes);
    ExpectPlayableRecordFile(file, true);
    avi::Reader reader;
    ASSERT_EQ(avi::OpenResult::kOk, reader.Open(file));
    samples += reader.Stream(0).samples.size();
  }
  EXPECT_EQ(static_cast<size_t>(6 * VideoFrames(gop)), samples);  // nothing lost at the cuts
  EXPECT_EQ(files.size(), station.RecordRows().size());
}

// Without a usable record drive: a record start tries twice, shows the no-disk window and stops
// every recording; start-up recording reports -1; a rotation keeps writing the current file.
TEST(MainStreamHandler, WithoutARecordDriveStartsStopAndRotationsKeepTheCurrentFile) {
  RecordingWindow window;
  RecordingStation station(kStart, {}, window);
  Recorder &rec = station.Rec();
  OpenChannels(station, 2);
  auto useDrive = [&](int use) {
    for (int row = 0; row < station.Config().global.nDriveCount; ++row)
      if (TextOf(station.Config().global.DriveTable[row].szRoot) == station.Drive())
        station.Config().global.DriveTable[row].bUse = use;
  };
  rec.StartChannelRecord(0);
  FeedMain(rec, 0, SimulatorFrames());
  useDrive(0);

  rec.CheckRecordSegment(LocalMs(2024, 3, 5, 10, 5, 0));
  FeedMain(rec, 0, SimulatorFrames());  // the rotation finds no path: the file goes on
  rec.Flush();
  EXPECT_TRUE(rec.HasRecordFile(0));
  EXPECT_FALSE(rec.RotatePending(0));

  rec.StartChannelRecord(1);
  EXPECT_EQ(1, window.Count("ShowNoDiskWindow"));
  EXPECT_FALSE(rec.Recording(0));  // every recording stopped
  EXPECT_FALSE(rec.HasRecordFile(1));
  EXPECT_EQ(0, station.Channel(0).bRecordOn);
  EXPECT_EQ(0, station.Channel(1).bRecordOn);

  station.Channel(1).bRecordOn = 1;
  EXPECT_EQ(-1, rec.StartupRecording());
  EXPECT_FALSE(rec.HasRecordFile(1));

  station.Settle();
  const std::vector<std::string> files = station.RecordFiles();
  ASSERT_EQ(1u, files.size());
  ExpectPlayableRecordFile(files[0], false);
  avi::Reader reader;
  ASSERT_EQ(avi::OpenResult::kOk, reader.Open(files[0]));
  EXPECT_EQ(static_cast<size_t>(2 * VideoFrames(SimulatorFrames())), reader.Stream(0).samples.size());
}

// A record drive that fills although its free space never fell below the reserve (reserve 0, a
// small tmpfs): the failed write counts as a full drive (the worker is woken and deletes the
// oldest file, the disk-full window shows), the file keeps what it got, and the recording goes on
// in a new file within seconds.
TEST(MainStreamHandler, AFailedWriteCountsAsAFullDriveAndANewFileFollowsWithinSeconds) {
  RecordingWindow window;
  RecordingStation station(kStart, {}, window);
  const TmpfsDrive tmpfs(station.Drive(), "1m");
  if (!tmpfs.mounted) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
  station.Config().global.bOverwrite = 1;
  Recorder &rec = station.Rec();
  OpenChannels(station, 1);
  rec.StartChannelRecord(0);
  // The oldest file takes a little over 300 KB, whatever a group of the simulator's frames weighs,
  // so the 1 MB drive still has room for the file that fills it.
  const auto oldestSize = [&] {
    const std::vector<std::string> files = FilesOfChannel(station, 0);
    return files.empty() ? std::uintmax_t{0} : std::filesystem::file_size(files[0]);
  };
  for (int round = 0; round < 60 && oldestSize() <= 300'000u; ++round) {
    FeedMain(rec, 0, SimulatorFrames());
    rec.Flush();
  }
  ASSERT_GT(std::filesystem::file_size(FilesOfChannel(station, 0).at(0)), 300'000u) << "room for the files after it";
  rec.CheckRecordSegment(LocalMs(2024, 3, 5, 10, 5, 0));  // the oldest file, closed at the boundary
  station.Jump(static_cast<uint32_t>(LocalMs(2024, 3, 5, 10, 5, 0) - station.Clock().EpochMs()));
  FeedMain(rec, 0, SimulatorFrames());
  station.Settle();
  ASSERT_EQ(2u, FilesOfChannel(station, 0).size());
  const std::string oldest = FilesOfChannel(station, 0)[0];

  plat::DebugCapture log;
  for (int round = 0; round < 100 && !log.Contains("Record file write fail"); ++round) {
    FeedMain(rec, 0, SimulatorFrames());
    rec.Flush();
  }
  station.Settle();
  ASSERT_TRUE(log.Contains("Record file write fail [0]"));
  EXPECT_TRUE(log.Contains("the drive counts as full"));
  EXPECT_EQ(1, window.Count("ShowNoDiskWindow"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::filesystem::exists(oldest) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the storage worker deletes it
  EXPECT_FALSE(std::filesystem::exists(oldest));

  station.Jump(2000);
  FeedMain(rec, 0, SimulatorFrames());
  rec.StopChannelRecord(0);
  station.Settle();
  const std::vector<std::string> files = FilesOfChannel(station, 0);
  ASSERT_EQ(2u, files.size()) << "the file that filled the drive and the one after it";
  // The file that filled the drive keeps its whole frames, indexed, each as long as its header says.
  avi::Reader filled;
  ASSERT_EQ(avi::OpenResult::kOk, filled.Open(files[0]));
  ASSERT_FALSE(filled.Stream(0).samples.empty());
  EXPECT_NE(0u, filled.Stream(0).samples[0].flags & avi::kAviifKeyFrame);
  std::vector<uint8_t> sample;
  for (size_t i = 0; i < filled.Stream(0).samples.size(); ++i) {
    ASSERT_TRUE(filled.ReadSample(0, i, sample));
    ASSERT_GE(sample.size(), 8u);
    EXPECT_EQ(sample.size(), plat::GetLe32(sample.data() + 4)) << i;
  }
  ExpectPlayableRecordFile(files[1], false);
  const std::vector<std::string> rows = station.RecordRows();
  for (const std::string &file : files)
    EXPECT_NE(rows.end(), std::find_if(rows.begin(), rows.end(), [&](const std::string &row) {
                return row.find(file) != std::string::npos;
              }));
}

// A drive that fills while two channels record onto it and nothing on it can be deleted: each
// file cut by the full drive ends at its last whole picture, with its index and its row, and
// decodes without a word from a standard decoder.
TEST(MainStreamHandler, FilesCutByAFullDriveEndAtTheirLastWholePicture) {
  RecordingStation station(kStart);
  const TmpfsDrive tmpfs(station.Drive(), "256k");
  if (!tmpfs.mounted) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
  station.Config().global.bOverwrite = 0;  // the files cut stay, to be looked at
  Recorder &rec = station.Rec();
  OpenChannels(station, 2);
  rec.StartChannelRecord(0);
  rec.StartChannelRecord(1);
  plat::DebugCapture log;
  for (int round = 0; round < 200 && !(log.Contains("write fail [0]") && log.Contains("write fail [1]")); ++round) {
    FeedMain(rec, 0, SimulatorFrames());
    FeedMain(rec, 1, SimulatorFrames());
    rec.Flush();
  }
  ASSERT_TRUE(log.Contains("write fail [0]") && log.Contains("write fail [1]")) << log.Text();
  // The retry at the next key frame closes the cut files while the drive is still full.
  station.Jump(2000);
  FeedMain(rec, 0, SimulatorFrames());
  FeedMain(rec, 1, SimulatorFrames());
  rec.StopChannelRecord(0);
  rec.StopChannelRecord(1);
  station.Settle();
  const std::vector<std::string> files = station.RecordFiles();
  ASSERT_EQ(2u, files.size()) << "one cut file per channel, and none opened on the full drive";
  const std::vector<std::string> rows = station.RecordRows();
  for (const std::string &file : files) {
    SCOPED_TRACE(file);
    avi::Reader reader;
    ASSERT_EQ(avi::OpenResult::kOk, reader.Open(file)) << "indexed";
    ASSERT_FALSE(reader.Stream(0).samples.empty());
    std::vector<uint8_t> sample;
    ASSERT_TRUE(reader.ReadSample(0, reader.Stream(0).samples.size() - 1, sample));
    ASSERT_GE(sample.size(), 8u);
    EXPECT_EQ(sample.size(), plat::GetLe32(sample.data() + 4)) << "the last picture is whole";
    EXPECT_EQ("", avi::test::DecodeErrors(file));
    EXPECT_NE(rows.end(), std::find_if(rows.begin(), rows.end(), [&](const std::string &row) {
                return row.find(file) != std::string::npos;
              }));
  }
}

// No descriptor left at a segment boundary (what a flood of connections did to a station): the
// files closed at the boundary keep their rows once the database can be written again, the new
// files that could not open are tried again at the next key frame two seconds on, and recording
// goes on within seconds of descriptors returning.
TEST(MainStreamHandler, NoDescriptorAtABoundaryLosesSecondsAndNoRow) {
  // The log is captured from the start, so that its hook has run on every path before the limit:
  // the sanitizers check each dynamic type the first time they meet it through a pipe of their
  // own, and under the limit that pipe cannot open and the check reports a false error.
  plat::DebugCapture log;
  RecordingStation station(kStart);
  Recorder &rec = station.Rec();
  OpenChannels(station, 2);
  rec.StartChannelRecord(0);
  rec.StartChannelRecord(1);
  auto feedBoth = [&] {
    FeedMain(rec, 0, SimulatorFrames());
    FeedMain(rec, 1, SimulatorFrames());
  };
  auto boundary = [&](int minute) {
    const int64_t at = LocalMs(2024, 3, 5, 10, minute, 0);
    rec.CheckRecordSegment(at);
    station.Jump(static_cast<uint32_t>(at - station.Clock().EpochMs()));
    feedBoth();
    station.Settle();
  };
  feedBoth();
  boundary(5);  // one rotation with descriptors to spare, so every path (and type) has run once
  ASSERT_EQ(4u, station.RecordFiles().size());
  ASSERT_EQ(2u, station.RecordRows().size());
  ASSERT_FALSE(log.Contains("Create File fail"));

  rlimit before{};
  ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &before));
  rlimit none = before;
  none.rlim_cur = 3;  // nothing new opens: a closed file's descriptor cannot be taken again either
  ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &none));
  boundary(10);
  station.Jump(2000);
  feedBoth();  // the retry at the next key frame fails too
  station.Settle();
  ::setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_TRUE(log.Contains("Create File fail [0]"));
  EXPECT_TRUE(log.Contains("Create File fail [1]"));
  EXPECT_TRUE(log.Contains("record row of")) << "the rows of the closed files wait";
  const size_t filesWithout = station.RecordFiles().size();
  EXPECT_EQ(4u, filesWithout);

  // Descriptors are back: the next key frame two seconds on opens the new files, and the next
  // one-second check writes the rows that waited.
  station.Jump(2000);
  feedBoth();
  rec.CheckRecordSegment(station.Clock().EpochMs());
  station.Settle();
  rec.StopChannelRecord(0);
  rec.StopChannelRecord(1);
  station.Settle();
  const std::vector<std::string> files = station.RecordFiles();
  ASSERT_EQ(6u, files.size());
  const std::vector<std::string> rows = station.RecordRows();
  EXPECT_EQ(files.size(), rows.size());
  for (const std::string &file : files)
    EXPECT_NE(rows.end(), std::find_if(rows.begin(), rows.end(), [&](const std::string &row) {
                return row.find(file) != std::string::npos;
              })) << file;
  // The files closed while no descriptor was left are whole; the new ones begin four seconds
  // after the boundary.
  for (int channel = 0; channel < 2; ++channel) {
    const std::vector<std::string> own = FilesOfChannel(station, channel);
    ExpectPlayableRecordFile(own[1], false);
    EXPECT_NE(std::string::npos, own.back().find("20240305101004")) << own.back();
    ExpectPlayableRecordFile(own.back(), false);
  }
}

}  // namespace
}  // namespace station::test
