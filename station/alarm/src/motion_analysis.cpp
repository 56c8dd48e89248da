#include "station/alarm/motion_analysis.h"

#include <algorithm>

#include "station/core/config_file.h"
#include "zomtrel/zomtrel.h"

namespace station {

namespace {

ZomtrelRect ToZomtrel(const VexoRect &r) { return ZomtrelRect{r.left, r.top, r.right, r.bottom}; }

}  // namespace

MotionAnalysis::MotionAnalysis(MotionAnalysisPeers peers)
    : config_(peers.config),
      capture_(peers.capture),
      channels_(peers.channels),
      mainThread_(peers.mainThread),
      alive_(std::make_shared<MotionAnalysis *>(this)) {
  for (int c = 0; c < kChannelCount; ++c) {
    auto worker = std::make_unique<MotionWorker>();
    worker->channel.store(c);
    worker->events = peers.events;
    workers_[static_cast<size_t>(c)] = std::move(worker);
    ChannelSettingsChanged(c);
  }
}

MotionAnalysis::~MotionAnalysis() {
  *alive_ = nullptr;
  for (auto &worker : workers_) station::StopMotionWorker(*worker);
}

void MotionAnalysis::ChannelSettingsChanged(int channel) {
  if (!ValidChannel(channel)) return;
  areaUnset_[static_cast<size_t>(channel)].store(Config(channel).anSearchArea[kAreaRight] == -1);
}

void MotionAnalysis::OnMotionRawFrame(int channel, const uint8_t *picture, int, int width, int height, void *user) {
  if (!user) return;
  static_cast<MotionAnalysis *>(user)->OnRawFrame(channel, picture, width, height);
}

void MotionAnalysis::OnRawFrame(int channel, const uint8_t *picture, int width, int height) {
  if (!ValidChannel(channel)) return;  // the library has more channels than the station
  MotionWorker &worker = Worker(channel);
  worker.channel.store(channel);
  if (worker.analysisOn.load()) FeedMotionFrame(worker, picture, width, height);
  if (areaUnset_[static_cast<size_t>(channel)].exchange(false)) {
    std::weak_ptr<MotionAnalysis *> alive = alive_;
    mainThread_.Post([alive, channel, width, height] {
      if (auto self = alive.lock(); self && *self) (*self)->SetSearchAreaToPicture(channel, width, height);
    });
  }
}

// The first picture of a channel whose search area was never set makes it the whole picture.
void MotionAnalysis::SetSearchAreaToPicture(int channel, int width, int height) {
  int32_t *area = Config(channel).anSearchArea;
  if (area[kAreaRight] != -1) return;  // set meanwhile
  area[kAreaRight] = width;
  area[kAreaBottom] = height;
  SetcvSearchArea(channel, area[kAreaLeft], width, area[kAreaTop], height);
  SaveStationConfig(config_);
}

void MotionAnalysis::SelectMotionChannel(const VexoRect &rect, int channel, VexoWindowHandle window) {
  if (!ValidChannel(channel)) return;
  const ZomtrelRect view = ToZomtrel(rect);
  for (int c = 0; c < kChannelCount; ++c) SetcvVideoHWND(c, nullptr, &view);
  SetcvVideoHWND(channel, window, &view);
  MotionWorker &worker = Worker(channel);
  if (!worker.analysisOn.load()) {
    StartMotionWorker(worker);
    worker.analysisOn.store(1);
  }
  const ChannelConfig &cfg = Config(channel);
  SetcvSearchArea(channel, cfg.anSearchArea[kAreaLeft], cfg.anSearchArea[kAreaRight], cfg.anSearchArea[kAreaTop],
                  cfg.anSearchArea[kAreaBottom]);
  SetcvMinTargetArea(channel, cfg.anMinTarget[kAreaLeft], cfg.anMinTarget[kAreaRight], cfg.anMinTarget[kAreaTop],
                     cfg.anMinTarget[kAreaBottom]);
}

void MotionAnalysis::UnbindMotionViews() {
  const ZomtrelRect none{};
  for (int c = 0; c < kChannelCount; ++c) SetcvVideoHWND(c, nullptr, &none);
}

void MotionAnalysis::SaveMotionAreas(int channel) {
  if (!ValidChannel(channel)) return;
  ChannelConfig &cfg = Config(channel);
  GetcvSearchArea(channel, &cfg.anSearchArea[kAreaLeft], &cfg.anSearchArea[kAreaRight], &cfg.anSearchArea[kAreaTop],
                  &cfg.anSearchArea[kAreaBottom]);
  GetcvMinTargetArea(channel, &cfg.anMinTarget[kAreaLeft], &cfg.anMinTarget[kAreaRight], &cfg.anMinTarget[kAreaTop],
                     &cfg.anMinTarget[kAreaBottom]);
  ChannelSettingsChanged(channel);
  SaveStationConfig(config_);
}

void MotionAnalysis::StopMotionWorker(int channel) {
  if (ValidChannel(channel)) station::StopMotionWorker(Worker(channel));
}

void MotionAnalysis::SetAnalysisOn(int channel, bool on) {
  if (ValidChannel(channel)) Worker(channel).analysisOn.store(on ? 1 : 0);
}

int MotionAnalysis::OnMotionRect(const VexoRect &viewRect, const int points[4]) {
  int x0 = std::max(points[0], 0), x1 = std::max(points[1], 0);
  int y0 = std::max(points[2], 0), y1 = std::max(points[3], 0);
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  const int channel = channels_.current.load();
  SetcvSearchRect(ToZomtrel(viewRect), channel, x0, x1, y0, y1);
  SaveMotionAreas(channel);
  return 1;
}

void MotionAnalysis::ToggleMotionTracking(VexoWindowHandle window, const VexoRect &clientRect) {
  const int channel = channels_.current.load();
  if (!ValidChannel(channel)) return;
  const int handle = channels_.Handle(channel);
  const ZomtrelRect view = ToZomtrel(clientRect);
  std::atomic<int> &shown = trackingShown_[static_cast<size_t>(channel)];
  if (shown.load()) return StopMotionTracking(channel, window, clientRect);
  if (capture_.StartVideoPreview) capture_.StartVideoPreview(handle, nullptr, &clientRect, 0, 0, 0);
  SetcvVideoHWND(channel, window, &view);
  shown.store(1);
}

void MotionAnalysis::StopMotionTracking(int channel, VexoWindowHandle window, const VexoRect &clientRect) {
  if (!ValidChannel(channel) || !trackingShown_[static_cast<size_t>(channel)].load()) return;
  const ZomtrelRect view = ToZomtrel(clientRect);
  SetcvVideoHWND(channel, nullptr, &view);
  if (capture_.StartVideoPreview) capture_.StartVideoPreview(channels_.Handle(channel), window, &clientRect, 0, 0, 0);
  trackingShown_[static_cast<size_t>(channel)].store(0);
}

bool MotionAnalysis::MotionTrackingShown(int channel) const {
  return ValidChannel(channel) && trackingShown_[static_cast<size_t>(channel)].load() != 0;
}

}  // namespace station
