// The channel tree: filling, the right click and dropped data.
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <cstring>

#include "platform/ui/messages.h"
#include "platform/ui/test_app.h"
#include "station/core/string_table.h"
#include "station/ui/channel_tree.h"

namespace station::ui {
namespace {

// Constructs the test application in a base class, because bases are built before members, so it
// exists before window_ and any other widget is created.
struct AppFirst {
  AppFirst() { plat::ui::test::App(); }
};

// The fixture's member order matters: window_ is destroyed before config_ and got_, so the tree
// and the message port go away while the context channel they point at and the list they append to
// still exist.
class TreeTest : public ::testing::Test, private AppFirst {
 protected:
  void SetUp() override {
    SetDefaultConfig(config_, kLangEnglish);
    std::strcpy(config_.global.szStationName, "Gate house");
    // Set to 7 rather than left at its default, so that a right click setting it to 3 or clearing
    // it to -1 shows up as a change.
    config_.global.nTreeContextChannel = 7;
    window_.resize(300, 400);
    // Every message sent or posted to the window is recorded in got_ and answered with 0.
    new plat::ui::MessagePort(&window_, [this](const plat::ui::Message &m) {
      got_.push_back(m);
      return intptr_t{0};
    });
    tree_ = new CBkTreeCtrl(&window_);
    tree_->setGeometry(0, 0, 200, 380);
    // The tree writes the channel under a right click through this pointer, so the tests read the
    // result straight from config_.
    tree_->m_pContextChannel = &config_.global.nTreeContextChannel;
    tree_->RegisterDropTarget();
    window_.show();
    // Item rectangles and mouse clicks only match what is drawn once the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  // visualItemRect is in viewport coordinates, the same space RightClick uses when it clicks on
  // viewport().
  QPoint PointOf(QTreeWidgetItem *item) { return tree_->visualItemRect(item).center(); }
  void RightClick(QPoint at) {
    QTest::mouseClick(tree_->viewport(), Qt::RightButton, {}, at);
    // Flushes posted events so that messages the tree posts rather than sends are already in got_
    // when the test checks.
    QApplication::sendPostedEvents();
  }

  std::vector<plat::ui::Message> got_;
  StationConfig config_{};
  QWidget window_;
  CBkTreeCtrl *tree_ = nullptr;
};

TEST_F(TreeTest, WithoutChannelsOnlyTheBoldStationNameShows) {
  FillChannelTree(*tree_, config_, 0);
  ASSERT_EQ(1, tree_->topLevelItemCount());
  QTreeWidgetItem *root = tree_->topLevelItem(0);
  EXPECT_EQ("Gate house", root->text(0));
  EXPECT_TRUE(root->font(0).bold());
  EXPECT_EQ(0, root->childCount());
  // Filling again rebuilds: one root, the channels in order with their indexes.
  FillChannelTree(*tree_, config_, 4);
  ASSERT_EQ(1, tree_->topLevelItemCount());
  root = tree_->topLevelItem(0);
  ASSERT_EQ(4, root->childCount());
  EXPECT_TRUE(root->isExpanded());
  // Child 2 is the third channel, so its label counts from one and is zero-padded to two digits,
  // while ChannelOfItem gives back the zero-based index.
  EXPECT_EQ("CH03", root->child(2)->text(0));
  EXPECT_EQ(2, ChannelOfItem(root->child(2)));
  EXPECT_EQ(-1, ChannelOfItem(root));
}

// A right click on child 3 posts WM_TREE_RCLICK with the channel index 3 in wParam and 0 in
// lParam, stores 3 as the context channel and makes that item current.
TEST_F(TreeTest, RightClickOnAChannelPostsItAndKeepsItAsContext) {
  FillChannelTree(*tree_, config_, 4);
  QTreeWidgetItem *root = tree_->topLevelItem(0);
  RightClick(PointOf(root->child(3)));
  ASSERT_EQ(1u, got_.size());
  EXPECT_EQ(WM_TREE_RCLICK, got_[0].msg);
  EXPECT_EQ(3u, got_[0].wParam);
  EXPECT_EQ(0, got_[0].lParam);
  EXPECT_EQ(3, config_.global.nTreeContextChannel);
  EXPECT_EQ(root->child(3), tree_->currentItem());

  got_.clear();
  // The root row and the point (100, 370) are both checked; the second is below the five rows in
  // the 380-pixel-high tree. Neither posts anything, and each leaves the context channel at -1.
  for (QPoint at : {PointOf(root), QPoint(100, 370)}) {
    RightClick(at);
    EXPECT_TRUE(got_.empty());
    EXPECT_EQ(-1, config_.global.nTreeContextChannel);
  }
}

// Enter is accepted for both kinds of data. Only text is then accepted over the tree, with a copy
// action, and on the drop. A local file URL is refused at both steps.
TEST_F(TreeTest, DraggedTextIsTakenAndFilesAreRefused) {
  FillChannelTree(*tree_, config_, 2);
  struct Case {
    bool text;
    bool accepted;
  } cases[] = {{true, true}, {false, false}};
  for (const Case &c : cases) {
    QMimeData data;
    if (c.text)
      data.setText("CH01");
    else
      data.setUrls({QUrl::fromLocalFile("/tmp/a.avi")});
    // The positions are in the tree's own coordinates, because the events are sent to tree_ itself
    // rather than to its viewport.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree_, &enter);
    EXPECT_TRUE(enter.isAccepted()) << "taken in, so that the over answers decide";
    QDragMoveEvent over(QPoint(20, 30), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree_, &over);
    EXPECT_EQ(c.accepted, over.isAccepted()) << "over: copy for text, no drop otherwise";
    if (c.accepted) {
      EXPECT_EQ(Qt::CopyAction, over.dropAction());
    }
    QDropEvent drop(QPointF(20, 30), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree_, &drop);
    EXPECT_EQ(c.accepted, drop.isAccepted());
  }
  EXPECT_EQ(2, tree_->topLevelItem(0)->childCount()) << "dropped text changes nothing";
}

// A port whose handler answers 0 to every message leaves the drop target nothing to accept with,
// so a move carrying text is refused.
TEST_F(TreeTest, AWindowWithoutHandlersRefusesTheDrag) {
  QWidget plain(&window_);
  new plat::ui::MessagePort(&plain, [](const plat::ui::Message &) { return intptr_t{0}; });
  COleDropTargetEx target(&plain);
  // Registering succeeds only once per widget; a second Register on the same widget returns false.
  EXPECT_TRUE(target.Register(&plain));
  EXPECT_FALSE(target.Register(&plain));
  QMimeData data;
  data.setText("x");
  QDragMoveEvent over(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&plain, &over);
  EXPECT_FALSE(over.isAccepted());
}

}  // namespace
}  // namespace station::ui
