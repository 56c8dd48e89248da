// The faces of the fading figure kinds: Shape, Balloon, Note and FadeButton render their look into
// a 32-bit picture with alpha (Format_ARGB32, not premultiplied) of the control's size, which the
// fading picture control then shows at its overall alpha. Colours are drawn with a painter; the
// alpha bytes are written directly from the renderer's masks. User-interface thread.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include "autorun/figure_controls.h"

namespace autorun {

// A blank face: every pixel transparent black.
QImage NewFace(int w, int h);

// Word-wrapping label text in rect: alignment 0 left, 1 right, 2 centre; layout 0 top, 1 centre,
// 2 bottom (measured in the rectangle first). Tabs are expanded; '&' is no prefix.
void DrawLabelText(QPainter &painter, const QString &text, QRect rect, bool wordWrap, int layout, int alignment,
                   const QFont &font, const QColor &colour);

// Draws graphic onto face at (x, y) and raises each covered alpha byte to the graphic's alpha where
// that is higher; pixels outside the face are skipped.
void DrawWithAlphaMax(QImage &face, const QImage &graphic, int x, int y);

QImage RenderShapeFace(const ShapeControl &shape, int w, int h);
QImage RenderBalloonFace(const BalloonControl &balloon, int w, int h);
QImage RenderNoteFace(const NoteControl &note, int w, int h);
QImage RenderFadeButtonFace(const FadeButtonControl &button, int w, int h);

// The polygon points of a Shape figure (3-22) for a face of w x h with half pen width hp; empty for
// the figures that are not polygons.
std::vector<QPoint> ShapePolygon(int shape, int w, int h, int hp);

// One entry of the balloon's corner and tail tables: alpha in the upper 16 bits, the colour in the
// lower 16 (a palette entry below 256, else the average of the entries in its low and high byte).
uint32_t BalloonCornerEntry(int corner, int row, int col);  // corner 0 TL, 1 TR, 2 BR, 3 BL; 12 x 12
uint32_t BalloonTailEntry(int row, int col);                 // tail A, 22 rows x 18 columns

// The pin pictures of the Note decorations Bind (13) and Pad (14), drawn by the program.
QImage NotePinImage(int graphic);

}  // namespace autorun
