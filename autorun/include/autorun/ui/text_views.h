// The views of the text kinds. The effect texts draw through the text effect (effect_text.h):
// Label and Text fade like the fading texts they are made of, a Link blends between its normal
// and its hot look while the mouse enters and leaves it and opens its address when clicked, and a
// ScrollText scrolls its lines upward on its own timer. The plain texts: a SimpleText that types
// its text out or scrolls it, a read-only TextBox and a read-only RichText.
//
// Timers are message timers on the process clock (tests move a manual clock). Nothing animates
// in design mode. User-interface thread only; a view points into its object's control and is
// freed before it (the page window frees its views first).
#pragma once

#include <QTextEdit>
#include <QWidget>

#include "autorun/records.h"
#include "autorun/text_controls.h"
#include "autorun/ui/effect_text.h"
#include "autorun/ui/fade_controls.h"
#include "autorun/ui/message_timer.h"

namespace autorun {

// The view of a text kind's object; null for the other kinds. An auto-sized Label or Text sets
// its control's size to its text first.
QWidget *BuildTextView(AuObject &object, QWidget *parent);

// Smallest interval of a timer: shorter ones would spin the user-interface thread.
inline constexpr int32_t kMinTimerMs = 10;

class LabelView : public FadeLabel {
 public:
  LabelView(LabelControl &label, QWidget *parent);

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  LabelControl &label_;
};

class TextView : public FadeText {
 public:
  TextView(TextControl &text, QWidget *parent);

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  TextControl &text_;
};

class LinkView : public QWidget {
 public:
  LinkView(LinkControl &link, QWidget *parent);
  // How far the hot look has come in: 0 normal, 1000 hot.
  int HotLevel() const { return hot_; }
  // The address or document a click opens: an address as it is ("www." taken as a web address),
  // anything else as a path inside the project folder; empty for none.
  static std::string Target(const std::string &url);

 protected:
  void paintEvent(QPaintEvent *) override;
  void enterEvent(QEnterEvent *) override;
  void leaveEvent(QEvent *) override;
  void mouseReleaseEvent(QMouseEvent *) override;

 private:
  void MoveTo(int goal);
  void Step();

  LinkControl &link_;
  int hot_ = 0, goal_ = 0;
  MessageTimer timer_;
};

class ScrollTextView : public QWidget {
 public:
  ScrollTextView(ScrollTextControl &scroll, QWidget *parent);
  int Offset() const { return offset_; }  // pixels scrolled in this pass
  int Passes() const { return passes_; }  // passes finished
  bool Scrolling() const { return timer_.Enabled(); }
  // The top of the first line now.
  int TextTop() const;

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  void Step();
  TextBlock Block() const;

  ScrollTextControl &scroll_;
  int offset_ = 0, passes_ = 0;
  bool pausing_ = false;
  MessageTimer timer_;
};

class SimpleTextView : public QWidget {
 public:
  SimpleTextView(SimpleTextControl &text, QWidget *parent);
  // The text shown now and the top of its block (animated texts).
  QString ShownText() const;
  int TextTop() const;

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  void Tick();
  int TextHeight(const QString &text) const;
  int Flags() const;

  SimpleTextControl &text_;
  MessageTimer timer_;
};

// The read-only text boxes. The rich text shows a document in rich text format with its
// formatting (fonts, sizes, colours, bold, italic, underline, paragraph alignment and bullets);
// attributes the document leaves open are the control's (its font, font colour and alignment).
// Anything else is shown as plain text.
QTextEdit *MakeTextBoxView(TextBoxControl &box, QWidget *parent);
QTextEdit *MakeRichTextView(RichTextControl &rich, QWidget *parent);
// Shows the rich text's document in edit, with the object's look; also after ObjectLoadFile.
void ShowRichText(QTextEdit *edit, const RichTextControl &rich);

// The formatted text of a read document put into a text document, replacing what it held;
// alignment is what paragraphs without their own take. And back: a text document's formatted text
// as a rich-text document, every run with its font, size and colour spelled out (the document's
// default font where a run has none), so that it shows alike wherever it is read.
void FillTextDocument(QTextDocument &target, const RichDocument &source, uint8_t alignment);
RichDocument RichDocumentOf(const QTextDocument &source);
// The font a text of format shows in, where base is the document's default font: what the format
// sets, the rest from base.
QFont FontOfFormat(const QTextCharFormat &format, const QFont &base);

}  // namespace autorun
