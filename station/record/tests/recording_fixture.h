// A station's recording set-up for tests: a temporary program folder with a record drive listed in
// "recordfolders.txt", the settings, the database, the record storage over the system's drives,
// and the shipped capture library on the device simulator, all driven by a manual clock.
#pragma once

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "avi/avi_reader.h"
#include "devsim/devsim.h"
#include "ffprobe_avi.h"
#include "platform/clock.h"
#include "platform/headless_target.h"
#include "station/core/fixed_text.h"
#include "station/core/record_storage.h"
#include "station/core/record_table.h"
#include "station/core/station_db.h"
#include "station/record/capture_control.h"
#include "station/record/recorder.h"
#include "temp_program_folder.h"

namespace station::test {

// The capture library as the station loads it, once per process, with the simulator as its USB
// bridge (the library picks its bridge when it is loaded, from the real program folder).
inline const CaptureApi &Library() {
  static CaptureApi *api = [] {
    setenv("VEXO_USBFLIB", "libdevsim.so", 1);
    auto *loaded = new CaptureApi;
    std::string error;
    EXPECT_TRUE(LoadCaptureApi(*loaded, CaptureLibraryPath(), error)) << error;
    return loaded;
  }();
  return *api;
}

// A local date and time as milliseconds since 1970.
inline int64_t LocalMs(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return static_cast<int64_t>(::mktime(&t)) * 1000 + ms;
}

// The millisecond tick the tests' manual clock starts at. Every stored video sample begins with
// the library's 28-byte frame header, which a standard MPEG-4 decoder reads as stray bytes before
// the picture. Where those bytes happen to form a start code ("00 00 01 xx", for instance the
// zero high bytes of a small sequence number followed by a timestamp ending in 0x01) with xx a
// picture or object-layer code, the decoder takes them for a header and reports the frame as
// damaged. The timestamp is this tick: starting at 0x3000, its second byte stays between 0x30 and
// 0xAF (no such code) for the first 32 seconds of manual time, which is longer than any test
// records; long steps in time are whole multiples of 65536 ms (kTickCycleMs), which leave it as
// it was.
inline constexpr uint32_t kTestTickStart = 0x3000;
inline constexpr uint32_t kTickCycleMs = 0x10000;

// Moves manual time on a millisecond at a time until done() holds or maxMs have passed: before
// each step (and after the last) it waits for every thread to be idle, the ones the step woke and
// the ones the code under test started, so time does not run ahead of the capture library
// however slowly the machine runs it. True when done() held; false as well when the threads did
// not settle within a generous real-time guard.
inline bool DriveUntil(plat::ManualClock &clock, const std::function<bool()> &done, int maxMs = 60000) {
  // A step after a long jump wakes every channel's catch-up at once: a sanitizer build beside
  // compile loops has taken more than 20 s of real time to settle it.
  constexpr std::chrono::minutes kSettleLimit{2};
  for (int ms = 0; ms < maxMs; ++ms) {
    if (!clock.AwaitIdle(kSettleLimit)) return false;
    if (done()) return true;
    clock.Advance(1);
  }
  return clock.AwaitIdle(kSettleLimit) && done();
}

// The files under a folder, sorted.
inline std::vector<std::string> FilesUnder(const std::string &folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Stands in for the live server, which is built elsewhere: listens, and counts what it is given.
class CountingFanOut final : public LiveFanOut {
 public:
  struct Counts {
    std::array<std::atomic<int>, kChannelCount> video{};
    std::array<std::atomic<int>, kChannelCount> keys{};
    std::array<std::atomic<int>, kChannelCount> audio{};
  };

  bool Listening() override { return listening.load(); }
  void FanOutStream(int channel, const uint8_t *, int, int frameType) override { Count(main, channel, frameType); }
  void FanOutSubStream(int channel, const uint8_t *, int, int frameType) override { Count(sub, channel, frameType); }
  void FanOutQcifStream(int channel, const uint8_t *, int, int frameType) override { Count(qcif, channel, frameType); }

  std::atomic<bool> listening{true};
  Counts main, sub, qcif;

 private:
  static void Count(Counts &counts, int channel, int frameType) {
    if (channel < 0 || channel >= kChannelCount) return;
    if (frameType == FRAME_TYPE_AUDIO) ++counts.audio[static_cast<size_t>(channel)];
    else ++counts.video[static_cast<size_t>(channel)];
    if (frameType == FRAME_TYPE_I) ++counts.keys[static_cast<size_t>(channel)];
  }
};

// Stands in for the main window, which is built elsewhere: logs each call with the thread it came
// on, lets every command pass the login check, and gives each display slot a headless window.
class RecordingWindow final : public StationWindow {
 public:
  struct Call {
    std::string what;
    int channel;
    std::thread::id thread;
  };

  void LayOutForChannels(int count) override { Log("LayOutForChannels", count); }
  void SetUpForumLink() override { Log("SetUpForumLink", -1); }
  void MarkViewWithoutChannel(int view) override { Log("MarkViewWithoutChannel", view); }
  bool AttachChannelView(int slot, int channel, VexoWindowHandle &window, VexoRect &rect) override {
    Log("AttachChannelView", channel);
    std::lock_guard<std::mutex> hold(mutex_);
    auto &target = views_[static_cast<size_t>(slot)];
    if (!target) target = std::make_unique<plat::HeadlessVideoTarget>(plat::Size{352, 288});
    window = target->Handle();
    rect = VexoRect{0, 0, 352, 288};
    return true;
  }
  bool ShowsInFloatingWindow(int) override { return false; }
  void StartFloatingPreview(int channel) override { Log("StartFloatingPreview", channel); }
  int FillChannelTree() override {
    Log("FillChannelTree", -1);
    return 0;
  }
  void RefreshDialogData() override { Log("RefreshDialogData", -1); }
  void UpdateDiskCaption(const std::string &text) override {
    Log("UpdateDiskCaption", -1);
    std::lock_guard<std::mutex> hold(mutex_);
    diskCaption = text;
  }
  void DrawRecordingFrame(int channel) override { Log("DrawRecordingFrame", channel); }
  void ShowNoDiskWindow() override { Log("ShowNoDiskWindow", -1); }
  void ShowMessage(int, int text) override { Log("ShowMessage", text); }
  void RefreshChannelPanel() override { Log("RefreshChannelPanel", -1); }
  bool CheckLogin() override { return true; }

  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
  }
  int Count(const std::string &what) {
    int n = 0;
    for (const Call &c : Calls()) n += c.what == what;
    return n;
  }
  plat::HeadlessVideoTarget *View(int slot) {
    std::lock_guard<std::mutex> hold(mutex_);
    return views_[static_cast<size_t>(slot)].get();
  }
  std::string diskCaption;

 private:
  void Log(const char *what, int channel) {
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.push_back({what, channel, std::this_thread::get_id()});
  }
  std::mutex mutex_;
  std::vector<Call> calls_;
  std::array<std::unique_ptr<plat::HeadlessVideoTarget>, kChannelCount> views_;
};

class RecordingStation {
 public:
  // startMs: the wall-clock moment the manual clock starts at.
  explicit RecordingStation(int64_t startMs, RecordLimits limits = {}, StationWindow &window = NoStationWindow(),
                            AlarmServices &alarms = NoAlarmServices())
      : api_(Library()), clock_(kTestTickStart, startMs) {
    drive_ = folder_.Path() + "/d/";
    std::filesystem::create_directories(drive_);
    std::ofstream(folder_.File(kRecordFoldersFileName)) << drive_ << "\n";
    SetDefaultConfig(config_, 1033);
    config_.global.bFirstStart = 0;
    config_.global.qwMinFree = 0;
    storage_ = std::make_unique<RecordStorage>(config_);
    storage_->RefreshDriveTable();
    for (int row = 0; row < config_.global.nDriveCount; ++row) {
      DriveRow &d = config_.global.DriveTable[row];
      d.bUse = TextOf(d.szRoot) == drive_ ? 1 : 0;
      if (d.bUse) config_.global.nRecordDrive = row;
    }
    EXPECT_TRUE(db_.OpenStationDb());
    recorder_ = std::make_unique<Recorder>(
        RecorderPeers{config_, *storage_, db_, api_, channels_, mainThread_, window, alarms}, limits);
    control_ = std::make_unique<CaptureControl>(
        CaptureControlPeers{config_, api_, channels_, *recorder_, rebuild_, window, alarms});
  }

