// The alarm worker on the shipped capture library and the simulator: wake-ups become JPEG
// pictures on the record drive, the buzzer, the sound and a mail carrying the first picture; the
// video-status reports become caption changes and one video-loss alarm per loss. The buzzer, the
// sound player and the mail server are peers this station does not have here: they are recorded.
#include "station/alarm/alarm_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <thread>

#include "mail_test_support.h"
#include "recording_fixture.h"

namespace station::test {
namespace {

// Waits for another thread's work (never for time to pass on the station's clock).
bool WaitUntil(const std::function<bool()> &done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// A gate a peer can be held at until the test opens it.
class Gate {
 public:
  void Close() { std::lock_guard<std::mutex> h(m_); open_ = false; }
  void Open() { { std::lock_guard<std::mutex> h(m_); open_ = true; } cv_.notify_all(); }
  void Pass() {
    std::unique_lock<std::mutex> h(m_);
    ++waiting_;
    cv_.wait(h, [&] { return open_; });
    --waiting_;
  }
  int Waiting() { std::lock_guard<std::mutex> h(m_); return waiting_; }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = true;
  int waiting_ = 0;
};

struct Peers final : AlarmSignals {
  bool Beep(int hz, int ms) override {
    EXPECT_EQ(800, hz);
    EXPECT_EQ(500, ms);
    ++beeps;
    beepGate.Pass();
    return true;
  }
  bool PlaySoundFile(const std::string &path) override {
    std::lock_guard<std::mutex> h(m);
    sounds.push_back(path);
    return true;
  }
  bool Send(AlarmMailJob job, const MailServerSettings &, plat::Event *stop) {
    mailGate.Pass();
    std::lock_guard<std::mutex> h(m);
    mails.push_back(std::move(job));
    stops.push_back(stop != nullptr && stop->IsSignalled());
    return true;
  }
  std::atomic<int> beeps{0};
  std::mutex m;
  std::vector<std::string> sounds;
  std::vector<AlarmMailJob> mails;
  std::vector<bool> stops;  // whether each mail's stop was signalled when the gate let it on
  Gate beepGate, mailGate;
};

void SetText(char *field, size_t size, const std::string &text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

class AlarmWorkerOnTheSimulator : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kCaptureReady, station_.StartCapture({devsim::CaptureDevice(41, 4)}));
    std::vector<uint8_t> grab;
    const int handle = station_.Channels().Handle(3);
    ASSERT_TRUE(station_.Drive([&] { return GrabOriginalImage(station_.Api(), handle, grab, 64 * 1024) == 0; }, 5000));
    SetText(station_.Config().global.szMailTo, 64, "guard@example.org");
    SetText(station_.Config().global.szMailSubject, 64, "warning!");
    worker_ = std::make_unique<CAlarmWorker>(AlarmWorkerPeers{
        station_.Config(), station_.Api(), station_.Channels(), station_.Storage(), peers_,
        [this](AlarmMailJob job, const MailServerSettings &s, plat::Event *stop) { return peers_.Send(std::move(job), s, stop); },
        [] { return static_cast<std::time_t>(plat::CurrentClock().EpochMs() / 1000); }});
    ASSERT_TRUE(worker_->StartAlarmWorker());
  }
  void TearDown() override { worker_.reset(); }

  ChannelConfig &Channel(int c) { return station_.Config().channels[static_cast<size_t>(c)]; }
  std::vector<std::string> Pictures() { return FilesUnder(station_.Drive() + "DVR_Record/Motion"); }

