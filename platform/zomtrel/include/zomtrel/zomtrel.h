/* libzomtrel.so: motion analysis of camera pictures for the station.
 *
 * Per channel (0 .. ZOMTREL_CHANNELS - 1) the library keeps a search area, a minimum target size,
 * a selection index that says which of the two the next SetcvSearchRect sets, a background model
 * of the pictures it was given, and optionally a window into which it draws the channel's
 * tracking picture. How it decides is written down in docs/zomtrel.md.
 *
 * Areas are given in picture pixels in the order left x, right x, top y, bottom y; right and
 * bottom are outside the area. A search area that is empty or reaches outside the picture is
 * clipped to the picture; one that is empty after clipping (the station's "not set yet" value,
 * right x = -1, among them) stands for the whole picture.
 *
 * Threads: every function may be called from any thread. Calls for one channel are serialised
 * by the channel's own lock; calls for different channels run in parallel. SetcvVideoMotion
 * draws the tracking picture while it holds the channel's lock, so a window's Present must not
 * wait for a thread that is calling into this library.
 */
#ifndef ZOMTREL_H
#define ZOMTREL_H

#include <stdint.h>

#if defined(ZOMTREL_BUILDING)
#define ZOMTREL_API __attribute__((visibility("default")))
#else
#define ZOMTREL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define ZOMTREL_CHANNELS 36

/* A rectangle of a window: left and top inside, right and bottom outside. */
typedef struct ZomtrelRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} ZomtrelRect;

/* Analyses one YUY2 picture (width x height x 2 bytes, rows top to bottom without padding) of
 * the channel. Returns the number of moving targets found inside the search area that are at
 * least as wide and as high as the minimum target size: above 0 means motion. 0 for the first
 * picture of a channel (and the first after a change of size or ReleasecvImageBuffer), for a bad
 * channel or picture, and when nothing moves. The picture is read during the call only. */
ZOMTREL_API int SetcvVideoMotion(int channel, const uint8_t *yuy2, int width, int height);

/* Binds window (a platform window handle; null unbinds) and the view rectangle inside its client
 * area (null: none) to the channel: from the next analysed picture on, the picture with the
 * search area and the targets drawn in is presented there. 1, or 0 for a bad channel. */
ZOMTREL_API int SetcvVideoHWND(int channel, void *window, const ZomtrelRect *rect);

/* The search area. 1, or 0 for a bad channel (Get: the outputs are then left alone; a null
 * output is skipped). */
ZOMTREL_API int SetcvSearchArea(int channel, int left, int right, int top, int bottom);
ZOMTREL_API int GetcvSearchArea(int channel, int *left, int *right, int *top, int *bottom);

/* The minimum target size: its width is right - left, its height bottom - top (initially
 * 0, 20, 0, 20). Same results as the search area's. */
ZOMTREL_API int SetcvMinTargetArea(int channel, int left, int right, int top, int bottom);
ZOMTREL_API int GetcvMinTargetArea(int channel, int *left, int *right, int *top, int *bottom);

/* The user dragged from (x0, y0) to (x1, y1) in a view whose rectangle is view (only its size is
 * used; the points are relative to the view's top-left corner). The points are scaled to the
 * channel's last analysed picture (to the view's own size before the first picture), clipped to
 * it and ordered, and stored as the search area (selection index 0) or the minimum target size
 * (index 1). 1, or 0 for a bad channel or an empty view. */
ZOMTREL_API int SetcvSearchRect(ZomtrelRect view, int channel, int x0, int x1, int y0, int y1);

/* Which area the next SetcvSearchRect sets: 0 the search area, 1 the minimum target size. 1, or
 * 0 for a bad channel or index. */
ZOMTREL_API int SetcvMotionSelectMenuIndex(int channel, int index);

/* Frees the background models and tracking pictures of every channel; each channel's next
 * picture starts a new model. Areas, sizes and window bindings stay. */
ZOMTREL_API void ReleasecvImageBuffer(void);

#ifdef __cplusplus
}
#endif

#endif /* ZOMTREL_H */