  ~RecordingStation() {
    StopCapture();
    recorder_->UnregisterStreamCallbacks();
    recorder_.reset();
    mainThread_.Drain();
    rebuild_.Stop();
    devsim::Reset();
  }

  // Simulated devices, callbacks registered, channels opened and set up by capture control, every
  // opened channel capturing (the station's start-up order).
  int StartCapture(const std::vector<devsim::DeviceConfig> &devices) {
    const int result = InitCapture(devices);
    if (result != kCaptureReady) return result;
    for (int c = 0; c < channels_.count.load(); ++c)
      if (channels_.Opened(c)) api_.StartDsp(channels_.Handle(c));
    for (int c = 0; c < channels_.count.load(); ++c)
      if (channels_.Opened(c)) api_.StartVideoCapture(channels_.Handle(c));
    capturing_ = true;
    return result;
  }

  // Simulated devices, callbacks registered, channels opened and set up by capture control.
  int InitCapture(const std::vector<devsim::DeviceConfig> &devices) {
    devsim::Reset();
    for (const auto &device : devices) devsim::AddDevice(device);
    api_.ConfigSubChannelSplit(16, 2);
    recorder_->RegisterStreamCallbacks();
    initialised_ = true;
    return control_->InitCaptureChannels();
  }

  void StopCapture() {
    if (!initialised_) return;
    initialised_ = false;
    recorder_->CloseAllRecordFiles();
    for (int c = 0; c < kChannelCount && capturing_; ++c)
      if (channels_.Opened(c)) api_.StopVideoCapture(channels_.Handle(c));
    for (int c = 0; c < kChannelCount && capturing_; ++c)
      if (channels_.Opened(c)) api_.StopDsp(channels_.Handle(c));
    capturing_ = false;
    for (int c = 0; c < kChannelCount; ++c) {
      if (channels_.Opened(c)) api_.ChannelClose(channels_.Handle(c));
      channels_.handles[static_cast<size_t>(c)].store(-1);
    }
    api_.DeInitDSPs();
    channels_.count.store(0);
  }

