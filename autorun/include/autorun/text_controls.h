// The text kinds' settings and class blocks, without drawing: the effect texts (Label, Text, Link,
// ScrollText), whose views draw them with the text effect, and the plain texts (SimpleText,
// TextBox, RichText). The SimpleText's animation steps live here too (SimpleTextAnimation), so
// that the view only ticks them and measures the text.
//
// User-interface thread only; a control is owned by its object record, and its view (built after
// the page has loaded) reads its settings and never outlives it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "autorun/object_kinds.h"
#include "autorun/values.h"

namespace autorun {

inline constexpr Color kClWindow = static_cast<Color>(0xFF000005);
inline constexpr Color kClBlue = 0x00FF0000;
inline constexpr Color kClWhite = 0x00FFFFFF;

// The look of an effect text: how its lines sit in the control and what is behind them.
struct EffectParams {
  uint8_t alignment = 0;       // 0 left, 1 right, 2 centre
  uint8_t layout = 0;          // 0 top, 1 centre, 2 bottom
  bool transparent = false;
  uint8_t quality = 0;         // 0 high, 1 normal, 2 low, 3 none (no smoothing)
  Color backColor = kClBtnFace;
  Picture backGround;
  uint8_t backGroundMode = 0;  // 0 tiled, 1 stretched, 2 centre, 3 normal
  TextEffect fontEffect;
  // Multi-line texts only.
  std::string lines;           // CR LF separated
  bool wordWrap = false;
  int16_t rowPitch = 0;        // extra space between rows, percent of the font's height (-100 to 150)
  uint8_t labelEffect = 0;     // 0 only a line, 1 until the next label
  bool operator==(const EffectParams &) const = default;
};

// Label (12): a one-line effect text that fades.
class LabelControl : public ObjectControl {
 public:
  LabelControl();
  EffectParams effect;
  bool autoSize = true;
  int32_t border = 0;  // margin around the text
  std::string caption = "New Label";
  Font font;
  FadeParams fade;

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

// Text (13): a multi-line effect text that fades.
class TextControl : public ObjectControl {
 public:
  TextControl();
  EffectParams text;
  bool autoSize = false;
  Color color = kClBtnFace;  // the background when not transparent
  Font font;
  int32_t border = 0;
  FadeParams fade;

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

// The look a Link takes while the mouse is over it.
struct HotLinkParams {
  Color backColor = kClBtnFace;
  Picture backGround;
  uint8_t backGroundMode = 0;
  Color color = kClBlue;       // the font colour
  bool fade = true;            // blend from one look to the other over fadeDelay
  int32_t fadeDelay = 600;     // milliseconds
  bool transparent = false;
  bool underLine = true;
  std::string url;             // opened by a click; empty: nothing
  TextEffect fontEffect;
  bool operator==(const HotLinkParams &) const = default;
};

// Link (11): a hot-link label.
class LinkControl : public ObjectControl {
 public:
  LinkControl();
  bool autoSize = false;
  int32_t border = 0;
  EffectParams effect;
  HotLinkParams hotLink;
  std::string caption = "New Link";
  Font font;

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

// ScrollText (10): lines scrolling upward while Active (run mode only).
class ScrollTextControl : public ObjectControl {
 public:
  ScrollTextControl();
  bool active = false;
  EffectParams text;
  bool fade = true;          // fade the text in and out over fadeHeight at the top and bottom edges
  int32_t fadeHeight = 10;
  Font font;
  int32_t headSpace = 0;     // blank pixels before the first line
  int32_t tailSpace = 60;    // blank pixels after the last line
  int32_t repeatCount = 0;   // passes; 0 for ever
  int32_t repeatDelay = 2000;
  int32_t scrollDelay = 60;  // milliseconds between steps
  int32_t scrollStep = 1;    // pixels per step

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

// The run state of an animated SimpleText: a timer interval, the phase, the progress count
// (characters typed or pixels scrolled) and the runs started.
class SimpleTextAnimation {
 public:
  enum Phase { kRunning = 0, kWaiting = 1, kScrolledOut = 2 };
  struct Settings {
    int32_t style = 0;          // 0 input (type the text out), 1 scroll upward
    int32_t step = 1;
    int32_t interval = 25;
    int32_t delay = 2000;
    bool fromBottom = true;
    int32_t repeatCount = 0;    // 0 for ever
    bool operator==(const Settings &) const = default;
  };

