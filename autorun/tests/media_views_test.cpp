// Media players playing real files through GStreamer (made by ffmpeg here), and the slide show's
// view stepping through real pictures on the manual clock.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "autorun/globals.h"
#include "autorun/media_controls.h"
#include "autorun/records.h"
#include "autorun/ui/media_playback.h"
#include "autorun/ui/actions.h"
#include "autorun/ui/general_form.h"
#include "autorun/ui/media_views.h"
#include "autorun/ui/object_actions.h"
#include "autorun/web_controls.h"
#include "byte_builder.h"
#include "figure_page.h"
#include "platform/audio_out.h"
#include "platform/debug_output.h"
#include "recording_ui.h"
#include "temp_folder.h"
#include "ui_test_support.h"

namespace autorun {
namespace {

namespace fs = std::filesystem;
using test::Step;

class MediaViews : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    ResetGlobals();
    Globals().projectDir = folder.path();
  }
  void TearDown() override {
    SetMediaBackendMaker(nullptr);
    ResetGlobals();
  }
  std::unique_ptr<AuObject> Make(uint8_t kind, const Bytes &block) {
    auto object = NewAuObject();
    object->objectType = kind;
    MemoryStream in(block.b);
    EXPECT_TRUE(CreateObjectControl(*object, nullptr, nullptr, &in)) << ui.Texts();
    return object;
  }
  void Ffmpeg(const std::string &arguments, const std::string &name) {
    const std::string command = "ffmpeg -loglevel error -y " + arguments + " '" + (folder / name) + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  TempFolder folder;
  RecordingUiScope ui;
  plat::ScopedManualClock clock;
};

Bytes MediaBlock(const std::string &file, bool loop) {
  return Bytes().i32(0).u8(1).u8(1).u8(1).u8(loop).str(file);
}

TEST_F(MediaViews, VideoPlaysToItsEndAndLoopsUntilStopped) {
  Ffmpeg("-f lavfi -i color=c=red:s=64x48:d=0.6:r=25 -f lavfi -i sine=frequency=440:duration=0.6 -c:v libtheora "
         "-c:a libvorbis -shortest",
         "clip.ogv");
  InstallGstMediaBackend(false);  // as fast as it decodes: no waiting for the wall clock
  auto object = Make(kMediaPlayer, MediaBlock("clip.ogv", true));
  auto &player = static_cast<MediaPlayerControl &>(*object->control);
  QWidget page;
  page.resize(300, 200);
  QWidget *view = BuildMediaView(*object, &page);
  ASSERT_NE(view, nullptr);
  view->setGeometry(0, 0, 289, 193);
  page.show();
  player.StartOnPage();
  ASSERT_FALSE(player.mediaFailed);
  EXPECT_NEAR(player.positionMax, 600, 100);
  EXPECT_EQ(player.positionPage, player.positionMax / 10);
  EXPECT_EQ(player.lastButton, MediaPlayerControl::kPlayButton);
  EXPECT_TRUE(player.buttonEnabled[MediaPlayerControl::kStopButton]);
  auto *gst = dynamic_cast<GstMediaBackend *>(player.backend());
  ASSERT_NE(gst, nullptr);
  EXPECT_TRUE(gst->HasVideo());

  // It ends by itself; the one-second tick sees it at the end and, Loop on, plays it again.
  ASSERT_TRUE(gst->WaitForEnd(10000));
  QCoreApplication::processEvents();  // the frames handed over by the streaming thread
  const QImage frame = view->findChild<QWidget *>("autorun_media_display")->grab().toImage();
  const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
  EXPECT_GT(centre.red(), 200);
  EXPECT_LT(centre.green(), 60);
  // The tick shows the position it found at the end before it plays the clip again (after the
  // restart the position is wherever the engine has got to, the start on a loaded machine).
  std::vector<int64_t> shown;
  player.onChanged = [&, viewSync = player.onChanged] {
    shown.push_back(player.position);
    viewSync();
  };
  clock->Advance(1000);
  player.Poll();
  ASSERT_FALSE(shown.empty());
  EXPECT_GT(shown.front(), 0);  // followed the position
  // Playing again shows as a second end. The mode is not asked for here: the test engine plays
  // faster than real time, so the clip may already have ended again, and asking would take that
  // end off the bus.
  ASSERT_TRUE(gst->WaitForEnd(10000));

  // The Stop action turns Loop off: the next ticks leave it stopped with only Play enabled.
  ASSERT_TRUE(RunPlayerCommand(&player, kPlayerStop));
  EXPECT_FALSE(player.loop);
  for (int i = 0; i < 2; ++i) {
    clock->Advance(1000);
    player.Poll();
  }
  EXPECT_EQ(gst->GetMode(), MediaBackend::Mode::Stopped);
  EXPECT_EQ(player.position, 0);  // Stop rewound it
  EXPECT_TRUE(player.buttonEnabled[MediaPlayerControl::kPlayButton]);
  EXPECT_FALSE(player.buttonEnabled[MediaPlayerControl::kPauseButton]);
  delete view;
}

TEST_F(MediaViews, SoundPlaysAndFilesThatCannotPlayStaySilent) {
  Ffmpeg("-f lavfi -i sine=frequency=440:duration=0.4 -c:a libvorbis", "tone.ogg");
  std::ofstream(folder / "broken.ogv") << "not a media file";
  InstallGstMediaBackend(false);
  auto sound = Make(kMediaPlayer, MediaBlock("tone.ogg", false));
  auto &player = static_cast<MediaPlayerControl &>(*sound->control);
  player.StartOnPage();
  ASSERT_FALSE(player.mediaFailed);
  auto *gst = static_cast<GstMediaBackend *>(player.backend());
  EXPECT_FALSE(gst->HasVideo());
  ASSERT_TRUE(gst->WaitForEnd(10000));
  clock->Advance(1000);
  player.Poll();
  EXPECT_EQ(gst->GetMode(), MediaBackend::Mode::Stopped);  // Loop off: it stays at its end
  EXPECT_GT(player.position, 0);

  // The formats a disc's menu brings: MPEG-4 video with AAC sound in MP4, MP3 music.
  Ffmpeg("-f lavfi -i color=c=red:s=64x48:d=0.3:r=25 -f lavfi -i sine=duration=0.3 -c:v mpeg4 -c:a aac -shortest", "clip.mp4");
  Ffmpeg("-f lavfi -i sine=duration=0.3 -c:a libmp3lame", "music.mp3");
  for (const char *file : {"clip.mp4", "music.mp3"}) {
    SCOPED_TRACE(file);
    auto object = Make(kMediaPlayer, MediaBlock(file, false));
    auto &media = static_cast<MediaPlayerControl &>(*object->control);
    media.StartOnPage();
    ASSERT_FALSE(media.mediaFailed);
    EXPECT_NEAR(media.positionMax, 300, 80);
    EXPECT_TRUE(static_cast<GstMediaBackend *>(media.backend())->WaitForEnd(10000));
  }

  for (const char *file : {"broken.ogv", "missing.ogv", "../clip.ogv"}) {
    SCOPED_TRACE(file);
    auto object = Make(kMediaPlayer, MediaBlock(file, true));
    auto &failed = static_cast<MediaPlayerControl &>(*object->control);
    failed.StartOnPage();
    EXPECT_TRUE(failed.mediaFailed);
    EXPECT_FALSE(failed.buttonEnabled[MediaPlayerControl::kPauseButton]);
  }
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
}

TEST_F(MediaViews, SlideShowViewStepsThroughPicturesWithItsTransition) {
  fs::create_directories(folder / "slides");
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
  for (int i = 0; i < 3; ++i) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colours[i]);
    ASSERT_TRUE(image.save(QString::fromStdString(folder / ("slides/" + std::to_string(i) + ".png"))));
  }
  // Play, Loop, bar, no border; transition 5 in steps of 50 % 10 ms apart; 100 ms a picture;
  // stretched over a white back colour.
  auto object = Make(kSlideShow, Bytes().i32(0).u8(1).u8(1).u8(1).u8(0).str("slides").u8(1).i32(5).i32(50).i32(10)
                                     .i32(100).i32(2).i32(0x00FFFFFF).str("").str("").i32(0));
  auto &show = static_cast<SlideShowControl &>(*object->control);
  QWidget page;
  page.resize(300, 200);
  QWidget *view = BuildMediaView(*object, &page);
  view->setGeometry(0, 0, 289, 193);
  page.show();
  show.LoadFolder();
  plat::DebugCapture log;
  std::vector<QColor> seen;
  const auto centre = [&] {
    QImage frame = SlideViewFrame(view);
    return frame.isNull() ? QColor() : frame.pixelColor(frame.width() / 2, frame.height() / 2);
  };
  Step(clock, 10, 100);  // the first picture after the control's first second
  EXPECT_EQ(show.counterText, "1/3");
  EXPECT_EQ(centre(), QColor(Qt::red));
  EXPECT_EQ(SlideViewFrame(view).size(), view->findChild<QWidget *>("autorun_slide_area")->size());
  Step(clock, 10, 12);  // 100 ms on the picture (after its two transition steps): the next one starts
  EXPECT_EQ(show.counterText, "2/3");
  EXPECT_TRUE(show.transitionRunning);
  Step(clock, 10);
  EXPECT_EQ(show.transitionPercent, 50);
  EXPECT_EQ(centre(), QColor(Qt::green));  // mid-transition: effect 5 is a cut
  EXPECT_TRUE(log.Contains("transition 5 is shown as a plain cut"));
  Step(clock, 10, 12 * 2);
  EXPECT_EQ(show.counterText, "1/3");  // looped
  EXPECT_EQ(centre(), QColor(Qt::red));
  EXPECT_EQ(view->findChild<QLabel *>("autorun_slide_counter")->text(), "1/3");
  EXPECT_EQ(view->findChild<QLabel *>("autorun_slide_name")->text(), "0");
  delete view;
}

