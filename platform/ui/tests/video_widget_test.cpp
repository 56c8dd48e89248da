// The Qt backend of the video targets (offscreen platform): a picture presented from another
// thread is painted by the widget, stretched onto its target rectangle; painted at the view's
// size it shows what the smooth stretch of the whole picture shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

#include <thread>
#include <vector>

#include "platform/ui/test_app.h"
#include "platform/ui/video_widget.h"

namespace {

using plat::ui::test::App;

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

// A YUY2 test picture: colour bars above; below, without colour, a luma ramp, a checkerboard and
// one-pixel lines: the edges where a wrong tap or weight shows. Every pixel converts without
// clipping (a clipped colour interpolated in Y, U and V differs from one interpolated in RGB).
std::vector<uint8_t> TestPicture(int width, int height) {
  static const uint8_t bars[][3] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                                    {84, 184, 198}, {65, 100, 212}, {35, 212, 114}, {60, 128, 128}};
  std::vector<uint8_t> yuy2(static_cast<size_t>(width) * static_cast<size_t>(height) * 2);
  for (int y = 0; y < height; ++y)
    for (int pair = 0; pair < width / 2; ++pair) {
      uint8_t *p = &yuy2[static_cast<size_t>(y * width + pair * 2) * 2];
      const uint8_t *bar = bars[pair * 2 * 8 / width];
      const bool colour = y < height / 2;
      for (int half = 0; half < 2; ++half) {
        const int x = pair * 2 + half;
        int luma = 30 + 170 * x / width;                                     // ramp
        if (y > 3 * height / 4) luma = ((x / 3 + y / 3) % 2) ? 190 : 50;    // checkerboard
        if (x == width / 3 || y == 5 * height / 8) luma = 220;               // lines
        p[half * 2] = static_cast<uint8_t>(colour ? bar[0] : luma);
      }
      p[1] = colour ? bar[1] : 128;
      p[3] = colour ? bar[2] : 128;
    }
  return yuy2;
}

int LargestDifference(const QImage &a, const QImage &b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))});
    }
  return largest;
}

// The source rectangle of image stretched onto width x height: each target pixel's centre mapped
// onto the source, interpolated bilinearly in double precision between the source's pixels.
QImage Reference(const QImage &image, const plat::Rect &source, int width, int height) {
  QImage out(width, height, QImage::Format_RGB32);
  auto at = [](int t, int target, int start, int length, int &first, double &weight) {
    const double centre = std::clamp((t + 0.5) * length / target - 0.5, 0.0, length - 1.0);
    first = start + static_cast<int>(centre);
    weight = centre - static_cast<int>(centre);
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int x0 = 0, y0 = 0;
      double wx = 0, wy = 0;
      at(x, width, source.left, source.Width(), x0, wx);
      at(y, height, source.top, source.Height(), y0, wy);
      const int x1 = std::min(x0 + 1, source.right - 1), y1 = std::min(y0 + 1, source.bottom - 1);
      auto mix = [&](int (*channel)(QRgb)) {
        const double top = channel(image.pixel(x0, y0)) * (1 - wx) + channel(image.pixel(x1, y0)) * wx;
        const double bottom = channel(image.pixel(x0, y1)) * (1 - wx) + channel(image.pixel(x1, y1)) * wx;
        return static_cast<int>(top * (1 - wy) + bottom * wy + 0.5);
      };
      out.setPixel(x, y, qRgb(mix(qRed), mix(qGreen), mix(qBlue)));
    }
  return out;
}

