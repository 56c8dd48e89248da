// The settings, class blocks and run logic of the two kinds that play media inside a page: the
// MediaPlayer (a video or sound file with Play, Pause and Stop and a position bar) and the
// SlideShow (the pictures of a folder one after another, with transitions and five buttons).
//
// Qt-free: the views of the user-interface layer draw them. The media player plays through a
// `MediaBackend`; the slide show keeps its timer and its transition's progress on the process
// clock and is driven by Poll(), which its view calls from a page timer. User-interface thread
// only; a control is owned by its object record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "autorun/figure_controls.h"

namespace autorun {

// What the media player needs of a media playback engine. Called on the user-interface thread.
class MediaBackend {
 public:
  enum class Mode { Closed, Stopped, Playing, Paused };
  virtual ~MediaBackend() = default;
  // Opens a file; false when it cannot be played (nothing is shown).
  virtual bool Open(const std::string &path) = 0;
  virtual void Close() = 0;
  virtual bool Play() = 0;
  virtual bool Pause() = 0;
  virtual bool Stop() = 0;
  virtual bool Seek(int64_t positionMs) = 0;
  virtual int64_t LengthMs() = 0;
  virtual int64_t PositionMs() = 0;
  virtual bool HasVideo() = 0;
  virtual Mode GetMode() = 0;
};

// Makes the engine of one media player; the user-interface layer installs its own. Without one,
// the stand-in logs that there is no media playback and fails to open every file.
using MediaBackendMaker = std::function<std::unique_ptr<MediaBackend>()>;
void SetMediaBackendMaker(MediaBackendMaker maker);
std::unique_ptr<MediaBackend> MakeMediaBackend();

class MediaPlayerControl : public NotifyingControl {
 public:
  enum Button : int { kPlayButton = 0, kPauseButton = 1, kStopButton = 2 };
  MediaPlayerControl();
  ~MediaPlayerControl() override;

  std::string mediaFile;  // relative to the project folder
  bool play = true, loop = true, controlBar = true, border = true;
  Color color = 0;

  // Run state.
  bool mediaFailed = true;
  int lastButton = kStopButton;
  bool buttonEnabled[3] = {false, false, false};  // Play, Pause, Stop
  bool positionEnabled = false;
  int64_t positionMax = 0, positionPage = 1, position = 0;
  std::string fileName;  // the file opened (full path)

  MediaBackend *backend();
  // Opens path; an empty path only clears the name. Any failure sets mediaFailed.
  void SetFilename(const std::string &path);
  void StartPlay();
  // Opens a file named relative to the project folder; a name that would leave the folder opens
  // nothing and sets mediaFailed. False when nothing was opened.
  bool OpenProjectMedia(const std::string &relative);
  // The page shows it: opens MediaFile inside the project folder and plays when Play is on.
  void StartOnPage();
  // A button of the control bar (Play, Pause, Stop).
  void ButtonClick(int button);
  // The one-second timer.
  void TimerTick();
  // The user moved the position bar to positionMs.
  void UserSeek(int64_t positionMs);
  // The player actions: Play, Pause, Stop, Prev, Next, BackFirst, StepLast.
  void ActionPlay();
  void ActionPause();
  void ActionStop();
  void ActionPrev();
  void ActionNext();
  void ActionStepFrame(int direction);
  // Call on the user-interface thread; advances the one-second timer on the process clock.
  void Poll();

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;

 private:
  void OnlyPlayEnabled();
  void FollowPosition();
  std::unique_ptr<MediaBackend> backend_;
  uint32_t timerStart_ = 0;
};

// How the slide show shows its pictures (stored after its class block's fields).
struct SlideSettings {
  uint8_t first = 1;
  int32_t style = 0;  // 1-150; 0 a random one for each picture
  int32_t step = 4;   // percent a transition step
  int32_t stepDelay = 50;
  int32_t interval = 2000;
  int32_t imageStyle = 3;  // 0 Normal, 1 Center, 2 Stretch, 3 ShrinkFit, 4 EnlargeFit
  Color backColor = 0;
  std::string text1, text2;
  int32_t last = 0;
};
inline constexpr int kSlideSettingsWriteError = 5423;
inline constexpr int kSlideSettingsReadError = 5424;
bool WriteSlideSettings(Stream &stream, const SlideSettings &settings);
bool ReadSlideSettings(Stream &stream, SlideSettings &settings);

struct PictureRect {
  int32_t left = 0, top = 0, width = 0, height = 0;
  bool operator==(const PictureRect &) const = default;
};
// Where a picture of w x h is drawn in an area of W x H by image style.
PictureRect PlacePicture(int32_t imageStyle, int32_t W, int32_t H, int32_t w, int32_t h);

class SlideShowControl : public NotifyingControl {
 public:
  enum Tag : int { kSlideShowButton = 1, kFirstButton, kPreviousButton, kNextButton, kLastButton };
  SlideShowControl();

  std::string workFolder;  // relative to the project folder
  bool play = true, loop = true, controlBar = true, border = true;
  SlideSettings settings;
  Color color = 0;

  // Run state.
  std::string folderPath;
  std::vector<std::string> files;
  int32_t nextIndex = 0;
  bool buttonEnabled[6] = {};  // by tag 1-5
  bool slideShowDown = true;
  std::string counterText, nameText;
  bool timerRunning = true;
  uint32_t timerInterval = 1000;
  // The picture shown and its transition.
  std::string picturePath;
  int32_t transitionStyle = 0;
  int32_t transitionPercent = 100;
  bool transitionRunning = false;

  // Lists the pictures of WorkFolder inside the project folder (a folder that would leave it,
  // or does not exist, leaves the show as it was).
  void LoadFolder();
  void ButtonClick(int tag, bool down = false);
  void ShowNext();
  void TimerTick();
  void UpdateButtons();
  // The player actions.
  void ActionPlay() { play = true; }
  void ActionStop() { play = false; }
  // Call on the user-interface thread; advances the timer and the transition on the process clock.
  void Poll();

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;

 private:
  void StartTimer();
  void TransitionDone();
  uint32_t timerStart_ = 0, stepStart_ = 0;
};

// The player actions, in the order of their action kinds.
enum PlayerCommand : int { kPlayerPlay = 0, kPlayerPause, kPlayerStop, kPlayerPrev, kPlayerNext, kPlayerBackFirst, kPlayerStepLast };
// Runs a player action on a media player or slide show; false for any other control.
bool RunPlayerCommand(ObjectControl *control, int command);

std::unique_ptr<ObjectControl> MakeMediaControl(uint8_t kind);

}  // namespace autorun
