/*
 * Runs the media player and slide show controls: saving and loading their settings, reacting to
 * buttons and player commands, and advancing time through Poll, which callers invoke repeatedly
 * and which compares tick counts. The media player drives a MediaBackend from an installable
 * maker, falling back to one that opens nothing. A backend failure sets mediaFailed, which blocks
 * the player's commands until a file opens. The slide show lists the pictures in a project folder
 * and shows each with a stepped transition, then waits its interval before the next.
 */
#include "autorun/media_controls.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "autorun/globals.h"
#include "autorun/messages.h"
#include "platform/clock.h"
#include "platform/clock.h"
#include "platform/debug_output.h"

namespace autorun {
namespace {

// Stands in while no playback engine is installed: every file fails to open, and says why.
class NoMediaBackend final : public MediaBackend {
 public:
  bool Open(const std::string &path) override {
    plat::DebugOutput("autorun: no media playback engine; cannot open " + path);
    return false;
  }
  void Close() override {}
  bool Play() override { return false; }
  bool Pause() override { return false; }
  bool Stop() override { return false; }
  bool Seek(int64_t) override { return false; }
  int64_t LengthMs() override { return 0; }
  int64_t PositionMs() override { return 0; }
  bool HasVideo() override { return false; }
  Mode GetMode() override { return Mode::Closed; }
};

// As a function-local static, the maker is constructed on first use, whatever order static objects
// are initialised in.
MediaBackendMaker &BackendMaker() {
  static MediaBackendMaker maker;
  return maker;
}

std::string Lower(std::string s) {
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsSlidePicture(const std::filesystem::path &path) {
  static const char *const kExtensions[] = {".png", ".jpg", ".jpeg", ".bmp", ".emf", ".wmf", ".gif"};
  // Extensions compare case-insensitively, so PHOTO.JPG counts as a picture.
  std::string ext = Lower(path.extension().string());
  return std::find_if(std::begin(kExtensions), std::end(kExtensions), [&](const char *e) { return ext == e; }) !=
         std::end(kExtensions);
}

}  // namespace

void SetMediaBackendMaker(MediaBackendMaker maker) { BackendMaker() = std::move(maker); }

std::unique_ptr<MediaBackend> MakeMediaBackend() {
  if (BackendMaker()) {
    // A maker that returns nullptr also falls back to the backend that opens nothing.
    if (auto backend = BackendMaker()()) return backend;
  }
  return std::make_unique<NoMediaBackend>();
}

// ---- MediaPlayer ----

MediaPlayerControl::MediaPlayerControl() : NotifyingControl(kMediaPlayer), timerStart_(plat::TickCount()) {
  width = 289;
  height = 193;
}

MediaPlayerControl::~MediaPlayerControl() = default;

MediaBackend *MediaPlayerControl::backend() {
  // The backend is made on first use and kept from then on.
  if (!backend_) backend_ = MakeMediaBackend();
  return backend_.get();
}

bool MediaPlayerControl::WriteBlock(Stream &stream) {
  // Block order: play, controlBar, border, loop, then the media file. ReadBlock mirrors it.
  stream.WriteBool(play);
  stream.WriteBool(controlBar);
  stream.WriteBool(border);
  stream.WriteBool(loop);
  return WriteStreamStr(&stream, mediaFile);
}

bool MediaPlayerControl::ReadBlock(Stream &stream, int32_t) {
  play = stream.ReadBool();
  controlBar = stream.ReadBool();
  border = stream.ReadBool();
  loop = stream.ReadBool();
  if (!ReadStreamStr(&stream, mediaFile)) return false;
  Changed();
  return true;
}

void MediaPlayerControl::OnlyPlayEnabled() {
  buttonEnabled[kPlayButton] = true;
  buttonEnabled[kPauseButton] = buttonEnabled[kStopButton] = false;
}

void MediaPlayerControl::FollowPosition() { position = backend()->PositionMs(); }

void MediaPlayerControl::SetFilename(const std::string &path) {
  fileName = path;
  // fileName is stored even for an empty path, which then leaves the backend and mediaFailed
  // untouched.
  if (path.empty()) return;
  backend()->Close();
  if (!backend()->Open(path)) {
    mediaFailed = true;
    Changed();
    return;
  }
  positionEnabled = true;
  positionMax = backend()->LengthMs();
  // The page step is a tenth of the length and at least 1: 95000 ms gives 9500, and 5 ms gives 1.
  positionPage = std::max<int64_t>(1, positionMax / 10);
  position = 0;
  // Only a successful open clears mediaFailed, so this is how the player recovers after a failure.
  mediaFailed = false;
  Changed();
}

void MediaPlayerControl::StartPlay() {
  if (mediaFailed || fileName.empty()) return;
  // A failed Play marks the player failed without calling Changed.
  if (!backend()->Play()) {
    mediaFailed = true;
    return;
  }
  lastButton = kPlayButton;
  buttonEnabled[kPauseButton] = buttonEnabled[kStopButton] = true;
  FollowPosition();
  Changed();
}

bool MediaPlayerControl::OpenProjectMedia(const std::string &relative) {
  // A name that would leave the project folder names no file: the player stays silent.
  const std::string path = ProjectPath(relative);
  if (path.empty()) {
    plat::DebugOutput("autorun: media file \"" + relative + "\" is outside the project folder");
    mediaFailed = true;
    return false;
  }
  SetFilename(path);
  return !mediaFailed;
}

void MediaPlayerControl::StartOnPage() {
  if (!mediaFile.empty()) OpenProjectMedia(mediaFile);
  timerStart_ = plat::TickCount();
  // The file is opened before play starts, and the one-second poll timer restarts here.
  if (play) StartPlay();
}

void MediaPlayerControl::ButtonClick(int button) {
  if (mediaFailed) return;
  bool ok = true;
  switch (button) {
    case kPlayButton: ok = backend()->Play(); break;
    case kPauseButton:
      // Pause toggles: a paused player resumes, and a player in any other mode pauses.
      ok = backend()->GetMode() == MediaBackend::Mode::Paused ? backend()->Play() : backend()->Pause();
      break;
    // Stop also rewinds, and both calls must succeed.
    case kStopButton: ok = backend()->Stop() && backend()->Seek(0); break;
    default: return;
  }
  if (!ok) {
    mediaFailed = true;
    return;
  }
  lastButton = button;
  if (button == kStopButton) {
    OnlyPlayEnabled();
  } else {
    buttonEnabled[kPauseButton] = buttonEnabled[kStopButton] = true;
  }
  FollowPosition();
  Changed();
}

void MediaPlayerControl::TimerTick() {
  if (mediaFailed) return;
  FollowPosition();
  bool stopped = backend()->GetMode() == MediaBackend::Mode::Stopped;
  if (stopped) OnlyPlayEnabled();
  Changed();
  // Looping restarts only when playback ended by itself. A stop from the button or a user seek
  // sets lastButton to stop, which prevents it.
  if (loop && stopped && lastButton != kStopButton) {
    backend()->Seek(0);
    StartPlay();
  }
}

void MediaPlayerControl::UserSeek(int64_t positionMs) {
  if (mediaFailed) return;
  backend()->Seek(positionMs);
  // Seeking leaves the player stopped at the new position, with only Play enabled.
  backend()->Stop();
  lastButton = kStopButton;
  OnlyPlayEnabled();
  FollowPosition();
  Changed();
}

void MediaPlayerControl::ActionPlay() { ButtonClick(kPlayButton); }
void MediaPlayerControl::ActionPause() { ButtonClick(kPauseButton); }

void MediaPlayerControl::ActionStop() {
  ButtonClick(kStopButton);
  // Turned off after the click, so a later natural end does not restart playback.
  loop = false;
}

// Media here have no tracks: Prev and Next go to the start and the end.
void MediaPlayerControl::ActionPrev() {
  if (!mediaFailed) backend()->Seek(0);
  FollowPosition();
  Changed();
}

void MediaPlayerControl::ActionNext() {
  if (!mediaFailed) backend()->Seek(backend()->LengthMs());
  FollowPosition();
  Changed();
}

// One frame at 25 frames a second, for media with video only.
void MediaPlayerControl::ActionStepFrame(int direction) {
  if (mediaFailed || !backend()->HasVideo()) return;
  // A direction of -1 or 1 moves 40 ms, clamped to between 0 and the length. Playing media is
  // paused first, so the new frame stays shown.
  int64_t target = std::clamp<int64_t>(backend()->PositionMs() + direction * 40, 0, backend()->LengthMs());
  if (backend()->GetMode() == MediaBackend::Mode::Playing) backend()->Pause();
  backend()->Seek(target);
  FollowPosition();
  Changed();
}

void MediaPlayerControl::Poll() {
  uint32_t now = plat::TickCount();
  // TimerTick runs at most once per 1000 ticks, however often Poll is called.
  if (plat::TickElapsed(now, timerStart_) < 1000) return;
  timerStart_ = now;
  TimerTick();
}

// ---- SlideShow ----

bool WriteSlideSettings(Stream &stream, const SlideSettings &s) {
  // The stream calls throw StreamError on failure, which is caught here, reported and turned into
  // false. The field order must match ReadSlideSettings.
  try {
    stream.WriteU8(s.first);
    stream.WriteI32(s.style);
    stream.WriteI32(s.step);
    stream.WriteI32(s.stepDelay);
    stream.WriteI32(s.interval);
    stream.WriteI32(s.imageStyle);
    stream.WriteI32(s.backColor);
    if (!WriteStreamStr(&stream, s.text1) || !WriteStreamStr(&stream, s.text2)) return false;
    stream.WriteI32(s.last);
    return true;
  } catch (const StreamError &) {
    ShowLastError(kSlideSettingsWriteError);
    return false;
  }
}

bool ReadSlideSettings(Stream &stream, SlideSettings &s) {
  try {
    s.first = stream.ReadU8();
    s.style = stream.ReadI32();
    s.step = stream.ReadI32();
    s.stepDelay = stream.ReadI32();
    s.interval = stream.ReadI32();
    s.imageStyle = stream.ReadI32();
    s.backColor = stream.ReadI32();
    if (!ReadStreamStr(&stream, s.text1) || !ReadStreamStr(&stream, s.text2)) return false;
    s.last = stream.ReadI32();
    return true;
  } catch (const StreamError &) {
    ShowLastError(kSlideSettingsReadError);
    return false;
  }
}

namespace {

// The picture's size scaled into W x H with its aspect kept.
void FitSize(int32_t W, int32_t H, int32_t w, int32_t h, int32_t &outW, int32_t &outH) {
  // When the picture is too large both ways or fits both ways, it is scaled to the height, then to
  // the width if still too wide, so a small picture grows too. With W 200 and H 100, a 50 x 50
  // picture becomes 100 x 100. A 400 x 100 picture, too wide only, becomes 200 x 50.
  bool tooWide = w > W, tooHigh = h > H;
  if (tooWide == tooHigh) {
    outH = H;
    outW = static_cast<int32_t>(static_cast<double>(H) / h * w);
    if (outW > W) {
      outW = W;
      outH = static_cast<int32_t>(static_cast<double>(W) / w * h);
    }
  } else if (tooHigh) {
    outH = H;
    outW = static_cast<int32_t>(static_cast<double>(H) / h * w);
  } else {
    outW = W;
    outH = static_cast<int32_t>(static_cast<double>(W) / w * h);
  }
}

}  // namespace

PictureRect PlacePicture(int32_t imageStyle, int32_t W, int32_t H, int32_t w, int32_t h) {
  // Sizes below 1 become 1, so FitSize never divides by zero.
  w = std::max(w, 1);
  h = std::max(h, 1);
  auto centred = [&](int32_t cw, int32_t ch) { return PictureRect{(W - cw) / 2, (H - ch) / 2, cw, ch}; };
  int32_t fw = w, fh = h;
  // Style 0 is top-left at natural size, 1 centred, 2 stretched to the area, 3 shrunk to fit only
  // when too large, and 4 always fitted. Other values act as 0.
  switch (imageStyle) {
    case 0: return {0, 0, w, h};
    case 1: return centred(w, h);
    case 2: return {0, 0, W, H};
    case 3:
      if (w > W || h > H) FitSize(W, H, w, h, fw, fh);
      return centred(fw, fh);
    case 4:
      FitSize(W, H, w, h, fw, fh);
      return centred(fw, fh);
    default: return {0, 0, w, h};
  }
}

SlideShowControl::SlideShowControl() : NotifyingControl(kSlideShow), timerStart_(plat::TickCount()) {
  width = 289;
  height = 193;
}

bool SlideShowControl::WriteBlock(Stream &stream) {
  stream.WriteBool(play);
  stream.WriteBool(loop);
  stream.WriteBool(controlBar);
  stream.WriteBool(border);
  if (!WriteStreamStr(&stream, workFolder)) return false;
  return WriteSlideSettings(stream, settings);
}

bool SlideShowControl::ReadBlock(Stream &stream, int32_t) {
  play = stream.ReadBool();
  loop = stream.ReadBool();
  controlBar = stream.ReadBool();
  border = stream.ReadBool();
  if (!ReadStreamStr(&stream, workFolder) || !ReadSlideSettings(stream, settings)) return false;
  // The control's color follows the saved background color.
  color = settings.backColor;
  Changed();
  return true;
}

void SlideShowControl::LoadFolder() {
  if (workFolder.empty()) return;
  std::string path = ProjectPath(workFolder);
  if (path.empty()) {
    plat::DebugOutput("autorun: slide show folder \"" + workFolder + "\" is outside the project folder");
    return;
  }
  std::error_code ec;
  // A folder that is not a directory leaves the current list and path as they were.
  if (!std::filesystem::is_directory(path, ec)) return;
  folderPath = path;  // only with its list: the shown picture's path joins the two
  nextIndex = 0;
  files.clear();
  for (const auto &entry : std::filesystem::directory_iterator(path, ec)) {
    if (entry.is_regular_file(ec) && IsSlidePicture(entry.path())) files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end(), [](const std::string &a, const std::string &b) {
    std::string la = Lower(a), lb = Lower(b);
    // Case-insensitive order with a case-sensitive tie-break makes the order fixed: b.png, a.png,
    // A.png sort as A.png, a.png, b.png.
    return la != lb ? la < lb : a < b;
  });
  UpdateButtons();
  // The slide show button starts pressed when play is on.
  slideShowDown = play;
  Changed();
}

void SlideShowControl::UpdateButtons() {
  int32_t n = static_cast<int32_t>(files.size());
  int32_t i = nextIndex;
  // Wraps once into range: with 5 files, -1 becomes 4.
  if (i < 0) {
    i += n;
  } else if (i > n) {
    i -= n;
  }
  buttonEnabled[kSlideShowButton] = n != 0;
  buttonEnabled[kFirstButton] = buttonEnabled[kPreviousButton] = i != 0;
  buttonEnabled[kNextButton] = buttonEnabled[kLastButton] = n != i + 1;
}

void SlideShowControl::ButtonClick(int tag, bool down) {
  int32_t n = static_cast<int32_t>(files.size());
  switch (tag) {
    case kSlideShowButton:
      slideShowDown = down;
      play = down;
      return;
    // ShowNext shows nextIndex after wrapping, so n wraps to the first picture. nextIndex sits one
    // past the shown picture, so Previous subtracts 2: showing 3 leaves 4, which becomes 2. Next
    // shows nextIndex as it stands.
    case kFirstButton: nextIndex = n; break;
    case kPreviousButton: nextIndex = std::max(nextIndex - 2, 0); break;
    case kNextButton: break;
    case kLastButton: nextIndex = n - 1; break;
    default: return;
  }
  ShowNext();
}

void SlideShowControl::StartTimer() {
  timerRunning = true;
  timerStart_ = plat::TickCount();
}

void SlideShowControl::ShowNext() {
  timerRunning = false;
  int32_t n = static_cast<int32_t>(files.size());
  if (n == 0) return;
  transitionRunning = false;
  int32_t i = nextIndex;
  if (i >= n) i -= n;
  if (i < 0) i += n;
  if (settings.style != 0) {
    transitionStyle = settings.style;
  } else {
    static std::minstd_rand random{std::random_device{}()};
    // Style 0 picks a random transition from 1 to 150 for each picture.
    transitionStyle = std::uniform_int_distribution<int32_t>(1, 150)(random);
  }
  timerInterval = static_cast<uint32_t>(std::max(settings.interval, 0));
  if (i >= n || i < 0) i = 0;
  picturePath = folderPath + "/" + files[static_cast<size_t>(i)];
  nameText = std::filesystem::path(files[static_cast<size_t>(i)]).stem().string();
  counterText = std::to_string(i + 1) + "/" + std::to_string(n);
  // nextIndex briefly names the shown picture so UpdateButtons enables the right buttons, then
  // moves one past it.
  nextIndex = i;
  UpdateButtons();
  nextIndex = i + 1;
  // Without loop, play stops once the last picture is shown, and that picture stays on screen.
  if (nextIndex >= n && !loop) {
    play = false;
    slideShowDown = false;
  }
  // The transition: Step percent every StepDelay milliseconds.
  transitionPercent = 0;
  transitionRunning = true;
  stepStart_ = plat::TickCount();
  Changed();
}

void SlideShowControl::TimerTick() {
  if (play) ShowNext();
}

void SlideShowControl::TransitionDone() {
  transitionRunning = false;
  transitionPercent = 100;
  Changed();
  // The interval timer starts only after the transition ends, so the interval counts from a fully
  // shown picture.
  if (!files.empty()) StartTimer();
}

void SlideShowControl::Poll() {
  uint32_t now = plat::TickCount();
  if (transitionRunning) {
    int32_t step = std::clamp(settings.step, 1, 100);
    uint32_t delay = static_cast<uint32_t>(std::max(settings.stepDelay, 0));
    // Late polls catch up several steps at once: step 10 every 50 ms finishes in 10 steps, about
    // 500 ms. A delay of 0 advances one step per Poll.
    while (transitionRunning && plat::TickElapsed(now, stepStart_) >= delay) {
      stepStart_ += delay;
      transitionPercent = std::min(100, transitionPercent + step);
      if (transitionPercent >= 100) {
        TransitionDone();
      } else {
        Changed();
      }
      if (delay == 0) break;
    }
    return;
  }
  // Once no transition is running, the interval timer decides when the next picture comes;
  // TimerTick shows it only while play is on.
  if (timerRunning && plat::TickElapsed(now, timerStart_) >= timerInterval) {
    timerStart_ = now;
    TimerTick();
  }
}

bool RunPlayerCommand(ObjectControl *control, int command) {
  if (auto *media = dynamic_cast<MediaPlayerControl *>(control)) {
    switch (command) {
      case kPlayerPlay: media->ActionPlay(); break;
      case kPlayerPause: media->ActionPause(); break;
      case kPlayerStop: media->ActionStop(); break;
      case kPlayerPrev: media->ActionPrev(); break;
      case kPlayerNext: media->ActionNext(); break;
      case kPlayerBackFirst: media->ActionStepFrame(-1); break;
      case kPlayerStepLast: media->ActionStepFrame(1); break;
      default: return false;
    }
    return true;
  }
  if (auto *slides = dynamic_cast<SlideShowControl *>(control)) {
    switch (command) {
      case kPlayerPlay: slides->ActionPlay(); break;
      // Slides have no pause, so Pause stops like Stop. The first and last commands step one frame
      // on a media player but jump to the first or last picture in a slide show.
      case kPlayerPause:
      case kPlayerStop: slides->ActionStop(); break;
      case kPlayerPrev: slides->ButtonClick(SlideShowControl::kPreviousButton); break;
      case kPlayerNext: slides->ButtonClick(SlideShowControl::kNextButton); break;
      case kPlayerBackFirst: slides->ButtonClick(SlideShowControl::kFirstButton); break;
      case kPlayerStepLast: slides->ButtonClick(SlideShowControl::kLastButton); break;
      default: return false;
    }
    return true;
  }
  return false;
}

// Any kind other than the two media kinds gives nullptr.
std::unique_ptr<ObjectControl> MakeMediaControl(uint8_t kind) {
  switch (kind) {
    case kMediaPlayer: return std::make_unique<MediaPlayerControl>();
    case kSlideShow: return std::make_unique<SlideShowControl>();
    default: return nullptr;
  }
}

}  // namespace autorun
