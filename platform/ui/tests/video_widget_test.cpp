// The Qt backend of the video targets (offscreen platform): a picture presented from another
// thread is painted by the widget, stretched onto its target rectangle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <thread>
#include <vector>

#include "platform/ui/video_widget.h"

namespace {

QApplication &App() {
  static int argc = 1;
  static char name[] = "platform_ui_tests";
  static char *argv[] = {name, nullptr};
  static QApplication *app = new QApplication(argc, argv);
  return *app;
}

TEST(VideoWidget, ShowsAPicturePresentedFromAnotherThread) {
  App();
  plat::ui::VideoWidget widget;
  widget.resize(160, 120);
  EXPECT_FALSE(plat::FindWindow(widget.Handle()).Video()->IsVisible());
  widget.show();
  QApplication::processEvents();
  plat::VideoTarget *target = plat::FindWindow(widget.Handle()).Video();
  ASSERT_EQ(static_cast<plat::VideoTarget *>(&widget), target);
  EXPECT_TRUE(target->IsVisible());
  EXPECT_EQ((plat::Size{160, 120}), target->ClientSize());

  // A 4 x 2 YUY2 picture: left half (Y 90, U 140, V 110) -> RGB (64, 98, 111) and (102, 136, 149)
  // for both pixels of each pair; stretched onto the left 80 x 120 of the widget.
  std::vector<uint8_t> yuy2;
  for (int row = 0; row < 2; ++row)
    for (int pair = 0; pair < 2; ++pair) yuy2.insert(yuy2.end(), {90, 140, 90, 110});
  std::thread presenter([&] {
    target->Present({yuy2.data(), plat::PixelFormat::kYuy2, 4, 2, 8}, {0, 0, 4, 2}, {0, 0, 80, 120});
  });
  presenter.join();
  QApplication::processEvents();

  const QImage shown = widget.grab().toImage();
  ASSERT_EQ(160, shown.width());
  EXPECT_EQ(qRgb(64, 98, 111), shown.pixel(40, 60));
  EXPECT_EQ(qRgb(64, 98, 111), shown.pixel(5, 5));
  EXPECT_EQ(qRgb(0, 0, 0), shown.pixel(120, 60));  // outside the target: black
  widget.hide();
  EXPECT_FALSE(target->IsVisible());
}

TEST(VideoWidget, AWidgetThatIsGoneIsNoWindow) {
  App();
  plat::WindowHandle handle = nullptr;
  {
    plat::ui::VideoWidget widget;
    handle = widget.Handle();
    EXPECT_TRUE(plat::FindWindow(handle));
  }
  EXPECT_FALSE(plat::FindWindow(handle));
}

}  // namespace
