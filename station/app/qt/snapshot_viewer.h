// CDlgShowImage: the small floating window that shows a manual snapshot. The picture (already
// written to its BMP file by the snapshot command) is stretched into the window under a skinned
// caption with a save and a close button; a press anywhere drags the window. Save asks for a file
// name and writes the picture there as a BMP; saved or cancelled, the picture is freed and the
// window ends, as the close button ends it.
//
// Threads: the UI thread. Lifetime: made by the main window (its parent) for each snapshot and
// listed there. An ended window is hidden, its picture freed, and its end hook called (the main
// window forgets it and deletes it later); the main window's end deletes those still open.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "dragged_window.h"
#include "platform/ui/messages.h"
#include "station/alarm/snapshot.h"

namespace vexo::controls {
class CJButton;
class CStaticCaption;
}  // namespace vexo::controls

namespace station::app {

inline constexpr int kSnapshotViewerWidth = 352, kSnapshotViewerHeight = 288;
// From the main window's client top-left corner, in screen coordinates.
inline constexpr int kSnapshotViewerOffset = 50;
// Control ids and bitmaps of the window.
inline constexpr int kSnapshotCloseId = 1, kSnapshotSaveId = 1010, kSnapshotCaptionId = 1115, kSnapshotPictureId = 1116;
inline constexpr int kSnapshotCaptionBitmap = 328;
// The frame drawn round the client area.
inline constexpr QRgb kSnapshotFrameColour = 0xFF002863;  // RGB(0, 40, 99)

class CDlgShowImage final : public DraggedWindow {
 public:
  // Asks where to save the picture; an empty name means the user cancelled.
  using AskFileName = std::function<QString(QWidget *owner)>;
  // The save-file dialog: default extension "bmp", BMP filter, asks before overwriting.
  static QString AskBmpFileName(QWidget *owner);

  using EndHook = std::function<void(CDlgShowImage &)>;
  explicit CDlgShowImage(QWidget *owner, EndHook onEnd = {});
  ~CDlgShowImage() override;

  void SetAskFileName(AskFileName ask) { ask_ = std::move(ask); }

  // Takes the snapshot's picture (and the path of its file).
  void SetImage(std::unique_ptr<SnapshotImage> image);
  const SnapshotImage *Image() const { return image_.get(); }
  // True once the window has ended (save or close).
  bool Ended() const { return ended_; }

  vexo::controls::CJButton *SaveButton() const { return m_btnSave; }
  vexo::controls::CJButton *CloseButton() const { return m_btnClose; }
  vexo::controls::CStaticCaption *Caption() const { return m_capTitle; }
  QWidget *PictureArea() const { return m_stcPicture; }

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  intptr_t OnMessage(const plat::ui::Message &message);
  void OnSave();
  void EndDialog();

  plat::ui::MessagePort *port_;  // the buttons' commands come here, not to the main window
  AskFileName ask_ = &CDlgShowImage::AskBmpFileName;
  EndHook onEnd_;
  std::unique_ptr<SnapshotImage> image_;
  vexo::controls::CStaticCaption *m_capTitle;
  vexo::controls::CJButton *m_btnSave;
  vexo::controls::CJButton *m_btnClose;
  QWidget *m_stcPicture;
  bool ended_ = false;
};

}  // namespace station::app
