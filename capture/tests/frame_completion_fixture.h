// Doubles of the modules frame completion calls (de-interlace filter, text surfaces, no-signal
// picture, time text, preview) and the host callbacks, recording what reached them.
#pragma once

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "capture_buffers.h"
#include "capture_services.h"
#include "channel_table.h"
#include "platform/sync.h"

namespace vexohw::test {

// Writes the field into the output as it is (the device's YUY2 field, no de-interlacing).
class CopyingFilter : public DeinterlaceService {
 public:
  int FilterPicture(CVideoHardwareDriver &, int subChannel, const FilterJob &job) override {
    std::lock_guard<std::mutex> hold(mutex);
    jobs.push_back({subChannel, job});
    if (result != 0) return result;  // a filter that wrote nothing
    const size_t bytes = std::min({job.rawBytes, job.outputBytes, static_cast<size_t>(job.width) * job.height});
    std::memcpy(job.output, job.raw, bytes);
    return 0;
  }
  void FillNoSignal(CVideoHardwareDriver &, int subChannel, uint8_t *, size_t, int width, int height) override {
    std::lock_guard<std::mutex> hold(mutex);
    blackFills.push_back({subChannel, width, height});
  }
  struct Job {
    int sub;
    FilterJob job;
  };
  struct Fill {
    int sub, width, height;
  };
  std::mutex mutex;
  int result = 0;  // what FilterPicture returns; only 0 writes the output
  std::vector<Job> jobs;
  std::vector<Fill> blackFills;
};

// Text surfaces that remember their size and what was drawn.
class RecordingOsd : public OsdTextService {
 public:
  struct Draw {
    std::string text;
    OsdFont font;
    int x, y;
  };
  void SurfaceSize(CVideoHardwareDriver &, int, int &w, int &h) override { w = width, h = height; }
  bool ResizeSurface(CVideoHardwareDriver &, int, int w, int h) override {
    if (failResize) return false;
    width = w, height = h;
    ++resizes;
    return true;
  }
  void ReleaseSurface(CVideoHardwareDriver &, int) override { width = height = 0; }
  void ClearSurface(CVideoHardwareDriver &, int) override { ++clears; }
  void DrawText(CVideoHardwareDriver &, int, const char *text, OsdFont font, int x, int y, uint8_t *) override {
    draws.push_back({text, font, x, y});
  }
  void DrawNoSignalText(CVideoHardwareDriver &, int, const char *caption, uint8_t *) override {
    draws.push_back({caption, OsdFont::kText, -1, -1});
  }
  bool failResize = false;
  int width = 0, height = 0, resizes = 0, clears = 0;
  std::vector<Draw> draws;
};

// A no-signal picture with one version, filled with versionByte.
class OneVersionPicture : public PictureService {
 public:
  bool CopyNoSignalPicture(int w, int h, uint8_t *picture, size_t capacity) override {
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 2;
    if (w != width || h != height || bytes > capacity) return false;
    std::memset(picture, versionByte, bytes);
    return true;
  }
  int width = 0, height = 0;
  uint8_t versionByte = 0x55;
};

class FixedClock : public OsdClockService {
 public:
  bool TimeText(char *text, size_t capacity) override {
    if (!on) return false;
    std::snprintf(text, capacity, "%s", time.c_str());
    return true;
  }
  bool on = true;
  std::string time = "2024-01-02 03:04:05";
};

// A preview thread that keeps the pictures it is given until the test releases them.
class HoldingPreview : public PreviewService {
 public:
  bool PushPicture(const PictureDescription &picture, ChannelRecord &) override {
    if (!hold) return false;
    held.push_back(picture.buffer);
    return true;
  }
  int PixelFormatFlag() override { return 7; }
  void ReleaseAll() {
    for (CVideoBuffer *buffer : held) buffer->ReleasePreviewSide();
    held.clear();
  }
  bool hold = false;
  std::vector<CVideoBuffer *> held;
};

}  // namespace vexohw::test