// The one-pass scaled conversion against the picture converted at its size and then stretched
// (exactly, and by Qt's smooth scaling, what the views painted before): a table of pictures,
// parts and view sizes.
TEST(VideoWidget, AScaledConversionShowsWhatASmoothStretchOfTheWholePictureShows) {
  App();
  struct Case {
    int width, height;
    plat::Rect source;
    int targetWidth, targetHeight;
  } cases[] = {
      {352, 288, {0, 0, 352, 288}, 176, 144},  // half
      {352, 288, {0, 0, 352, 288}, 253, 187},  // a view of a 4 x 4 grid
      {704, 576, {0, 0, 704, 576}, 160, 120},  // more than 4 times smaller
      {352, 288, {0, 0, 352, 288}, 352, 288},  // the picture's own size
      {352, 288, {0, 0, 352, 288}, 351, 40},   // one axis only
      {176, 144, {30, 20, 150, 140}, 97, 75},  // a part of the picture
      {4, 2, {0, 0, 4, 2}, 3, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " to " << c.targetWidth << "x" << c.targetHeight);
    const std::vector<uint8_t> yuy2 = TestPicture(c.width, c.height);
    const plat::Picture picture{yuy2.data(), plat::PixelFormat::kYuy2, c.width, c.height, c.width * 2};
    QImage whole(c.width, c.height, QImage::Format_RGB32);
    whole.fill(Qt::black);
    plat::ConvertYuy2(picture.pixels, picture.pitch, c.width, c.height, whole.bits(),
                      static_cast<int>(whole.bytesPerLine()), plat::PixelFormat::kBgrx32);
    QImage stretched(c.targetWidth, c.targetHeight, QImage::Format_RGB32);
    {
      QPainter painter(&stretched);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(QRectF(0, 0, c.targetWidth, c.targetHeight), whole,
                        QRectF(c.source.left, c.source.top, c.source.Width(), c.source.Height()));
    }
    QImage scaled(c.targetWidth, c.targetHeight, QImage::Format_RGB32);
    scaled.fill(Qt::black);
    plat::ScaleToBgrx32(picture, c.source, scaled.bits(), static_cast<int>(scaled.bytesPerLine()), c.targetWidth,
                        c.targetHeight);
    // Within rounding of the exact stretch; within rounding and Qt's coarser weights (1/16 where
    // it shrinks, 1/256 here) of what Qt's smooth stretch showed.
    const QImage exact = Reference(whole, c.source, c.targetWidth, c.targetHeight);
    EXPECT_LE(LargestDifference(scaled, exact), 2);
    EXPECT_LE(LargestDifference(scaled, stretched), 6);
    // The same for an RGB picture (the converted one in 24-bit form).
    std::vector<uint8_t> rgb(static_cast<size_t>(c.width * c.height * 3));
    plat::ConvertYuy2(picture.pixels, picture.pitch, c.width, c.height, rgb.data(), c.width * 3,
                      plat::PixelFormat::kBgr24);
    QImage fromRgb(c.targetWidth, c.targetHeight, QImage::Format_RGB32);
    fromRgb.fill(Qt::black);
    plat::ScaleToBgrx32({rgb.data(), plat::PixelFormat::kBgr24, c.width, c.height, c.width * 3}, c.source,
                        fromRgb.bits(), static_cast<int>(fromRgb.bytesPerLine()), c.targetWidth, c.targetHeight);
    EXPECT_LE(LargestDifference(fromRgb, exact), 2);
  }
}