  // Writes everything queued, then runs the main thread's tasks (record rows among them).
  void Settle() {
    recorder_->Flush();
    mainThread_.Drain();
  }

  bool Drive(const std::function<bool()> &done, int maxMs = 60000) { return DriveUntil(clock_.clock(), done, maxMs); }
  // Moves time on by ms in one step (the simulator skips the pictures it missed). Keep steps
  // short or whole multiples of kTickCycleMs while frames are recorded (see kTestTickStart).
  void Jump(uint32_t ms) { clock_->Advance(ms); }

  std::vector<std::string> RecordFiles() const { return FilesUnder(drive_ + "DVR_Record"); }
  // REC_TABLE as the sqlite3 shell lists it: one "name|channel|path" line per row.
  std::vector<std::string> RecordRows() const {
    const std::string out = avi::test::RunCommand("sqlite3 -batch '" + folder_.File(kStationDbFileName) +
                                                  "' 'SELECT REC_NAME, CH_NUM, REC_PATH FROM REC_TABLE ORDER BY REC_PATH'");
    std::vector<std::string> rows;
    size_t start = 0;
    while (start < out.size()) {
      const size_t end = out.find('\n', start);
      rows.push_back(out.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }

  const CaptureApi &Api() { return api_; }
  plat::ManualClock &Clock() { return clock_.clock(); }
  StationConfig &Config() { return config_; }
  ChannelConfig &Channel(int c) { return config_.channels[static_cast<size_t>(c)]; }
  CaptureChannels &Channels() { return channels_; }
  Recorder &Rec() { return *recorder_; }
  CaptureControl &Control() { return *control_; }
  TaskQueue &MainThread() { return mainThread_; }
  RecordStorage &Storage() { return *storage_; }
  const std::string &Drive() const { return drive_; }
  const TempProgramFolder &Folder() const { return folder_; }

 private:
  const CaptureApi &api_;
  plat::ScopedManualClock clock_;
  TempProgramFolder folder_;
  std::string drive_;
  StationConfig config_{};
  StationDb db_;
  std::unique_ptr<RecordStorage> storage_;
  CaptureChannels channels_;
  TaskQueue mainThread_;
  RecordTableRebuild rebuild_{db_};
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<CaptureControl> control_;
  bool initialised_ = false;
  bool capturing_ = false;
};

// How much of a record file a standard decoder must read without a word.
enum class DecodeCheck {
  // The file itself and the MPEG-4 payloads of its samples. Only where the test controls the
  // frame headers' times: each sample keeps its 28-byte header, which the station's readers strip,
  // and a header whose bytes happen to form an MPEG-4 start code misleads a decoder that reads
  // the sample whole.
  kFileAndPayloads,
  // The payloads only (frames written at real time, whose header bytes nobody chose).
  kPayloads,
};

// What a record file must be: XVID video whose first packet is a key frame and whose packets are
// whole frames as the capture library delivered them (each starts with its StreamFrameHeader,
// whose length is the packet's size), 8 kHz mono 8-bit audio, and a clean decode.
inline void ExpectPlayableRecordFile(const std::string &path, bool withAudioPackets,
                                     DecodeCheck decode = DecodeCheck::kFileAndPayloads) {
  SCOPED_TRACE(path);
  avi::test::Probe probe = avi::test::ProbeAvi(path);
  EXPECT_TRUE(avi::test::HasRecordStreams(probe)) << probe.raw;
  const auto video = avi::test::PacketsOf(probe, 0);
  ASSERT_FALSE(video.empty());
  EXPECT_EQ('K', video.front().at("flags").front());
  const auto audio = avi::test::PacketsOf(probe, 1);
  EXPECT_EQ(withAudioPackets, !audio.empty());

  avi::Reader reader;
  ASSERT_EQ(avi::OpenResult::kOk, reader.Open(path));
  ASSERT_EQ(video.size(), reader.Stream(0).samples.size());
  std::vector<uint8_t> sample;
  const std::string payloads = path + ".m4v";
  {
    std::ofstream elementary(payloads, std::ios::binary | std::ios::trunc);
    for (size_t i = 0; i < video.size(); ++i) {
      ASSERT_TRUE(reader.ReadSample(0, i, sample));
      StreamFrameHeader header{};
      ASSERT_EQ(1, ReadStreamFrameHeaderBytes(sample.data(), sample.size(), &header));
      EXPECT_EQ(STREAM_FRAME_MAGIC, header.magic);
      EXPECT_EQ(sample.size(), header.length);
      EXPECT_EQ(std::to_string(header.length), video[i].at("size"));
      elementary.write(reinterpret_cast<const char *>(sample.data()) + STREAM_FRAME_HEADER_SIZE,
                       static_cast<std::streamsize>(sample.size() - STREAM_FRAME_HEADER_SIZE));
    }
  }
  EXPECT_EQ("", avi::test::RunCommand("ffmpeg -nostdin -v error -f m4v -i '" + payloads + "' -vsync cfr -f null -", true));
  std::remove(payloads.c_str());
  if (decode == DecodeCheck::kFileAndPayloads) {
    EXPECT_EQ("", avi::test::DecodeErrors(path));
  }
}

}  // namespace station::test
