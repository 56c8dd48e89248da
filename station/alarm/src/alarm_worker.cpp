#include "station/alarm/alarm_worker.h"

#include "log_missing.h"
#include "station/alarm/snapshot.h"
#include "station/core/config_file.h"
#include "station/core/fixed_text.h"
#include "station/core/station_helpers.h"

namespace station {

namespace {

constexpr int kBuzzerHz = 800;
constexpr int kBuzzerMs = 500;

class MissingAlarmSignals final : public AlarmSignals {
 public:
  bool Beep(int, int) override {
    LogMissingOnce("the buzzer", "Beep");
    return false;
  }
  bool PlaySoundFile(const std::string &) override {
    LogMissingOnce("the alarm sound player", "PlaySoundFile");
    return false;
  }
};

bool ValidChannel(int channel) { return channel >= 0 && channel < kChannelCount; }

}  // namespace

AlarmSignals &NoAlarmSignals() {
  static MissingAlarmSignals signals;
  return signals;
}

std::string FileNameFromPath(const std::string &path, bool keepExtension) {
  size_t cut = path.rfind('\\');
  if (cut == std::string::npos) cut = path.rfind('/');
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  if (!keepExtension) {
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
  }
  return name;
}

CAlarmWorker::CAlarmWorker(AlarmWorkerPeers peers)
    : config_(peers.config),
      capture_(peers.capture),
      channels_(peers.channels),
      storage_(peers.storage),
      signals_(peers.alarmSignals),
      sendMail_(std::move(peers.sendMail)),
      now_(std::move(peers.now)) {}

CAlarmWorker::~CAlarmWorker() {
  StopAlarmWorker();
  JoinMailThreads();
}

bool CAlarmWorker::StartAlarmWorker() {
  if (alarmThread_.Joinable()) return false;
  exitEvent_.Reset();
  {
    // A new stop event for this start's mails: a mail of an earlier start, still under way, keeps
    // the signalled one of its own start.
    std::lock_guard<std::mutex> hold(mailThreadsMutex_);
    mailStop_ = std::make_shared<plat::Event>(true);
  }
  eventsMade_ = false;
  const int opened = channels_.count.load();
  for (int c = 0; c < kChannelCount; ++c)
    for (auto &buffer : pictures_[static_cast<size_t>(c)]) {
      buffer.clear();
      if (c < opened) buffer.reserve(kGrabBufferBytes);  // grows to a larger picture when one comes
    }
  for (auto &event : events_) event = std::make_unique<plat::Event>(false, false);
  eventsMade_ = true;
  // Running from the start on: the thread may get its first turn well after the caller asks.
  running_ = true;
  if (!alarmThread_.Start("alarm worker", [this] { AlarmWorkerLoop(); })) {
    running_ = false;
    eventsMade_ = false;
    return false;
  }
  return true;
}

void CAlarmWorker::StopAlarmWorker() {
  // A mail that a slow server holds would otherwise hold the station's exit with it.
  {
    std::lock_guard<std::mutex> hold(mailThreadsMutex_);
    mailStop_->Set();
  }
  if (!alarmThread_.Joinable()) return;
  events_[kStopEvent]->Set();
  exitEvent_.Wait();
  alarmThread_.Join();
  eventsMade_ = false;
  for (auto &event : events_) event.reset();
  for (auto &channel : pictures_)
    for (auto &buffer : channel) std::vector<uint8_t>().swap(buffer);
}

bool CAlarmWorker::HasAlarmEvent(int channel) { return ValidChannel(channel) && eventsMade_.load(); }

void CAlarmWorker::SetMotionAlarmMark(int channel) {
  if (ValidChannel(channel)) motionAlarmMark_[static_cast<size_t>(channel)].store(1);
}

void CAlarmWorker::ClearMotionAlarmMark(int channel) {
  if (ValidChannel(channel)) motionAlarmMark_[static_cast<size_t>(channel)].store(0);
}

int CAlarmWorker::MotionAlarmMark(int channel) const {
  return ValidChannel(channel) ? motionAlarmMark_[static_cast<size_t>(channel)].load() : 0;
}

void CAlarmWorker::SetAlarmEvent(int channel) {
  if (HasAlarmEvent(channel)) events_[static_cast<size_t>(channel)]->Set();
}

int CAlarmWorker::AlarmStateOf(int channel) {
  plat::CsLock hold(stateLock_);
  return state_[static_cast<size_t>(channel)];
}

std::string CAlarmWorker::AttachmentPath(int channel) {
  plat::CsLock hold(mailLock_);
  return attachment_[static_cast<size_t>(channel)];
}

void CAlarmWorker::AlarmWorkerLoop() {
  plat::Event *events[kChannelCount + 1];
  for (size_t i = 0; i < events_.size(); ++i) events[i] = events_[i].get();
  while (running_) {
    const int index = plat::WaitForAny(events, kChannelCount + 1);
    if (index == kStopEvent || index < 0) {
      running_ = false;
      exitEvent_.Set();
      return;
    }
    if (index > kStopEvent) continue;
    const int c = index;
    const size_t ci = static_cast<size_t>(c);
    {
      plat::CsLock hold(stateLock_);
      if (state_[ci] == kAlarmRaising) continue;
      state_[ci] = kAlarmTakingPictures;
    }
    const time_t now = now_();
    TakePicture(c, 0, now);
    TakePicture(c, 1, now);
    {
      plat::CsLock hold(stateLock_);
      state_[ci] = kAlarmPicturesTaken;
    }
    const ChannelConfig &channel = config_.channels[ci];
    if (channel.bBuzzer) signals_.Beep(kBuzzerHz, kBuzzerMs);
    if (channel.bAlarmSound) PlayAlarmSound(c);
    bool raise = false;
    {
      plat::CsLock hold(stateLock_);
      if (state_[ci] <= kAlarmPicturesTaken) {
        state_[ci] = kAlarmRaising;
        raise = true;
      }
    }
    // Taken without AlarmStateLock: raising takes AlarmMailLock.
    if (raise) RaiseMotionAlarm(c);
    {
      plat::CsLock hold(stateLock_);
      state_[ci] = kAlarmIdle;
    }
    ++passes_[ci];
  }
}

void CAlarmWorker::TakePicture(int c, int number, time_t now) {
  const int handle = channels_.Handle(c);
  if (handle == -1) return;
  auto &buffer = pictures_[static_cast<size_t>(c)][static_cast<size_t>(number)];
  RawPicture raw;
  try {
    if (GrabOriginalImage(capture_, handle, buffer) != 0 || !ParseOriginalImage(buffer.data(), buffer.size(), raw))
      return;
  } catch (const std::bad_alloc &) {
    return;
  }
  std::string path;
  if (!storage_.MakeMotionImagePath(path, c, number, now, StorageWait::Wait)) return;
  SaveAlarmJpeg(raw, path);
  if (number == 0) {
    plat::CsLock hold(mailLock_);
    attachment_[static_cast<size_t>(c)] = path;
  }
}

// Under AlarmMailLock. False, with only the channel number written, when there is no recipient:
// no alarm mail then.
bool CAlarmWorker::FillMailJob(AlarmMailJob &job, int c, std::string body) {
  job.channel = c;
  std::string recipient, subject;
  {
    plat::CsLock config(StationConfigLock());
    recipient = std::string(TextOf(config_.global.szMailTo));
    subject = std::string(TextOf(config_.global.szMailSubject));
  }
  if (recipient.empty()) return false;
  job.recipient = std::move(recipient);
  job.subject = std::move(subject);
  job.body = std::move(body);
  return true;
}

void CAlarmWorker::RaiseMotionAlarm(int c) {
  if (!ValidChannel(c)) return;
  const size_t ci = static_cast<size_t>(c);
  if (!config_.channels[ci].bMailOnAlarm) {
    plat::CsLock hold(stateLock_);
    state_[ci] = kAlarmIdle;
    return;
  }
  plat::CsLock hold(mailLock_);
  AlarmMailJob &job = jobs_[ci];
  if (!FillMailJob(job, c,
                   "通道:" + std::to_string(c + 1) + " 发生移动侦测报警！"))
    return;
  if (attachment_[ci].empty()) return;
  job.attachmentPath = attachment_[ci];
  job.attachmentName = FileNameFromPath(job.attachmentPath, true);
  StartMailThread(job, true);
}

void CAlarmWorker::RaiseVideoLossAlarm(int c) {
  if (!ValidChannel(c)) return;
  const size_t ci = static_cast<size_t>(c);
  const ChannelConfig &channel = config_.channels[ci];
  if (channel.bBuzzer) signals_.Beep(kBuzzerHz, kBuzzerMs);
  if (channel.bAlarmSound) PlayAlarmSound(c);
  if (!channel.bMailOnAlarm) return;
  plat::CsLock hold(mailLock_);
  AlarmMailJob &job = jobs_[ci];
  if (!FillMailJob(job, c, "CH:" + std::to_string(c + 1) + " Video Loss！")) return;
  job.attachmentPath = attachment_[ci];
  job.attachmentName.clear();
  StartMailThread(job, false);
}

void CAlarmWorker::ReportVideoStatus(int c, bool videoLost, bool v1Skin) {
  if (!ValidChannel(c)) return;
  // The capture library reports "lost" until a channel's first picture shows a signal, so only a
  // loss after a signal counts; the first "lost" report of it disarms the channel until the next
  // signal, whether or not the option lets it raise anything.
  bool &armed = signalSeen_[static_cast<size_t>(c)];
  if (!videoLost) {
    armed = true;
    return;
  }
  if (!armed) return;
  armed = false;
  const ChannelConfig &channel = config_.channels[static_cast<size_t>(c)];
  if (!channel.bVideoLossAlarm || (v1Skin && !channel.bMotionAlarm)) return;
  RaiseVideoLossAlarm(c);
}

void CAlarmWorker::PlayAlarmSound(int c) {
  if (!ValidChannel(c)) return;
  const std::string file(TextOf(config_.channels[static_cast<size_t>(c)].szAlarmSound));
  if (!file.empty()) signals_.PlaySoundFile(file);
}

// The job is a copy: the thread never reads the channel's record, which the next alarm refills.
void CAlarmWorker::StartMailThread(AlarmMailJob job, bool motion) {
  ReapMailThreads();
  const MailServerSettings settings = MailServerSettingsOf(config_.global);
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard<std::mutex> hold(mailThreadsMutex_);
  mailThreads_.push_back(MailThread{std::thread([this, job = std::move(job), settings, done, motion,
                                                 stop = mailStop_]() mutable {
                                      plat::SetCurrentThreadName(motion ? "motion mail" : "video-loss mail");
                                      const int channel = job.channel;
                                      sendMail_(std::move(job), settings, stop.get());
                                      if (motion) {
                                        plat::CsLock state(stateLock_);
                                        state_[static_cast<size_t>(channel)] = kAlarmIdle;
                                      }
                                      *done = true;
                                    }),
                                    done});
}

void CAlarmWorker::ReapMailThreads() {
  std::lock_guard<std::mutex> hold(mailThreadsMutex_);
  for (auto it = mailThreads_.begin(); it != mailThreads_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = mailThreads_.erase(it);
    } else {
      ++it;
    }
  }
}

