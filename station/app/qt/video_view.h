// CVideoView: one channel view of the main window. It is the capture library's video target for
// the channel it shows (the library presents the preview into it from its preview thread) and it
// reports clicks, double clicks, the context menu and drops to the main window as messages. A view
// starts a drag of its channel, and takes drops through its COleDropTargetEx.
//
// Threads: the UI thread, except Present (the preview thread), as for every VideoWidget.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>

#include <cstdint>
#include <functional>
#include <span>

#include "platform/ui/messages.h"
#include "platform/ui/video_widget.h"
#include "station/ui/drop_target.h"

namespace station::app {

inline constexpr uint32_t WM_VIEW_CLICK = 0x465;
inline constexpr uint32_t WM_VIEW_DBLCLK = 0x466;
inline constexpr uint32_t WM_VIEW_MENU = 0x468;
inline constexpr uint32_t WM_VIEW_DROP_SELF = 0x785;

// The drag data of a view: its channel and its slot (two 32-bit ints) and a zero byte.
inline constexpr int kViewDragBytes = 9;
inline constexpr const char *kViewDragMime = "text/plain";

class CVideoView : public plat::ui::VideoWidget {
 public:
  // The owner's answer to a drop of data on this view (1 done, 0 refused).
  using DropHandler = std::function<intptr_t(CVideoView &target, std::span<const uint8_t> data)>;

  explicit CVideoView(QWidget *parent);

  // The view's message port (drop target messages), and the handle posted as the view.
  plat::WindowHandle PortHandle() const { return port_->Handle(); }
  // Once, when the view gets its channel.
  void RegisterDropTarget();
  void SetDropHandler(DropHandler handler) { onDrop_ = std::move(handler); }
  // What the owner draws over the view after its picture or idle picture (the record dot), with
  // the area repainted in the view's coordinates.
  using PaintOverHook = std::function<void(CVideoView &view, QPainter &painter, const QRegion &dirty)>;
  void SetPaintOver(PaintOverHook paint) { paintOver_ = std::move(paint); }
  // The idle picture the view shows without a preview (null: the plain background); owned by the
  // main window, which outlives its views.
  void SetIdlePicture(const QImage *picture) { idle_ = picture; }

  QWidget *m_pOwner = nullptr;
  int m_bSilent = 0;
  int m_bShowsVideo = 0;
  int m_bDragging = 0;
  int m_nSlot = -1;
  int m_nChannel = -1;
  int m_bActive = 0;
  int m_bDropRegistered = 0;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void PaintOver(QPainter &painter, const QRegion &dirty) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;

 private:
  intptr_t OnMessage(const plat::ui::Message &message);
  intptr_t OnDragOver(const station::ui::COleDropInfo &info);
  intptr_t OnDrop(const station::ui::COleDropInfo &info);
  void PostToMainWindow(uint32_t msg);
  void StartDrag();

  plat::ui::MessagePort *port_;
  station::ui::COleDropTargetEx *m_pDropTarget;
  DropHandler onDrop_;
  PaintOverHook paintOver_;
  const QImage *idle_ = nullptr;
  QPoint pressAt_;
  bool pressed_ = false;
};

}  // namespace station::app