  explicit SimpleTextAnimation(const Settings *settings) : s_(settings) {}
  // Back to the start: waiting for the first run, the timer at the delay.
  void Restart();
  // One timer event; false after the last run (nothing changes, no repaint).
  bool Tick();
  // What painting found: the whole caption is shown (input), or the text's top has passed the
  // client top by its height (scroll). Both start the pause of the delay.
  void InputComplete();
  void ScrolledOut();

  int phase() const { return phase_; }
  int32_t progress() const { return progress_; }
  int32_t runs() const { return runs_; }
  int32_t interval() const { return interval_; }  // the timer's interval now

 private:
  const Settings *s_;
  int phase_ = kWaiting;
  int32_t progress_ = 0;
  int32_t runs_ = 0;
  int32_t interval_ = s_->delay;
};

// SimpleText (9): a label that can type its text out or scroll it upward.
class SimpleTextControl : public ObjectControl {
 public:
  SimpleTextControl();
  std::string caption;
  Font font;
  uint8_t alignment = 0;  // 0 left, 1 right, 2 centre
  uint8_t layout = 0;     // 0 top, 1 centre, 2 bottom; not applied while animated
  Color color = kClBtnFace;
  bool transparent = true;
  bool animated = false;
  SimpleTextAnimation::Settings anim;
  SimpleTextAnimation run{&anim};

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

// The settings the two read-only text boxes share.
struct TextBoxLook {
  Font font;
  uint8_t alignment = 0;    // 0 left, 1 right, 2 centre
  bool wordWrap = true;
  uint8_t scrollBars = 2;   // 0 none, 1 horizontal, 2 vertical, 3 both
  Color color = kClWindow;
  uint8_t borderStyle = 1;  // 0 none, 1 single
  bool tabStop = false;
};

// TextBox (23): a read-only multi-line text box.
class TextBoxControl : public ObjectControl {
 public:
  TextBoxControl();
  std::string text;
  TextBoxLook look;

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

// RichText (24): a read-only rich-text box. The document keeps the stored bytes as they are.
class RichTextControl : public ObjectControl {
 public:
  RichTextControl();
  std::string document;
  TextBoxLook look;
  bool plainText = false;

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

// Empties rich's document and, in the player or the designer's preview, loads the project-relative
// file into it as it is (bytes unchanged); false when nothing was loaded.
bool LoadProjectRichText(RichTextControl &rich, const std::string &relative);

// The control of a text kind; null for the other kinds.
std::unique_ptr<ObjectControl> MakeTextControl(uint8_t kind);

// A rich-text document read into its formatted text: paragraphs of runs, each run one format.
// Fonts and colours are indices into the document's tables; -1 leaves the attribute to the
// control (its font's name, or its font's colour). halfPoints 0 leaves the size to the control.
struct RichFormat {
  int font = -1;
  int halfPoints = 0;
  int color = -1;
  uint8_t style = 0;  // Font::Style bits (bold, italic, underline)
  bool operator==(const RichFormat &) const = default;
};
struct RichRun {
  RichFormat format;
  std::string text;  // UTF-8; "\n" is a line break inside the paragraph
};
struct RichParagraph {
  int alignment = -1;  // 0 left, 1 right, 2 centre; -1 the control's alignment
  bool bullet = false;
  std::vector<RichRun> runs;
};
struct RichDocument {
  std::vector<std::string> fonts;
  std::vector<Color> colors;  // plain RGB
  std::vector<RichParagraph> paragraphs;
};

// Reads a document in rich text format (it starts with "{\rtf"); false, with doc empty, for
// anything else. Character formatting follows the groups, paragraph formatting lasts until \pard;
// nesting deeper than 1000 groups is taken as plain characters, and tables hold at most 4096
// entries, so a hostile document costs memory in proportion to its length only. Escaped
// characters are Windows-1252 or \u code units (surrogate pairs joined).
bool ParseRichText(const std::string &document, RichDocument &doc);
// The document in rich text format: a font and a colour table of what the runs use, then each
// paragraph with its alignment (and bullet) and its runs, each run with all its attributes.
// ParseRichText reads back what it writes.
std::string WriteRichText(const RichDocument &doc);

// The text a rich-text document shows when it cannot be shown as formatted text: for a document
// in rich text format its plain text (groups that are not text skipped, paragraphs as line
// breaks, a bullet paragraph starting with a bullet and a tab), anything else as it is. isRtf
// tells which.
std::string RichTextPlainText(const std::string &document, bool *isRtf = nullptr);

}  // namespace autorun
