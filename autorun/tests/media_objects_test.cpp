// The media player and slide show objects: their class blocks, the slide show's steps on the
// manual clock over real picture files, the picture placement, and media files that cannot play.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "autorun/globals.h"
#include "autorun/media_controls.h"
#include "autorun/records.h"
#include "byte_builder.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "recording_ui.h"
#include "temp_folder.h"

namespace autorun {
namespace {

namespace fs = std::filesystem;

class MediaObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    Globals().projectDir = folder.path();
  }
  void TearDown() override { ResetGlobals(); }
  void Touch(const std::string &relative) {
    fs::create_directories(fs::path(folder / relative).parent_path());
    std::ofstream(folder / relative) << "x";
  }
  std::unique_ptr<AuObject> Read(uint8_t kind, const Bytes &block) {
    auto object = NewAuObject();
    object->objectType = kind;
    MemoryStream in(block.b);
    if (!CreateObjectControl(*object, nullptr, nullptr, &in)) return nullptr;
    EXPECT_EQ(in.Position(), in.Size());
    return object;
  }
  // Steps the slide show's clock in 10 ms page-timer ticks.
  void Run(SlideShowControl &show, uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 10) {
      clock->Advance(10);
      show.Poll();
    }
  }
  TempFolder folder;
  RecordingUiScope ui;
  plat::ScopedManualClock clock;
};

Bytes SlideBlock(bool play, bool loop, const std::string &folder, int32_t style, int32_t backColor) {
  return Bytes().i32(0).u8(play).u8(loop).u8(1).u8(0).str(folder).u8(1).i32(style).i32(25).i32(10).i32(500).i32(3)
      .i32(backColor).str("a").str("b").i32(7);
}

TEST_F(MediaObjects, ClassBlocksRoundTripByteForByte) {
  const std::pair<uint8_t, Bytes> cases[] = {
      {kMediaPlayer, Bytes().i32(0).u8(0).u8(1).u8(0).u8(1).str("media\\intro.mp4")},
      {kMediaPlayer, Bytes().i32(0).u8(1).u8(0).u8(1).u8(0).str("")},
      {kSlideShow, SlideBlock(true, false, "pics", 12, 0x00FF8000)},
  };
  for (const auto &[kind, block] : cases) {
    SCOPED_TRACE(ObjectTypeName(kind));
    auto object = Read(kind, block);
    ASSERT_TRUE(object) << ui.Texts();
    MemoryStream out;
    ASSERT_TRUE(object->control->SaveToStream(&out));
    EXPECT_EQ(out.Bytes(), block.b);
  }
  auto media = Read(kMediaPlayer, cases[0].second);
  auto &player = static_cast<MediaPlayerControl &>(*media->control);
  EXPECT_FALSE(player.play);
  EXPECT_TRUE(player.controlBar);
  EXPECT_FALSE(player.border);
  EXPECT_TRUE(player.loop);
  auto slides = Read(kSlideShow, cases[2].second);
  auto &show = static_cast<SlideShowControl &>(*slides->control);
  EXPECT_EQ(show.settings.style, 12);
  EXPECT_EQ(show.settings.last, 7);
  EXPECT_EQ(show.color, 0x00FF8000);  // the reader sets the control colour to BackColor

  // A block cut inside the settings fails with the settings' number; one cut before them with
  // the kind's; the media player's with its own.
  struct Cut {
    uint8_t kind;
    Bytes block;
    std::string number;
  };
  Bytes cutSettings = Bytes().i32(0).u8(1).u8(1).u8(1).u8(1).str("pics").u8(1).i32(0);
  const Cut cuts[] = {{kSlideShow, cutSettings, "61/5424"},
                      {kSlideShow, Bytes().i32(0).u8(1).u8(1), "61/5426"},
                      {kMediaPlayer, Bytes().i32(0).u8(1).u8(1).u8(1), "61/5430"}};
  for (const Cut &c : cuts) {
    ui.messages.clear();
    EXPECT_FALSE(Read(c.kind, c.block));
    EXPECT_NE(ui.Texts().find(c.number), std::string::npos) << ui.Texts();
  }
}

TEST_F(MediaObjects, PicturePlacementByImageStyle) {
  struct Case {
    int32_t style, W, H, w, h;
    PictureRect want;
  };
  const Case cases[] = {
      {0, 400, 300, 100, 50, {0, 0, 100, 50}},
      {1, 400, 300, 100, 50, {150, 125, 100, 50}},
      {2, 400, 300, 100, 50, {0, 0, 400, 300}},
      {3, 400, 300, 100, 50, {150, 125, 100, 50}},   // small enough: own size, centred
      {4, 400, 300, 100, 50, {0, 50, 400, 200}},     // enlarged by width
      {3, 400, 300, 800, 300, {0, 75, 400, 150}},    // too wide only
      {3, 400, 300, 200, 600, {150, 0, 100, 300}},   // too high only
      {3, 400, 300, 1000, 1000, {50, 0, 300, 300}},  // both: height first
      {4, 400, 300, 0, 0, {50, 0, 300, 300}},        // an empty picture counts as 1 x 1
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.style << " " << c.w << "x" << c.h);
    EXPECT_EQ(PlacePicture(c.style, c.W, c.H, c.w, c.h), c.want);
  }
}

