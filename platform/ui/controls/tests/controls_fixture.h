// Shared by the control tests: a program folder of their own whose res/ holds solid-colour
// bitmaps made by the test, and a parent window that records the messages its controls send.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <vector>

#include "platform/system.h"
#include "platform/ui/messages.h"
#include "platform/ui/test_app.h"

namespace controls_test {

using plat::ui::Message;

// Makes the application before any member widget of the fixture.
struct AppFirst {
  AppFirst() { plat::ui::test::App(); }
};

class ControlsTest : public ::testing::Test, private AppFirst {
 protected:
  void SetUp() override {
    plat::ui::test::App();
    ASSERT_TRUE(dir_.isValid());
    QDir(dir_.path()).mkpath("res");
    plat::OverrideProgramFolder(dir_.path().toStdString());
    parent_.resize(400, 300);
    port_ = new plat::ui::MessagePort(&parent_, [this](const Message &m) {
      got_.push_back(m);
      if (hook_) hook_(m);
      return answer_;
    });
  }
  void TearDown() override { plat::OverrideProgramFolder(""); }

  // Bitmap resource id as a w x h picture; a strip of frames gets one colour per frame.
  void MakeStrip(int id, int w, int h, const std::vector<QColor> &frames, bool vertical = false) {
    QImage img(w, h, QImage::Format_RGB32);
    const int n = static_cast<int>(frames.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int k = vertical ? y * n / h : x * n / w;
        img.setPixelColor(x, y, frames[k]);
      }
    ASSERT_TRUE(img.save(dir_.path() + "/res/" + QString::number(id) + ".png"));
  }
  void MakeBitmap(int id, int w, int h, QColor c) { MakeStrip(id, w, h, std::vector<QColor>{c}); }

  // Messages that reached the parent, posted ones included.
  std::vector<Message> Drain() {
    QApplication::sendPostedEvents();
    auto out = got_;
    got_.clear();
    return out;
  }
  static std::vector<uint32_t> Numbers(const std::vector<Message> &m) {
    std::vector<uint32_t> out;
    for (const auto &x : m) out.push_back(x.msg);
    return out;
  }

  // Declared before the parent window, so they outlive the controls' last messages.
  std::vector<Message> got_;
  std::function<void(const Message &)> hook_;  // runs for each message, on arrival
  intptr_t answer_ = 0;
  QTemporaryDir dir_;
  QWidget parent_;
  plat::ui::MessagePort *port_ = nullptr;
};

inline QColor PixelAt(QWidget &w, int x, int y) { return w.grab().toImage().pixelColor(x, y); }

}  // namespace controls_test