  RecordingStation station_{LocalMs(2024, 3, 5, 10, 20, 30)};
  Peers peers_;
  std::unique_ptr<CAlarmWorker> worker_;
};

// Settings and wake-ups of channel 3 against the alarm they give.
TEST_F(AlarmWorkerOnTheSimulator, WakeupsBecomeAlarms) {
  struct Case {
    const char *name;
    bool mail, buzzer, sound, drive;
    const char *recipient;
    const char *soundFile;
    int wakeups;
    size_t pictures, mails, sounds;
    int beeps;
  } cases[] = {
      {"all on", true, true, true, true, "guard@example.org", "/snd/alarm.wav", 1, 2, 1, 1, 1},
      {"two alarms one after the other", true, false, false, true, "guard@example.org", "", 2, 4, 2, 0, 0},
      {"empty recipient: no mail", true, true, true, true, "", "/snd/alarm.wav", 1, 2, 0, 1, 1},
      {"mail off", false, true, false, true, "guard@example.org", "", 1, 2, 0, 0, 1},
      {"empty sound file plays nothing", true, false, true, true, "guard@example.org", "", 1, 2, 1, 0, 0},
      {"no record drive: no pictures, no mail", true, true, true, false, "guard@example.org", "/snd/a.wav", 1, 0, 0, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(station_.Drive() + "DVR_Record/Motion");
    worker_->StopAlarmWorker();
    worker_ = std::make_unique<CAlarmWorker>(AlarmWorkerPeers{
        station_.Config(), station_.Api(), station_.Channels(), station_.Storage(), peers_,
        [this](AlarmMailJob job, const MailServerSettings &s, plat::Event *stop) { return peers_.Send(std::move(job), s, stop); },
        [] { return static_cast<std::time_t>(plat::CurrentClock().EpochMs() / 1000); }});
    ASSERT_TRUE(worker_->StartAlarmWorker());
    peers_.beeps = 0;
    peers_.sounds.clear();
    peers_.mails.clear();
    Channel(3).bMailOnAlarm = c.mail;
    Channel(3).bBuzzer = c.buzzer;
    Channel(3).bAlarmSound = c.sound;
    SetText(Channel(3).szAlarmSound, 128, c.soundFile);
    SetText(station_.Config().global.szMailTo, 64, c.recipient);
    for (int row = 0; row < station_.Config().global.nDriveCount; ++row)
      station_.Config().global.DriveTable[row].bUse = c.drive ? 1 : 0;
    for (int w = 0; w < c.wakeups; ++w) {
      ASSERT_TRUE(worker_->HasAlarmEvent(3));
      worker_->SetAlarmEvent(3);
      ASSERT_TRUE(WaitUntil([&] { return worker_->Passes(3) == w + 1; }));
      station_.Clock().Advance(1000);  // the second alarm's pictures get their own second
    }
    worker_->JoinMailThreads();
    EXPECT_EQ(kAlarmIdle, worker_->AlarmStateOf(3));
    EXPECT_EQ(c.pictures, Pictures().size());
    EXPECT_EQ(c.beeps, peers_.beeps.load());
    EXPECT_EQ(c.sounds, peers_.sounds.size());
    ASSERT_EQ(c.mails, peers_.mails.size());
    for (const AlarmMailJob &job : peers_.mails) {
      EXPECT_EQ(3, job.channel);
      EXPECT_EQ("guard@example.org", job.recipient);
      EXPECT_EQ("warning!", job.subject);
      EXPECT_EQ("通道:4 发生移动侦测报警！", job.body);
      EXPECT_TRUE(std::filesystem::exists(job.attachmentPath)) << job.attachmentPath;
      EXPECT_EQ(FileNameFromPath(job.attachmentPath, true), job.attachmentName);
      EXPECT_EQ("-0.jpg", job.attachmentName.substr(job.attachmentName.size() - 6));
    }
    // Two alarms of a channel: each mail carries its own alarm's first picture.
    if (peers_.mails.size() == 2) {
      EXPECT_NE(peers_.mails[0].attachmentPath, peers_.mails[1].attachmentPath);
    }
    for (const std::string &picture : Pictures()) EXPECT_NE(picture.find("/CH04/20240305/04CH20240305"), std::string::npos) << picture;
  }
}

// The whole road on real peers: the simulator's picture, the JPEG file on the record drive, the
// shipped mail sender and a real SMTP server, whose message carries the alarm's first picture.
TEST_F(AlarmWorkerOnTheSimulator, AMotionAlarmArrivesByMailWithItsFirstPicture) {
  SmtpSink server("bob", "s3cret-pw");
  ASSERT_TRUE(server.Ready()) << "aiosmtpd did not start";
  SetText(station_.Config().global.szSmtpServer, 64, "127.0.0.1");
  SetText(station_.Config().global.szMailFrom, 64, "bob@station.example");
  SetText(station_.Config().global.szMailPassword, 64, "s3cret-pw");
  SetText(station_.Config().global.szMailSubject, 64, "移动报警 warning!");
  Channel(3).bMailOnAlarm = 1;
  worker_->StopAlarmWorker();
  // The station submits on port 25; the test's server listens elsewhere.
  worker_ = std::make_unique<CAlarmWorker>(AlarmWorkerPeers{
      station_.Config(), station_.Api(), station_.Channels(), station_.Storage(), peers_,
      [&](AlarmMailJob job, const MailServerSettings &s, plat::Event *stop) {
        job.port = server.Port();
        return SendAlarmMail(std::move(job), s, stop);
      },
      [] { return static_cast<std::time_t>(plat::CurrentClock().EpochMs() / 1000); }});
  ASSERT_TRUE(worker_->StartAlarmWorker());
  worker_->SetAlarmEvent(3);
  ASSERT_TRUE(WaitUntil([&] { return worker_->Passes(3) == 1; }));
  worker_->JoinMailThreads();
  const std::string first = worker_->AttachmentPath(3);
  ASSERT_NE("", first);
  const std::vector<std::string> messages = server.Messages();
  ASSERT_EQ(1u, messages.size());
  const ParsedMail mail = ParseMail(messages[0]);
  ASSERT_TRUE(mail.ok) << mail.defects;
  EXPECT_EQ("guard@example.org", mail.to);
  EXPECT_EQ("移动报警 warning!", mail.subject);
  // The texts are UTF-8 from the worker to the mail program: nothing arrives garbled.
  EXPECT_NE(std::string::npos, mail.text.find("通道:4 发生移动侦测报警！")) << mail.text;
  EXPECT_EQ(std::string::npos, mail.text.find("\xEF\xBF\xBD")) << "a replacement character: " << mail.text;
  ASSERT_EQ(1u, mail.attachments.size());
  EXPECT_EQ(FileNameFromPath(first, true), mail.attachments[0].name);
  EXPECT_EQ(ReadFileBytes(first), mail.attachments[0].bytes);
  EXPECT_EQ(0, RunProgram({"djpeg", "-outfile", "/dev/null", first}).status);
  std::string second = first;
  second.replace(second.size() - 6, 6, "-1.jpg");
  EXPECT_EQ(0, RunProgram({"djpeg", "-outfile", "/dev/null", second}).status);
}

TEST_F(AlarmWorkerOnTheSimulator, WakeupsDuringAPassCollapseIntoOne) {
  Channel(3).bBuzzer = 1;
  Channel(3).bMailOnAlarm = 0;
  peers_.beepGate.Close();
  worker_->SetAlarmEvent(3);
  ASSERT_TRUE(WaitUntil([&] { return peers_.beepGate.Waiting() == 1; }));
  EXPECT_EQ(kAlarmPicturesTaken, worker_->AlarmStateOf(3));
  worker_->SetAlarmEvent(3);
  worker_->SetAlarmEvent(3);
  peers_.beepGate.Open();
  ASSERT_TRUE(WaitUntil([&] { return worker_->Passes(3) == 2; }));
  // A pending wake-up is taken before the stop event, so a third pass would have happened by now.
  worker_->StopAlarmWorker();
  EXPECT_EQ(2, worker_->Passes(3));
  EXPECT_FALSE(worker_->HasAlarmEvent(3));
}

// The stop does not wait for the mails under way; it tells them to end (their stop is signalled),
// and they are joined once they have. A start right after the stop, while those mails are still
// held, leaves them stopped: only the mails of the new start go out unhindered.
TEST_F(AlarmWorkerOnTheSimulator, StopWhileAMailIsSentTellsTheMailToEndAndLetsItFinish) {
  Channel(3).bMailOnAlarm = 1;
  peers_.mailGate.Close();
  worker_->SetAlarmEvent(3);
  ASSERT_TRUE(WaitUntil([&] { return peers_.mailGate.Waiting() == 1; }));
  // The job was copied for the thread: a second alarm refills the record while the first is sent.
  worker_->SetAlarmEvent(3);
  ASSERT_TRUE(WaitUntil([&] { return peers_.mailGate.Waiting() == 2; }));
  worker_->StopAlarmWorker();
  EXPECT_FALSE(worker_->Running());
  ASSERT_TRUE(worker_->StartAlarmWorker());
  peers_.mailGate.Open();
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> h(peers_.m);
    return peers_.mails.size() == 2;
  }));
  EXPECT_EQ((std::vector<bool>{true, true}), peers_.stops);
  ASSERT_TRUE(WaitUntil([&] { return worker_->AlarmStateOf(3) == kAlarmIdle; }));
  // The new start's alarm: its mail goes out unhindered.
  worker_->SetAlarmEvent(3);
  ASSERT_TRUE(WaitUntil([&] { return worker_->Passes(3) == 3; }));
  worker_->JoinMailThreads();
  ASSERT_EQ(3u, peers_.mails.size());
  EXPECT_FALSE(peers_.stops[2]);
}

