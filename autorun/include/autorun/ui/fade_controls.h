// The fading controls: AlphaPngImage shows a 32-bit face with an overall alpha; FadePngImage,
// FadeText and FadeLabel fade their alpha with one FadeState ticked every 25 ms by their own
// message timer, from creation to destruction. FadePngImage's alpha scales its face's alpha
// channel; FadeText's and FadeLabel's is the alpha of their text effect. User-interface thread.
#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>

#include "autorun/fade.h"
#include "autorun/ui/message_timer.h"

namespace autorun {

class AlphaPngImage : public QWidget {
 public:
  explicit AlphaPngImage(QWidget *parent = nullptr);

  // When a differs from Alpha: store it and update the shown face.
  void SetAlpha(int32_t a);
  int32_t Alpha() const { return alpha_; }
  // The source and the shown face become copies of png (as 32-bit non-premultiplied pixels);
  // the alpha is applied by the next update.
  void SetPng(const QImage &png);
  // The shown face becomes a copy of the source, then the alpha update.
  void ResetFromSource();
  const QImage &Shown() const { return shown_; }

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  void UpdateAlpha();

  QImage source_, shown_;
  int32_t alpha_ = 100;
};

class FadePngImage : public AlphaPngImage {
 public:
  explicit FadePngImage(QWidget *parent = nullptr);
  FadeState &fade() { return fade_; }

 private:
  FadeState fade_;
  MessageTimer timer_;
};

// The effect text of FadeText and FadeLabel: its lines drawn with the font and the text effect
// (transparent background, no auto-size, no lines at creation).
class FadeTextBase : public QWidget {
 public:
  FadeTextBase(bool multiLine, QWidget *parent);
  FadeState &fade() { return fade_; }
  TextEffect &effect() { return effect_; }
  void SetLines(const QStringList &lines);
  // The text's font; the effect's gradient starts at its colour.
  void SetTextFont(const Font &font);
  const QStringList &Lines() const { return lines_; }

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  bool multiLine_;
  QStringList lines_;
  Font font_;
  TextEffect effect_;
  FadeState fade_;
  MessageTimer timer_;
};

class FadeText : public FadeTextBase {
 public:
  explicit FadeText(QWidget *parent = nullptr) : FadeTextBase(true, parent) {}
};

class FadeLabel : public FadeTextBase {
 public:
  explicit FadeLabel(QWidget *parent = nullptr) : FadeTextBase(false, parent) {}
};

}  // namespace autorun
