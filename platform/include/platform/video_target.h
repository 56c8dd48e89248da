// Video targets: the Qt-free interface through which the capture library and the station draw
// pictures into the host's windows, the display facts their renderers test, the one YUY2-to-RGB
// conversion of the suite's renderers, and the off-screen surfaces they copy pictures into.
//
// A video target registers behind a window handle (window_handles.h). Backends: the Qt widget of
// platform/ui (VideoWidget) and the headless target (headless_target.h) that records what was
// presented.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/window_handles.h"

namespace plat {

// Pixel formats of presented pictures and surfaces.
//  kYuy2:   packed 4:2:2, bytes Y0 U Y1 V for each two pixels;
//  kBgrx32: four bytes per pixel, blue, green, red and one byte nobody reads;
//  kBgr24:  three bytes per pixel, blue, green, red.
enum class PixelFormat { kYuy2, kBgrx32, kBgr24 };
int BytesPerPixel(PixelFormat format);

// A rectangle of pixels: left and top inside, right and bottom outside.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  bool operator==(const Rect &) const = default;
};

struct Size {
  int width = 0, height = 0;
  bool operator==(const Size &) const = default;
};

// A picture handed to Present: width x height pixels, each row starting pitch bytes after the
// one before (top row first).
struct Picture {
  const uint8_t *pixels = nullptr;
  PixelFormat format = PixelFormat::kYuy2;
  int width = 0;
  int height = 0;
  int pitch = 0;
};

enum class PresentResult {
  kDone,          // shown (or left out because the window cannot show it now)
  kStillDrawing,  // the target is busy with the previous picture: present again
  kSurfaceLost,   // the target lost what it draws with: restore and skip this picture
};

class VideoTarget : public Window {
 public:
  VideoTarget *AsVideoTarget() override { return this; }

  // Whether the window is shown on the screen. Any thread.
  virtual bool IsVisible() = 0;
  // The size of the window's client area in pixels. Any thread.
  virtual Size ClientSize() = 0;
  // Makes the per-window drawing device that a renderer keeps for the window; false when the
  // window cannot have one. Any thread.
  virtual bool CreateDevice() { return true; }
  // Shows the source rectangle of picture stretched onto the target rectangle of the client area
  // (client coordinates). The pixels are valid for the length of the call only: a target copies
  // what it keeps and must not block for long. Rectangles reaching outside the picture or the
  // client area are clipped. Any thread.
  virtual PresentResult Present(const Picture &picture, const Rect &source, const Rect &target) = 0;
};

// What the renderers learn of the display. One set for the process; the defaults describe a
// 32-bit desktop whose surfaces may be YUY2.
struct DisplayFacts {
  int colourDepth = 32;      // bits per pixel of the screen
  bool yuy2Surfaces = true;  // off-screen YUY2 surfaces can be made
};
DisplayFacts CurrentDisplayFacts();
void SetDisplayFacts(const DisplayFacts &facts);

// Installs facts for the lifetime of the guard (tests).
class ScopedDisplayFacts {
 public:
  explicit ScopedDisplayFacts(const DisplayFacts &facts) : previous_(CurrentDisplayFacts()) { SetDisplayFacts(facts); }
  ~ScopedDisplayFacts() { SetDisplayFacts(previous_); }
  ScopedDisplayFacts(const ScopedDisplayFacts &) = delete;
  ScopedDisplayFacts &operator=(const ScopedDisplayFacts &) = delete;

 private:
  DisplayFacts previous_;
};

// Converts width x height pixels of a YUY2 picture into blue, green, red pixels of dstFormat
// (kBgrx32: the fourth byte is not written; kBgr24). Each Y with its pair's U and V:
//   R = Y + 1.402 (V - 128), G = Y - 0.34414 (U - 128) - 0.71414 (V - 128), B = Y + 1.772 (U - 128),
// each truncated toward zero and limited to 0..255. An odd last column has no V and is not
// written. Rows start srcPitch and dstPitch bytes apart. Pure; any thread.
void ConvertYuy2(const uint8_t *src, int srcPitch, int width, int height, uint8_t *dst, int dstPitch,
                 PixelFormat dstFormat);

// Draws the source rectangle of a picture (any format) into width x height pixels of 32-bit blue,
// green, red (the fourth byte is not written), rows dstPitch bytes apart: what stretching the
// converted picture smoothly onto that size shows, made in one pass at the smaller size. Each
// target pixel's centre maps onto the source rectangle, between whose pixels it is interpolated
// bilinearly (weights in 1/256), edge pixels repeated; a YUY2 picture is interpolated in Y, U and
// V (U and V of each pixel's pair) and then converted as ConvertYuy2 does. The source rectangle
// is clipped to the picture (a YUY2 picture to its whole pairs). Pure; any thread.
void ScaleToBgrx32(const Picture &picture, const Rect &source, uint8_t *dst, int dstPitch, int width, int height);

class Surface;
// Copies or converts the top-left width x height pixels of a YUY2 picture (rows of 2 x pictureWidth
// bytes) into a surface: a row copy for a YUY2 surface, ConvertYuy2 for an RGB one. The caller
// keeps width and height within both the picture and the surface. Nothing without a surface.
void FillSurface(Surface &surface, const uint8_t *picture, int pictureWidth, int width, int height);

// An off-screen surface: width x height pixels of one format in one 64-byte aligned block, rows
// pitch bytes apart. Not thread-safe: its owner serialises the use.
class Surface {
 public:
  using Allocator = void *(*)(size_t);
  using Deallocator = void (*)(void *);

  Surface() = default;
  ~Surface() { Release(); }
  Surface(const Surface &) = delete;
  Surface &operator=(const Surface &) = delete;

  // Replaces the surface by a new one; false (and no surface) when the memory cannot be had or a
  // size is not positive.
  bool Create(int width, int height, PixelFormat format, Allocator allocate = nullptr, Deallocator deallocate = nullptr);
  void Release();
  bool Exists() const { return pixels_ != nullptr; }
  // The pixels to write; null when there is no surface.
  uint8_t *Lock() { return pixels_; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Pitch() const { return pitch_; }
  PixelFormat Format() const { return format_; }
  // The whole surface as a picture (pixels null when there is none).
  Picture View() const { return Picture{pixels_, format_, width_, height_, pitch_}; }

 private:
  uint8_t *pixels_ = nullptr;
  Deallocator deallocate_ = nullptr;
  int width_ = 0, height_ = 0, pitch_ = 0;
  PixelFormat format_ = PixelFormat::kYuy2;
};

// The result a renderer's surface creation reports when it fails (its debug lines show it).
inline constexpr uint32_t kSurfaceCreationFailed = 0x80004005u;

// Makes the width x height off-screen surface of a surface renderer, as the library-wide
// renderers of the capture and playback libraries do: a YUY2 surface when yuy2First and the display
// makes them, otherwise (or when that one fails) a 32-bit RGB one. The screen's colour depth must
// be 16, 24 or 32 bits. Each failure says its debug line through log ("Color depth  error \n",
// "[2]CreateSurface  Fail  =%X  Errors= %d \n", "[3]CreateSurface  Fail  =%X  Errors= %d\n").
// Returns the surface mode: 1 YUY2, 2 RGB, -1 when no surface could be made, 0 when the colour
// depth is refused (nothing was tried). allocate/deallocate: as Surface::Create.
int CreateRendererSurface(Surface &surface, int width, int height, bool yuy2First,
                          const std::function<void(const char *line)> &log, Surface::Allocator allocate = nullptr,
                          Surface::Deallocator deallocate = nullptr);

}  // namespace plat