void CAlarmWorker::JoinMailThreads() {
  std::list<MailThread> threads;
  {
    std::lock_guard<std::mutex> hold(mailThreadsMutex_);
    threads.swap(mailThreads_);
  }
  for (auto &t : threads) t.thread.join();
}

void VideoStatusCaptions::OnVideoStatus(CaptionSkin skin, int c, bool videoLost) {
  if (!ValidChannel(c)) return;
  struct Ids {
    int lost, recording, signal;
  };
  const Ids ids = skin == CaptionSkin::Oem ? Ids{775, 779, 780} : skin == CaptionSkin::V1 ? Ids{883, 884, 887} : Ids{572, 574, 573};
  const size_t ci = static_cast<size_t>(c);
  if (!videoLost) {
    worker_.ReportVideoStatus(c, false, skin == CaptionSkin::V1);
    const bool recording = recording_ && recording_(c);
    if (recording && caption_[ci] != 2) {
      caption_[ci] = 2;
      setCaption_(c, ids.recording);
    } else if (!recording && caption_[ci] != 1) {
      caption_[ci] = 1;
      setCaption_(c, ids.signal);
    }
    return;
  }
  if (caption_[ci] == 0) return;
  caption_[ci] = 0;
  setCaption_(c, ids.lost);
  worker_.ReportVideoStatus(c, true, skin == CaptionSkin::V1);
}

void VideoStatusCaptions::PostVideoStatus(MainThreadTasks &mainThread, CaptionSkin skin, int channel, bool videoLost) {
  mainThread.Post([this, skin, channel, videoLost] { OnVideoStatus(skin, channel, videoLost); });
}

}  // namespace station
