// BitmapStrip, CBitWnd and CBitSlider: a strip of equal frames in one bitmap, a small window that
// shows one frame of a strip and changes it on hover, press and release (a push or toggle button),
// and a horizontal slider whose channel is painted from two bitmaps and whose thumb is a CBitWnd.
//
// Threads: user-interface thread only.
#pragma once

#include <QCursor>
#include <QPixmap>
#include <QRect>
#include <QSlider>
#include <QWidget>

#include <memory>
#include <optional>

namespace vexo::controls {

// Frames of one bitmap, stacked top to bottom when the bitmap is narrower than high, else side by
// side. A bitmap that does not load gives a strip of size 0 and no frames.
struct BitmapStrip {
  int count = 0;
  int cellWidth = 0;
  int cellHeight = 0;
  int vertical = 0;
  int x = 0, y = 0;
  QPixmap bitmap;

  // cellWidth / cellHeight 0: the bitmap's width / height.
  static std::unique_ptr<BitmapStrip> Load(int bitmapId, int cellWidth = 0, int cellHeight = 0);
  static std::unique_ptr<BitmapStrip> FromPixmap(QPixmap pixmap, int cellWidth = 0, int cellHeight = 0);
  // Where frame k lies in the bitmap.
  QRect Frame(int k) const;
};

class CBitWnd : public QWidget {
 public:
  explicit CBitWnd(QWidget *parent = nullptr, int controlId = 0);

  // Replaces the strip by an owned one loaded from bitmapId and resizes to one frame.
  void LoadStrip(int bitmapId, int cellWidth, int cellHeight);
  void SetStrip(std::unique_ptr<BitmapStrip> strip);
  const BitmapStrip *Strip() const { return m_pStrip.get(); }

  int m_nFrame = 0;          // 0 normal, 1 hover, 2 pressed or checked
  int m_bChecked = 0;
  int m_bToggle = 0;
  int m_bForwardMouse = 0;   // mouse moves, presses and releases go on to the parent widget
  int m_bCommandOnPress = 0; // WM_COMMAND to the parent on press (else on release)
  std::optional<QCursor> m_hCursor;
  void SetCursor(std::optional<QCursor> cursor);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;

 private:
  void Forward(QMouseEvent *event);
  void SendCommand();
  std::unique_ptr<BitmapStrip> m_pStrip;
};

// Where the thumb window goes: centred on the trackbar's own thumb rectangle along the track, at
// thumbOffset across it. Halves truncate toward zero.
QRect SliderThumbRect(const QRect &trackbarThumb, QSize thumbSize, int thumbOffset, bool horizontal);

class CBitSlider : public QSlider {
 public:
  explicit CBitSlider(QWidget *parent = nullptr, int controlId = 0);

  // Once: the thumb window with its strip (569, frames of 6 by 12) and the tooltip.
  void CreateThumb();
  // The channel bitmaps (570 below the thumb, 571 above it); the slider takes 570's size.
  void LoadTrackBitmaps();
  void UpdateTipText();
  void FreeStrips();

  CBitWnd *Thumb() { return m_wndThumb; }
  int m_nThumbOffset = 0;
  std::optional<QCursor> m_hCursor;
  void SetCursor(std::optional<QCursor> cursor);
  // The thumb window's rectangle for the current position (valid once the thumb exists).
  QRect ThumbRect() const;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void PlaceThumb();
  CBitWnd *m_wndThumb = nullptr;
  std::unique_ptr<BitmapStrip> m_pTrackLow;
  std::unique_ptr<BitmapStrip> m_pTrackHigh;
};

}  // namespace vexo::controls
