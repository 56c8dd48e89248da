// The views of the media player and slide show objects: a display area above a control bar.
// The media player's display paints the engine's latest video frame; the slide show's picture
// area paints the picture laid out by its image style, mid-transition through the transition's
// effect. Each view drives its control's timers from a 10 ms page timer on the process clock.
// Views are Qt children of the page; they point into their object's control, which outlives them.
#pragma once

#include <QImage>
#include <QWidget>

#include "autorun/media_controls.h"
#include "autorun/records.h"

namespace autorun {

// The view of a media player or slide show object; nullptr for any other kind.
QWidget *BuildMediaView(AuObject &object, QWidget *parent);

// A media player's view on its own (the full-screen media window).
QWidget *MakeMediaPlayerView(MediaPlayerControl &control, QWidget *parent);

// The picture of a slide show: a W x H bitmap in backColor with the picture drawn by image style.
QImage LayOutSlide(const QImage &picture, int32_t imageStyle, QColor backColor, QSize area);

// One frame of transition `style` from `from` to `to` at percent 0-100 (both of one size). The
// numbered effects are not described anywhere we could build them from; each falls back to a
// plain cut (the new picture at once) and logs its number the first time it is asked for.
QImage TransitionFrame(int32_t style, const QImage &from, const QImage &to, int32_t percent);

// The pictures a slide show view shows now (tests read them).
QImage SlideViewFrame(QWidget *view);

}  // namespace autorun