TEST_F(MediaObjects, SlideShowStepsOnTheClock) {
  for (const char *name : {"b.png", "A.jpg", "c.GIF", "notes.txt"}) Touch(std::string("pics/") + name);
  auto object = Read(kSlideShow, SlideBlock(true, false, "pics", 7, 0));
  ASSERT_TRUE(object);
  auto &show = static_cast<SlideShowControl &>(*object->control);
  show.LoadFolder();
  ASSERT_EQ(show.files, (std::vector<std::string>{"A.jpg", "b.png", "c.GIF"}));
  EXPECT_TRUE(show.slideShowDown);

  // The 1000 ms timer of a new control shows the first picture; each transition takes four steps
  // of 25 percent 10 ms apart, then the picture stays 500 ms.
  std::vector<std::string> shown;
  show.onChanged = [&] {
    if (show.transitionPercent == 0) shown.push_back(show.counterText + " " + show.nameText);
  };
  Run(show, 990);
  EXPECT_TRUE(shown.empty());
  Run(show, 10);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(show.transitionRunning);
  EXPECT_EQ(show.transitionStyle, 7);
  Run(show, 20);
  EXPECT_EQ(show.transitionPercent, 50);  // mid-transition
  Run(show, 20);
  EXPECT_FALSE(show.transitionRunning);
  Run(show, 500);
  EXPECT_EQ(shown.size(), 2u);
  Run(show, 540 + 540);
  // Loop off: 1, 2, 3, then the show stops with its button raised.
  EXPECT_EQ(shown, (std::vector<std::string>{"1/3 A", "2/3 b", "3/3 c"}));
  EXPECT_FALSE(show.play);
  EXPECT_FALSE(show.slideShowDown);
  EXPECT_EQ(show.picturePath, folder / "pics/c.GIF");
  Run(show, 3000);
  EXPECT_EQ(shown.size(), 3u);
  EXPECT_FALSE(show.buttonEnabled[SlideShowControl::kNextButton]);
  EXPECT_TRUE(show.buttonEnabled[SlideShowControl::kFirstButton]);

  // First on four pictures shows 1/4; Previous right after the first shows the first again.
  Touch("pics/d.bmp");
  show.LoadFolder();
  show.ButtonClick(SlideShowControl::kFirstButton);
  EXPECT_EQ(show.counterText, "1/4");
  EXPECT_FALSE(show.buttonEnabled[SlideShowControl::kPreviousButton]);
  show.ButtonClick(SlideShowControl::kPreviousButton);
  EXPECT_EQ(show.counterText, "1/4");
  show.ButtonClick(SlideShowControl::kLastButton);
  EXPECT_EQ(show.counterText, "4/4");
  EXPECT_EQ(show.nameText, "d");
  show.ButtonClick(SlideShowControl::kNextButton);  // wraps
  EXPECT_EQ(show.counterText, "1/4");

  // Style 0 draws a random transition from 1 to 150 for each picture.
  show.settings.style = 0;
  for (int i = 0; i < 20; ++i) {
    show.ButtonClick(SlideShowControl::kNextButton);
    EXPECT_GE(show.transitionStyle, 1);
    EXPECT_LE(show.transitionStyle, 150);
  }
}

TEST_F(MediaObjects, MissingAndOutsideFoldersAndFilesDoNothing) {
  Touch("pics/a.png");
  fs::create_directories(folder / "elsewhere");
  std::ofstream(folder / "elsewhere/x.png") << "x";
  for (const char *work : {"none", "../elsewhere", ""}) {
    SCOPED_TRACE(work);
    auto object = Read(kSlideShow, SlideBlock(true, true, work, 1, 0));
    ASSERT_TRUE(object);
    auto &show = static_cast<SlideShowControl &>(*object->control);
    show.LoadFolder();
    EXPECT_TRUE(show.files.empty());
    for (int tag = 1; tag <= 5; ++tag) EXPECT_FALSE(show.buttonEnabled[tag]) << tag;
    Run(show, 3000);
    EXPECT_TRUE(show.picturePath.empty());
  }

  // A media file that is missing or outside the project folder leaves the player failed and
  // silent, with its buttons as they were and no message.
  Globals().projectDir = folder / "pics";
  for (const char *file : {"missing.mp4", "../pics/a.png", "/etc/passwd"}) {
    SCOPED_TRACE(file);
    auto object = Read(kMediaPlayer, Bytes().i32(0).u8(1).u8(1).u8(1).u8(1).str(file));
    ASSERT_TRUE(object);
    auto &player = static_cast<MediaPlayerControl &>(*object->control);
    plat::DebugCapture log;
    player.StartOnPage();
    EXPECT_TRUE(player.mediaFailed);
    player.ActionPlay();
    clock->Advance(1000);
    player.Poll();
    EXPECT_EQ(player.lastButton, MediaPlayerControl::kStopButton);
    for (bool enabled : player.buttonEnabled) EXPECT_FALSE(enabled);
    EXPECT_FALSE(player.positionEnabled);
    EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
  }
}

}  // namespace
}  // namespace autorun
