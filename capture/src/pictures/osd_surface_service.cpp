/*
 * Maps each device to a set of COsd surfaces: one per sub-channel, then the sub stream surface and
 * the QCIF stream surface. The static_assert fixes that order. Calls that may create the set
 * (SurfaceSize, ResizeSurface) go through Registry().Of. Drawing, clearing and releasing go
 * through Find and skip a device that has none. ResetOsdSurfaces sets a flag per channel surface
 * from the host thread. SurfaceSize, called on the completion thread, consumes the flag and
 * rebuilds the surface at 640 x 240 before reporting its size.
 */
#include "osd_surface_service.h"

#include <array>
#include <atomic>
#include <memory>

#include "channel_table.h"
#include "device_registry.h"
#include "osd_surface.h"
#include "stream_handoff.h"

namespace vexohw {
namespace {

// With the static_assert below this equals kMaxSubChannels + 2.
constexpr int kSurfacesPerDevice = kQcifStreamTextSurface + 1;
constexpr int kResetWidth = 640;
constexpr int kResetHeight = 240;
constexpr OsdFontStyle kTimeFont{18, 0, 0};
constexpr OsdFontStyle kTextFont{18, 10, 0};
constexpr OsdFontStyle kQcifTimeFont{12, 6, 0};
constexpr OsdFontStyle kQcifTextFont{12, 0, 0};

static_assert(kSubStreamTextSurface == kMaxSubChannels && kQcifStreamTextSurface == kMaxSubChannels + 1,
              "the stream surfaces follow the channel surfaces");

struct DeviceSurfaces {
  explicit DeviceSurfaces(CVideoHardwareDriver &) {}
  std::array<COsd, kSurfacesPerDevice> surfaces;
  // One flag per channel surface only. The two stream surfaces are never reset this way.
  std::array<std::atomic<bool>, kMaxSubChannels> resetPending{};
};

DeviceRegistry<DeviceSurfaces> &Registry() { return DeviceRegistry<DeviceSurfaces>::Library(); }

bool ValidSurface(int surface) { return surface >= 0 && surface < kSurfacesPerDevice; }

const OsdTypeface &FontOf(int surface, OsdFont font) {
  const bool qcif = surface == kQcifStreamTextSurface;
  // The QCIF stream surface uses the 12-pixel styles, and every other surface the 18-pixel ones.
  // The cached typeface per style gives the same pointer for every picture, which COsd needs to
  // recognise a repeated draw.
  const OsdFontStyle &style = font == OsdFont::kTime ? (qcif ? kQcifTimeFont : kTimeFont) : (qcif ? kQcifTextFont : kTextFont);
  return OsdFontSet::Process().Typeface(style);
}

}  // namespace

void OsdSurfaceService::SurfaceSize(CVideoHardwareDriver &device, int surface, int &width, int &height) {
  width = height = 0;
  if (!ValidSurface(surface)) return;
  auto state = Registry().Of(device);
  COsd &osd = state->surfaces[static_cast<size_t>(surface)];
  // exchange(false) consumes the flag, so the release and rebuild happen once per reset, even if
  // SurfaceSize is called again.
  if (surface < kMaxSubChannels && state->resetPending[static_cast<size_t>(surface)].exchange(false)) {
    osd.ReleaseTextSurface();
    osd.ResizeTextSurface(kResetWidth, kResetHeight);
  }
  osd.Size(width, height);
}

bool OsdSurfaceService::ResizeSurface(CVideoHardwareDriver &device, int surface, int width, int height) {
  if (!ValidSurface(surface)) return false;
  // Only a return of 1 from ResizeTextSurface counts as success; a bad size or a failed allocation
  // gives false.
  return Registry().Of(device)->surfaces[static_cast<size_t>(surface)].ResizeTextSurface(width, height) == 1;
}

void OsdSurfaceService::ReleaseSurface(CVideoHardwareDriver &device, int surface) {
  if (!ValidSurface(surface)) return;
  if (auto state = Registry().Find(device)) state->surfaces[static_cast<size_t>(surface)].ReleaseTextSurface();
}

void OsdSurfaceService::ClearSurface(CVideoHardwareDriver &device, int surface) {
  if (!ValidSurface(surface)) return;
  if (auto state = Registry().Find(device)) state->surfaces[static_cast<size_t>(surface)].ClearTextSurface();
}

void OsdSurfaceService::DrawText(CVideoHardwareDriver &device, int surface, const char *text, OsdFont font, int x,
                                 int y, uint8_t *picture) {
  if (!ValidSurface(surface)) return;
  auto state = Registry().Find(device);
  if (!state) return;
  COsd &osd = state->surfaces[static_cast<size_t>(surface)];
  // Time text goes through DrawTimeText, which cuts it to the 128-byte buffer. Other text goes to
  // DrawOsdText unchanged.
  if (font == OsdFont::kTime)
    osd.DrawTimeText(text, picture, &FontOf(surface, font), x, y);
  else
    osd.DrawOsdText(text, picture, &FontOf(surface, font), x, y);
}

void OsdSurfaceService::DrawNoSignalText(CVideoHardwareDriver &device, int surface, const char *caption,
                                         uint8_t *picture) {
  if (!ValidSurface(surface)) return;
  if (auto state = Registry().Find(device)) state->surfaces[static_cast<size_t>(surface)].DrawNoSignalText(caption, picture);
}

void ResetOsdSurfaces(const CVideoHardwareDriver &device) {
  auto state = Registry().Find(device);
  if (!state) return;  // no surface yet: the first use makes them afresh
  // Only flags are set here. The surfaces themselves change on the completion thread at its next
  // SurfaceSize.
  for (auto &pending : state->resetPending) pending = true;
}

void DropOsdSurfaces(const CVideoHardwareDriver &device) { Registry().Drop(device); }

}  // namespace vexohw
