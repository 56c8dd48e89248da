// Message dispatch: messages posted from any thread reach the port's thread in order, sends
// answer at once, and a port that goes away takes its queued messages with it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>

#include <memory>
#include <thread>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/ui/test_app.h"

namespace {

using plat::ui::test::App;

using plat::ui::Message;

TEST(MessagePort, PostedMessagesArriveOnTheOwnersThreadInOrder) {
  App();
  QObject owner;
  std::vector<Message> got;
  std::vector<QThread *> threads;
  // The port is a child of owner, which deletes it at the end of the test.
  auto *port = new plat::ui::MessagePort(&owner, [&](const Message &m) {
    got.push_back(m);
    threads.push_back(QThread::currentThread());
    return intptr_t{7};
  });
  const plat::WindowHandle h = port->Handle();
  ASSERT_NE(nullptr, h);
  // The constructor also stores the handle as a property on the owner.
  EXPECT_EQ(h, plat::ui::HandleOf(&owner));

  std::thread poster([h] {
    for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(plat::ui::PostMessage(h, 0x52D + i, i, -static_cast<intptr_t>(i)));
  });
  poster.join();
  // Posting only queues an event; the handler runs when this thread processes posted events.
  EXPECT_TRUE(got.empty()) << "posting never calls the handler on the poster's thread";
  QApplication::sendPostedEvents();
  ASSERT_EQ(3u, got.size());
  for (uint32_t i = 0; i < 3; ++i) {
    // Each message carries distinct values, so this checks both order and content.
    EXPECT_EQ(0x52D + i, got[i].msg);
    EXPECT_EQ(i, got[i].wParam);
    EXPECT_EQ(-static_cast<intptr_t>(i), got[i].lParam);
    // The handler ran on the owner's thread, not on the poster's.
    EXPECT_EQ(owner.thread(), threads[i]);
  }

  // On the port's own thread, SendMessage calls the handler directly and returns its result.
  EXPECT_EQ(7, plat::ui::SendMessage(h, 0x111, 1, 2));
  EXPECT_EQ(4u, got.size());
}

// The libraries without Qt (the playback library's end-of-file message) post through the
// platform's window table alone.
TEST(MessagePort, PostsFromTheWindowTableArriveLikePostMessage) {
  App();
  QObject owner;
  std::vector<Message> got;
  auto *port = new plat::ui::MessagePort(&owner, [&](const Message &m) {
    got.push_back(m);
    return intptr_t{0};
  });
  const plat::WindowHandle h = port->Handle();
  std::thread poster([h] { EXPECT_TRUE(plat::PostWindowMessage(h, 1230, 5, 0)); });
  poster.join();
  EXPECT_TRUE(got.empty());
  QApplication::sendPostedEvents();
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(1230u, got[0].msg);
  EXPECT_EQ(5u, got[0].wParam);
  // Deleting the port unregisters its handle, so posts to it afterwards fail.
  delete port;
  EXPECT_FALSE(plat::PostWindowMessage(h, 1230, 5, 0));
  EXPECT_FALSE(plat::PostWindowMessage(nullptr, 1230, 5, 0));
}

TEST(MessagePort, UnknownAndGoneHandlesFindNoWindow) {
  App();
  int handled = 0;
  auto owner = std::make_unique<QObject>();
  auto *port = new plat::ui::MessagePort(owner.get(), [&](const Message &) { return ++handled; });
  const plat::WindowHandle h = port->Handle();
  EXPECT_TRUE(plat::ui::PostMessage(h, 1, 0, 0));
  // Qt drops the events still queued for a deleted object, so the handler must never run.
  owner.reset();  // destroys the port with a message still queued
  QApplication::sendPostedEvents();
  EXPECT_EQ(0, handled);
  EXPECT_FALSE(plat::ui::PostMessage(h, 1, 0, 0));
  // A handle that is no longer registered answers 0.
  EXPECT_EQ(0, plat::ui::SendMessage(h, 1, 0, 0));
  EXPECT_FALSE(plat::ui::PostMessage(nullptr, 1, 0, 0));
}

TEST(MessagePort, ControlsFindTheirParentsHandleAndEachOtherById) {
  App();
  QWidget top;
  auto *port = new plat::ui::MessagePort(&top, [](const Message &) { return intptr_t{0}; });
  auto *panel = new QWidget(&top);
  auto *button = new QWidget(panel);
  plat::ui::SetControlId(button, 1002);
  EXPECT_EQ(port->Handle(), plat::ui::ParentHandleOf(button));
  // ParentHandleOf starts from the parent widget, so a widget's own handle is not found.
  EXPECT_EQ(nullptr, plat::ui::ParentHandleOf(&top));
  EXPECT_EQ(1002, plat::ui::ControlId(button));
  // A widget with no id reports 0.
  EXPECT_EQ(0, plat::ui::ControlId(panel));
  EXPECT_EQ(button, plat::ui::FindControl(&top, 1002));
  EXPECT_EQ(nullptr, plat::ui::FindControl(&top, 1003));
}

TEST(Fonts, DesignFamiliesMapToInstalledOnes) {
  App();
  EXPECT_EQ("Liberation Sans", plat::ui::MapFontFamily("Arial"));
  EXPECT_EQ("Liberation Sans", plat::ui::MapFontFamily("Microsoft Sans Serif"));
  EXPECT_EQ("WenQuanYi Micro Hei", plat::ui::MapFontFamily(QString::fromUtf8("微软雅黑")));
  // A negative height is the character height, so -14 gives 14 pixels, and weight 700 is bold.
  const QFont f = plat::ui::MakeFont("Arial", -14, 700);
  EXPECT_EQ(14, f.pixelSize());
  EXPECT_EQ(QFont::Bold, f.weight());
  // This passes only where Liberation Sans is installed.
  EXPECT_EQ("Liberation Sans", QFontInfo(f).family());
}

TEST(Bitmaps, MissingResourceIsANullPixmap) {
  App();
  // No file exists for this id, so the reader yields a null image.
  EXPECT_TRUE(plat::ui::LoadBitmap(999999).isNull());
  EXPECT_TRUE(plat::ui::LoadBitmapFile("/nonexistent/main_top.dll").isNull());
}

}  // namespace
