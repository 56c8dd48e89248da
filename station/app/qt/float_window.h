// CShowFrameVideo: a channel taken out of the main window into a small topmost window of its own.
// It holds one CVideoView for the picture, a title bar and a close button; a drag on any point of
// it moves it. The main window decides where the channel's preview goes: it is told when the
// window is resized (the preview follows) and when the close button hides it (the preview goes
// back to the main window).
//
// Threads: the UI thread. Lifetime: made by the main window the first time its channel floats,
// hidden and shown again afterwards, deleted with the main window (its parent).
#pragma once

#include <QWidget>

#include <functional>

#include "dragged_window.h"
#include "video_view.h"

namespace vexo::controls {
class CJButton;
class CStaticCaption;
}  // namespace vexo::controls

namespace station::app {

inline constexpr int kFloatTitleHeight = 22;
inline constexpr int kFloatWidth = 352, kFloatHeight = 288;

class CShowFrameVideo final : public DraggedWindow {
 public:
  using Hook = std::function<void(CShowFrameVideo &)>;
  // onResize: the view has a new size; onClose: the close button was pressed (before the hide).
  CShowFrameVideo(QWidget *mainWindow, Hook onResize, Hook onClose);

  CVideoView *View() const { return m_wndView; }
  vexo::controls::CJButton *CloseButton() const { return m_btnClose; }

  int m_nChannel = -1;

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  void OnClose();

  CVideoView *m_wndView;
  vexo::controls::CStaticCaption *m_capTitle;
  vexo::controls::CJButton *m_btnClose;
  Hook onResize_, onClose_;
};

}  // namespace station::app