// A view painting at its size shows what a plain view shows, black beside the target included;
// a target larger than the picture is stretched as before (the picture stored at its size).
TEST(VideoWidget, AViewPaintingAtItsSizeShowsWhatAPlainViewShows) {
  App();
  const std::vector<uint8_t> yuy2 = TestPicture(352, 288);
  const plat::Picture picture{yuy2.data(), plat::PixelFormat::kYuy2, 352, 288, 704};
  for (const plat::Rect &target : {plat::Rect{0, 0, 200, 150}, plat::Rect{10, 5, 170, 125}, plat::Rect{0, 0, 400, 300}}) {
    SCOPED_TRACE(testing::Message() << target.Width() << "x" << target.Height());
    plat::ui::VideoWidget plain, atSize;
    atSize.SetPaintAtViewSize(true);
    QImage shown[2];
    plat::ui::VideoWidget *widgets[] = {&plain, &atSize};
    for (int i = 0; i < 2; ++i) {
      widgets[i]->resize(200, 150);
      widgets[i]->show();
      QApplication::processEvents();
      widgets[i]->Present(picture, {0, 0, 352, 288}, target);
      QApplication::processEvents();
      shown[i] = widgets[i]->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    EXPECT_LE(LargestDifference(shown[0], shown[1]), 6);
    if (target.right < 200) {
      EXPECT_EQ(qRgb(0, 0, 0), shown[1].pixel(199, 149)) << "outside the target: black";
    }
    const QSize stored = atSize.LastPicture().size();
    EXPECT_EQ(target.Width() <= 352 ? QSize(target.Width(), target.Height()) : QSize(352, 288), stored);
  }
}

// Pictures that a newer one replaces before the view paints are not converted: of four presented
// before the view paints, the first is converted as it comes and only the newest of the other
// three when the view paints, which shows it (at its size and as a plain view); a picture
// presented once the view painted is converted as it comes, and LastPicture gives the newest.
TEST(VideoWidget, ConvertsOnlyTheNewestPictureWhenItPaints) {
  App();
  // Flat grey pictures of luma 40, 80, 120, 160 (no colour): each shows as that grey.
  auto flat = [](uint8_t luma) {
    std::vector<uint8_t> yuy2;
    for (int i = 0; i < 16 * 8 / 2; ++i) yuy2.insert(yuy2.end(), {luma, 128, luma, 128});
    return yuy2;
  };
  for (bool atViewSize : {false, true}) {
    SCOPED_TRACE(atViewSize ? "painting at the view's size" : "plain view");
    plat::ui::VideoWidget widget;
    widget.SetPaintAtViewSize(atViewSize);
    widget.resize(8, 4);
    widget.show();
    QApplication::processEvents();
    std::vector<std::vector<uint8_t>> pictures{flat(40), flat(80), flat(120), flat(160)};
    std::thread presenter([&] {
      for (const auto &p : pictures)
        widget.Present({p.data(), plat::PixelFormat::kYuy2, 16, 8, 32}, {0, 0, 16, 8}, {0, 0, 8, 4});
    });
    presenter.join();
    // The presented copies are the widget's own: the caller's buffers may be reused at once.
    for (auto &p : pictures) std::fill(p.begin(), p.end(), uint8_t{0});
    QApplication::processEvents();
    const QImage shown = widget.grab().toImage();
    EXPECT_NEAR(160, qRed(shown.pixel(4, 2)), 2) << "the newest picture";
    EXPECT_EQ(2, widget.ConvertedPictures());

    const std::vector<uint8_t> next = flat(80);
    widget.Present({next.data(), plat::PixelFormat::kYuy2, 16, 8, 32}, {0, 0, 16, 8}, {0, 0, 8, 4});
    EXPECT_NEAR(80, qRed(widget.LastPicture().pixel(2, 1)), 2);
    QApplication::processEvents();
    EXPECT_NEAR(80, qRed(widget.grab().toImage().pixel(4, 2)), 2);
    EXPECT_EQ(3, widget.ConvertedPictures()) << "one conversion for the picture after the paint";
  }
}

// Views repaint together on the user-interface thread's tick, each with its newest picture; a
// view deleted with its repaint pending is left out of the tick.
TEST(VideoWidget, ViewsWithNewPicturesRepaintOnTheTick) {
  App();
  struct Counting : plat::ui::VideoWidget {
    int paints = 0;
    void PaintOver(QPainter &, const QRegion &) override { ++paints; }
  };
  std::vector<uint8_t> yuy2;
  for (int i = 0; i < 8 * 4 / 2; ++i) yuy2.insert(yuy2.end(), {90, 128, 90, 128});
  const plat::Picture picture{yuy2.data(), plat::PixelFormat::kYuy2, 8, 4, 16};
  Counting views[3];
  auto *gone = new Counting;
  for (Counting *view : {&views[0], &views[1], &views[2], gone}) {
    view->resize(8, 4);
    view->show();
  }
  QApplication::processEvents();
  auto present = [&](bool toGone) {
    std::thread presenter([&] {
      for (Counting &view : views) view.Present(picture, {0, 0, 8, 4}, {0, 0, 8, 4});
      if (toGone) gone->Present(picture, {0, 0, 8, 4}, {0, 0, 8, 4});
    });
    presenter.join();
  };
  auto paintedSince = [&](const int (&before)[3]) {
    QElapsedTimer bound;
    bound.start();
    auto all = [&] {
      for (int i = 0; i < 3; ++i)
        if (views[i].paints <= before[i]) return false;
      return true;
    };
    while (!all() && bound.elapsed() < 10000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return all();
  };
  for (bool toGone : {true, false}) {
    const int before[3] = {views[0].paints, views[1].paints, views[2].paints};
    present(toGone);
    if (toGone) delete gone;  // its repaint was asked for: the tick must not reach it
    EXPECT_TRUE(paintedSince(before)) << (toGone ? "the first pictures" : "the next pictures");
  }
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