TEST_F(MediaViews, SlideLayoutByImageStyle) {
  QImage picture(100, 50, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const QImage shrink = LayOutSlide(picture, 3, Qt::black, QSize(400, 300));
  EXPECT_EQ(shrink.pixelColor(150, 125), QColor(Qt::red));
  EXPECT_EQ(shrink.pixelColor(149, 125), QColor(Qt::black));
  EXPECT_EQ(shrink.pixelColor(250, 175), QColor(Qt::black));
  const QImage enlarge = LayOutSlide(picture, 4, Qt::black, QSize(400, 300));
  EXPECT_EQ(enlarge.pixelColor(0, 50), QColor(Qt::red));
  EXPECT_EQ(enlarge.pixelColor(0, 49), QColor(Qt::black));
  EXPECT_EQ(enlarge.pixelColor(399, 249), QColor(Qt::red));
  EXPECT_EQ(enlarge.pixelColor(399, 250), QColor(Qt::black));
}

// LaunchMedia plays the file in a media player filling a full-screen window, without border or
// control bar and without looping; a click on the picture closes it.
TEST_F(MediaViews, LaunchMediaPlaysFullScreenUntilAClick) {
  Ffmpeg("-f lavfi -i color=c=blue:s=64x48:d=0.3:r=25 -c:v libtheora", "intro.ogv");
  InstallGstMediaBackend(false);
  QRect viewRect, windowRect;
  bool barShown = true;
  QTimer::singleShot(0, [&] {
    for (QWidget *window : QApplication::topLevelWidgets()) {
      if (window->objectName() != "autorun_full_screen" || !window->isVisible()) continue;
      auto *view = window->findChild<QFrame *>("autorun_full_screen_media");
      ASSERT_NE(view, nullptr);
      viewRect = view->geometry();
      windowRect = window->rect();
      barShown = view->findChild<QWidget *>("autorun_media_position")->isVisibleTo(view);
      EXPECT_EQ(view->frameShape(), QFrame::NoFrame);
      QWidget *display = view->findChild<QWidget *>("autorun_media_display");
      QMouseEvent click(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(display, &click);
    }
  });
  EXPECT_TRUE(RunMediaAction("intro.ogv", kLaunchMedia));
  EXPECT_EQ(viewRect, windowRect);
  EXPECT_FALSE(barShown);
}

// Background music that is no WAV file plays on a sound channel through the media engine, its
// sound reaching the wave-out output; looping restarts it on the form's timer until stopped.
TEST_F(MediaViews, MusicOnASoundChannelLoopsThroughTheMediaEngine) {
  Ffmpeg("-f lavfi -i sine=frequency=440:duration=0.4 -c:a libvorbis", "music.ogg");
  InstallGstMediaBackend(false);
  plat::ScopedAudioRecording audio;
  GeneralFormData form;
  PlaySoundChannel(0, folder / "music.ogg", true);
  ASSERT_TRUE(form.Playing(0));
  auto *gst = dynamic_cast<GstMediaBackend *>(form.Player(0).Media());
  ASSERT_NE(gst, nullptr);
  ASSERT_TRUE(gst->WaitForEnd(10000));
  const size_t once = audio.recording().Bytes().size();
  EXPECT_NEAR(double(once), 0.4 * 44100 * 4, 0.05 * 44100 * 4);  // 16-bit stereo at 44.1 kHz
  plat::WaveFormat format;
  ASSERT_TRUE(audio.recording().LastFormat(format));
  EXPECT_EQ(format, (plat::WaveFormat{2, 44100, 16}));
  EXPECT_FALSE(form.Player(0).Playing());
  // The loop timer plays it again from its start, once. The test's engine runs faster than real
  // time, so the second play-through may already be over: it shows as a second end and its sound.
  Step(clock, 1000);
  ASSERT_TRUE(gst->WaitForEnd(10000));
  EXPECT_NEAR(double(audio.recording().Bytes().size()), 2.0 * double(once), double(once) / 4);
  StopSoundChannel(0);
  Step(clock, 1000, 2);
  EXPECT_FALSE(form.Player(0).Playing());
  EXPECT_TRUE(form.Playing(0));  // Playing keeps its value; the loop is off
}

TEST_F(MediaViews, PlayerActionsReachTheObjects) {
  fs::create_directories(folder / "four");
  for (const char *name : {"a.png", "b.png", "c.png", "d.png"}) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    ASSERT_TRUE(image.save(QString::fromStdString(folder / (std::string("four/") + name))));
  }
  test::Page page({kSlideShow, kMediaPlayer});
  auto &show = page.Control<SlideShowControl>(0);
  show.workFolder = "four";
  show.LoadFolder();
  const auto run = [&](uint8_t kind, const std::string &object) {
    AuAction action;
    action.actionType = kind;
    action.param1 = object;
    EXPECT_TRUE(ExecuteObjectAction(*page.window, action));
  };
  struct Case {
    uint8_t kind;
    std::string counter;
  };
  const Case steps[] = {{kBackFirst, "1/4"}, {kStepLast, "4/4"}, {kPrev, "3/4"}, {kNext, "4/4"}, {kNext, "1/4"}};
  for (const Case &c : steps) {
    run(c.kind, "SlideShow0");
    EXPECT_EQ(show.counterText, c.counter) << int(c.kind);
  }
  run(kPause, "SlideShow0");
  EXPECT_FALSE(show.play);
  run(kPlay, "SlideShow0");
  EXPECT_TRUE(show.play);
  run(kStop, "SlideShow0");
  EXPECT_FALSE(show.play);
  // A media player without a file stays silent, but Stop still turns its loop off.
  auto &player = page.Control<MediaPlayerControl>(1);
  run(kPlay, "MediaPlayer1");
  EXPECT_TRUE(player.mediaFailed);
  run(kStop, "MediaPlayer1");
  EXPECT_FALSE(player.loop);
}

TEST_F(MediaViews, ObjectLoadFileGivesPlayersAndShowsTheirFile) {
  Ffmpeg("-f lavfi -i color=c=red:s=64x48:d=0.4:r=25 -c:v libtheora", "clip.ogv");
  fs::create_directories(folder / "first");
  fs::create_directories(folder / "second");
  const std::pair<const char *, QColor> pictures[] = {
      {"first/a.png", Qt::red}, {"second/b.png", Qt::blue}, {"second/c.png", Qt::green}};
  for (const auto &[name, colour] : pictures) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(folder / name)));
  }
  InstallGstMediaBackend(false);
  test::Page page({kMediaPlayer, kFlashPlayer, kSlideShow});
  auto &player = page.Control<MediaPlayerControl>(0);
  auto &movie = page.Control<DocumentControl>(1);
  auto &show = page.Control<SlideShowControl>(2);
  player.play = false;  // the action plays it all the same
  show.settings.style = 5;  // a cut in one step of 10 ms, 100 ms a picture
  show.settings.step = 100;
  show.settings.stepDelay = 10;
  show.settings.interval = 100;
  show.workFolder = "first";
  show.LoadFolder();
  Step(clock, 10, 100);
  ASSERT_EQ(show.counterText, "1/1");
  plat::DebugCapture log;
  const auto load = [&](const std::string &file, const std::string &object) {
    AuAction action;
    action.actionType = kObjectLoadFile;
    action.param1 = file;
    action.param2 = object;
    EXPECT_TRUE(ExecuteObjectAction(*page.window, action));
  };
  const auto centre = [&] {
    const QImage frame = SlideViewFrame(page.View(2));
    return frame.isNull() ? QColor() : frame.pixelColor(frame.width() / 2, frame.height() / 2);
  };
  struct Case {
    const char *what, *file, *object;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"a clip plays in the media player", "clip.ogv", "MediaPlayer0",
       [&] {
         EXPECT_EQ(player.fileName, folder / "clip.ogv");
         EXPECT_FALSE(player.mediaFailed);
         EXPECT_EQ(player.lastButton, MediaPlayerControl::kPlayButton);
         auto *gst = dynamic_cast<GstMediaBackend *>(player.backend());
         ASSERT_NE(gst, nullptr);
         EXPECT_TRUE(gst->HasVideo());
         EXPECT_TRUE(gst->WaitForEnd(10000));  // it played to its end
       }},
      {"a file outside the project opens nothing", "../clip.ogv", "MediaPlayer0",
       [&] {
         EXPECT_TRUE(player.mediaFailed);
         EXPECT_TRUE(log.Contains("\"../clip.ogv\" is outside the project folder"));
       }},
      {"a movie becomes the Flash player's", "intro.swf", "FlashPlayer1",
       [&] {
         EXPECT_EQ(movie.fileName, "intro.swf");
         EXPECT_TRUE(log.Contains("the movie \"intro.swf\" is not played"));
       }},
      {"a folder becomes the slide show's, its pictures shown next", "second", "SlideShow2",
       [&] {
         EXPECT_EQ(show.workFolder, "second");
         EXPECT_EQ(show.files, (std::vector<std::string>{"b.png", "c.png"}));
         Step(clock, 10, 200);
         EXPECT_EQ(show.counterText.substr(1), "/2");
         EXPECT_TRUE(centre() == QColor(Qt::blue) || centre() == QColor(Qt::green));
       }},
      {"a folder that is not there leaves the show as it was", "none", "SlideShow2",
       [&] {
         EXPECT_EQ(show.files.size(), 2u);
         EXPECT_EQ(show.folderPath, folder / "second");
         Step(clock, 10, 200);
         EXPECT_EQ(show.picturePath.rfind(folder / "second/", 0), 0u) << show.picturePath;
       }},
      {"an empty file name does nothing", "", "FlashPlayer1", [&] { EXPECT_EQ(movie.fileName, "intro.swf"); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    load(c.file, c.object);
    c.check();
  }
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
}

}  // namespace
}  // namespace autorun
