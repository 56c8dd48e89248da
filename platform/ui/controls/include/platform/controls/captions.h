// Captions and labels: CStaticCaption paints a tiled bitmap (or white) behind one line of text in
// its own font and colour and can post a channel message when clicked; CFreshCaption paints a text
// member the owner assigns (clock captions: no window-text round trip); CLabel is a label with its
// own font, colour and background that can act as a hyperlink.
//
// Threads: user-interface thread only.
#pragma once

#include <QBrush>
#include <QColor>
#include <QCursor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

namespace vexo::controls {

// Posted to the top-level window when a clickable caption is clicked: wParam the caption's
// channel, lParam the caption object.
inline constexpr uint32_t WM_CHANNEL_RECORD_TOGGLE = 0x7EC;

// What the two caption classes share: fields, painting and the click.
class CaptionBase : public QWidget {
 public:
  explicit CaptionBase(QWidget *parent, int controlId);

  int m_nChannel = 0;
  int m_bClickable = 0;
  // Sets m_bClickable; a caption that takes no clicks lets the mouse through to what lies below.
  void SetClickable(int clickable);
  std::optional<QBrush> m_brush;  // none: nothing is filled
  std::optional<QFont> m_font;    // none: the default GUI font
  QColor m_crText{0, 0, 0};
  int m_nIndent = 0;
  int m_bNoFill = 0;

 protected:
  // Fills (unless skipped) and draws text: one line, vertically centred, left aligned after the
  // indent, ended with an ellipsis when it does not fit.
  void PaintCaption(const QString &text, bool fill);
  void mousePressEvent(class QMouseEvent *event) override;
};

class CStaticCaption : public CaptionBase {
 public:
  explicit CStaticCaption(QWidget *parent = nullptr, int controlId = 0);

  // A pattern brush of the bitmap resource; white when it does not load.
  void SetBackgroundBitmap(int bitmapId);
  // A pattern brush of the picture file, when the file exists (white when it does not load); the
  // font becomes the sans-serif face, height 20, weight 20.
  void SetBackgroundFile(const std::string &path);

  void SetText(const QString &text);
  QString Text() const { return m_text; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QString m_text;
};

class CFreshCaption : public CaptionBase {
 public:
  explicit CFreshCaption(QWidget *parent = nullptr, int controlId = 0);
  QString m_strText;  // assign, then update()

 protected:
  void paintEvent(QPaintEvent *event) override;
};

class CLabel : public QWidget {
 public:
  explicit CLabel(QWidget *parent = nullptr, int controlId = 0);

  void SetFontBold();
  void SetFontUnderline();
  void SetFontSize();  // character height 12
  void SetFontName(const QString &name);
  void SetText(const QString &text);
  QString Text() const { return m_text; }
  const QFont &Font() const { return m_font; }

  QColor m_crText;
  QBrush m_hBrush;
  std::optional<QCursor> m_hCursor;
  void SetCursor(std::optional<QCursor> cursor);
  QString m_strLink;
  // The notify style: without it the label does not take clicks.
  bool m_bNotify = false;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(class QMouseEvent *event) override;

 private:
  void Recreate();
  QString m_family;
  int m_height = -12;
  int m_weight = 0;
  bool m_underline = false;
  QFont m_font;
  QString m_text;
};

}  // namespace vexo::controls
