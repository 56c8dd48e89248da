// Drawing an effect text: lines laid out in a rectangle (alignment, layout, word wrap, row pitch)
// and drawn with a text effect: the fill (font colour, gradient or texture picture), outline,
// spray, noise, blur, shadow, mirrors, angle and the overall alpha. The fading texts and the effect text
// objects all draw through here. User-interface thread only.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

#include "autorun/values.h"

namespace autorun {

// Lines broken to a width: each line's text and width, the step from one row to the next, and
// the block's height (an empty text measures as one row).
struct TextBlock {
  QStringList lines;
  std::vector<int> widths;
  int lineStep = 0;
  int height = 0;
  int width = 0;  // of the widest line
};

// text's lines (CR LF, LF or CR separated; one line when !multiLine, its breaks as blanks) broken
// at words to width when wordWrap. rowPitch adds that percent of the font's height between rows.
TextBlock LayOutText(const QString &text, const QFont &font, int width, bool multiLine, bool wordWrap, int rowPitch);

struct EffectTextLook {
  QFont font;
  Color color = 0;         // the font colour
  uint8_t alignment = 0;   // 0 left, 1 right, 2 centre
  bool smooth = true;      // anti-aliased (every quality but "none")
};

// Draws block with effect inside rect, its first row at top (absolute, may lie outside rect).
void DrawEffectText(QPainter &painter, const QRect &rect, const TextBlock &block, int top, const EffectTextLook &look,
                    const TextEffect &effect);

// The top of a block of height h in rect for layout 0 top, 1 centre, 2 bottom.
int LayoutTop(const QRect &rect, int h, uint8_t layout);

// The background of an effect text: its colour unless transparent, then its picture
// (mode 0 tiled, 1 stretched, 2 centred, 3 at the top left).
void DrawEffectBackground(QPainter &painter, const QRect &rect, bool transparent, Color color, const Picture &picture,
                          uint8_t mode);

// The dotted gray frame of a graphic object in design mode.
void DrawDesignFrame(QPainter &painter, const QRect &rect);

}  // namespace autorun
