// The design surface: the window on which the user edits the loaded page. It is dressed like the
// page (caption strip, a mock menu strip when the page has a menu, a copy of the status bar) and
// its client area is one picture: a snapshot of the live page window's objects, painted with the
// page's own views, over which it draws the selection handles, the primary object's frames and
// the rubber band. Mouse and keyboard work is applied to the records and controls of the live page
// window; then the snapshot is taken again.
//
// Owned by the main window (a Qt child of its design host); user-interface thread only. It keeps
// pointers into the loaded page's records only for the length of one gesture.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>

#include "autorun/designer/design_geometry.h"

class QMenu;

namespace autorun {

class DesignerMainWindow;

class DesignSurface : public QWidget {
 public:
  DesignSurface(DesignerMainWindow &main, QWidget *parent);

  QWidget *Picture() const { return picture_; }     // the client picture (mouse work happens here)
  QWidget *MenuStrip() const { return menuStrip_; } // the mock menu strip
  QWidget *StatusCopy() const { return statusCopy_; }
  QMenu *Popup() const { return popup_; }
  const QImage &Snapshot() const { return snapshot_; }     // the live page's objects, unmarked
  QImage Rendered() const;                                  // the picture as drawn, marks included

  void RefreshDesignSurface();
  void MirrorPageFrame();
  void DrawMockMenuBar();

  // Surface coordinates count from the top-left of the page's client area (the snapshot).
  QPoint SurfaceOrigin(const AuObject &object) const;
  SurfaceRect VisibleObjectRect(const AuObject &object) const;
  int HitTest(QPoint point, const AuObject &object) const;
  AuObject *ObjectAt(QPoint point) const;
  AuObject *ContainerAt(QPoint point) const;

  bool CreateFromPalette(QPoint point);
  void AlignMarkedObjects(int mode);  // 0 left, 1 right, 2 centre, 3 top, 4 bottom, 5 vertical centre
  void AlignToGrid();
  void MoveMarkedObjects(int dx, int dy);
  void ResizeMarkedObjects(int dx, int dy);
  void BringToFront();
  void SendToBack();
  void NewTabSheet();
  void SyncTreeSelection();

  // The gestures on the picture; points in picture coordinates.
  void MouseDown(QPoint point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void MouseMove(QPoint point, Qt::MouseButtons buttons);
  void MouseUp(QPoint point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  // The keyboard sink's keys; true when handled.
  bool KeyPress(int key, Qt::KeyboardModifiers modifiers);
  void KeyRelease(int key);

  int dragState = -1;  // -1 idle, 0 rubber band, 1 an object was just picked, 2 moving or resizing
  QRect RubberBand() const { return band_; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  // Visits the loaded page's objects in search order (children before their parent, the last
  // child first, only a notebook's active sheet) until visit returns true; the root is last.
  AuObject *Search(const std::function<bool(AuObject &)> &visit) const;
  // Every object of the page, children before their parent, first child first (the root excluded).
  void ForEachPostOrder(const std::function<void(AuObject &)> &visit) const;
  std::vector<AuObject *> MarkedSiblingsOfPrimary() const;
  void DrawMarks(QImage &image) const;
  void LayOutParts();
  void ApplyDelta(int dx, int dy);
  // Moves (or resizes) the marked siblings of the primary object by whole pixels, without grid rules.
  void ShiftMarked(int dx, int dy, bool resize);
  // Bring to Front (toFront) or Send to Back of the primary object among its siblings.
  void MovePrimaryInParent(bool toFront);

  DesignerMainWindow &main_;
  QWidget *picture_;
  QWidget *menuStrip_;
  QWidget *statusCopy_;
  QMenu *popup_;
  QImage snapshot_;
  QImage menuImage_;
  int captionHeight_ = 0;
  int hitCode_ = 0;
  QPoint anchor_, downPoint_;
  QRect band_;
  bool dragged_ = false;
  bool creating_ = false;
  bool settingUp_ = false;
};

}  // namespace autorun