TEST(FileNameFromPathTest, Table) {
  struct Case {
    const char *path;
    bool keep;
    const char *name;
  } cases[] = {{"D:\\DVR_Record\\Motion\\03CH-0.jpg", true, "03CH-0.jpg"}, {"D:\\a/b\\c.d.jpg", false, "c.d"},
               {"/d/DVR_Record/x-1.jpg", true, "x-1.jpg"},            {"plain.jpg", false, "plain"},
               {"dir/", true, ""},                                       {"noext", false, "noext"}};
  for (const Case &c : cases) EXPECT_EQ(c.name, FileNameFromPath(c.path, c.keep)) << c.path;
}

// A worker on a fresh configuration whose peers record what it does.
struct WorkerBench {
  StationConfig config{};
  CaptureApi api;
  CaptureChannels channels;
  RecordStorage storage{config};
  Peers peers;
  CAlarmWorker worker{AlarmWorkerPeers{config, api, channels, storage, peers,
                                       [this](AlarmMailJob job, const MailServerSettings &s, plat::Event *stop) {
                                         return peers.Send(std::move(job), s, stop);
                                       }}};
};

// Video-status reports of the three skins to captions and video-loss alarms (the buzzer counts
// the alarms).
TEST(VideoStatusCaptionsTest, ReportsToCaptionsAndVideoLossAlarms) {
  struct Case {
    const char *name;
    CaptionSkin skin;
    bool lossAlarm, motionAlarm, recording;
    std::vector<bool> lost;  // reports in order
    std::vector<int> bitmaps;
    int alarms;
  } cases[] = {
      {"loss, signal, loss", CaptionSkin::Standard, true, false, false, {false, true, true, false, true}, {573, 572, 573, 572}, 2},
      {"recording", CaptionSkin::Oem, true, false, true, {false, false, true}, {779, 775}, 1},
      {"alarm off", CaptionSkin::Oem, false, true, false, {false, true}, {780, 775}, 0},
      {"V1 needs the motion alarm too", CaptionSkin::V1, true, false, false, {false, true}, {887, 883}, 0},
      {"V1 with both", CaptionSkin::V1, true, true, false, {false, true, true}, {887, 883}, 1},
      {"no signal from the start: caption already shows it", CaptionSkin::Standard, true, false, false, {true, true}, {}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WorkerBench bench;
    StationConfig &config = bench.config;
    Peers &peers = bench.peers;
    CAlarmWorker &worker = bench.worker;
    config.channels[5].bVideoLossAlarm = c.lossAlarm;
    config.channels[5].bMotionAlarm = c.motionAlarm;
    config.channels[5].bBuzzer = 1;
    config.channels[5].bMailOnAlarm = 1;
    SetText(config.global.szMailTo, 64, "guard@example.org");
    std::vector<int> bitmaps;
    TaskQueue mainThread;
    VideoStatusCaptions captions(worker, [&](int) { return c.recording; },
                                 [&](int channel, int id) {
                                   EXPECT_EQ(5, channel);
                                   bitmaps.push_back(id);
                                 });
    for (bool lost : c.lost) captions.PostVideoStatus(mainThread, c.skin, 5, lost);
    EXPECT_TRUE(bitmaps.empty());  // nothing happens off the main thread
    mainThread.Drain();
    worker.JoinMailThreads();
    EXPECT_EQ(c.bitmaps, bitmaps);
    EXPECT_EQ(c.alarms, peers.beeps.load());
    ASSERT_EQ(static_cast<size_t>(c.alarms), peers.mails.size());
    for (const AlarmMailJob &job : peers.mails) {
      EXPECT_EQ("CH:6 Video Loss！", job.body);
      EXPECT_EQ("", job.attachmentName);
    }
  }
}

// The window reports every status straight to the worker: only a loss after a signal raises the
// alarm, once per loss.
TEST(AlarmWorkerVideoStatusTest, OnlyALossAfterASignalRaisesOnce) {
  struct Case {
    const char *name;
    std::vector<bool> lost;  // reports in order
    int alarms;
  } cases[] = {
      {"no signal from the start", {true, true, true}, 0},
      {"signal, then lost twice", {false, true, true}, 1},
      {"two losses", {true, false, false, true, false, true}, 2},
      {"signal only", {false, false}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WorkerBench bench;
    StationConfig &config = bench.config;
    Peers &peers = bench.peers;
    CAlarmWorker &worker = bench.worker;
    config.channels[2].bVideoLossAlarm = 1;
    config.channels[2].bBuzzer = 1;
    for (bool lost : c.lost) worker.ReportVideoStatus(2, lost, false);
    EXPECT_EQ(c.alarms, peers.beeps.load());
  }
}

}  // namespace
}  // namespace station::test
