// The shipped de-interlace stage: one CDeinterlaceFilter for each sub-channel of each device,
// created at the device's first picture and dropped with the device's threads.
#pragma once

#include <array>

#include "capture_services.h"
#include "deinterlace_filter.h"
#include "device_registry.h"

namespace vexohw {

class DeinterlaceFilters : public DeinterlaceService {
 public:
  // Runs the channel's filter over one picture: size check, noise level, store, output, history.
  // With the full-size flag the output is scaled to FullSizeTarget's size.
  int FilterPicture(CVideoHardwareDriver &device, int subChannel, const FilterJob &job) override;
  void FillNoSignal(CVideoHardwareDriver &device, int subChannel, uint8_t *output, size_t outputBytes, int width,
                    int height) override;
  void ReleaseFilters(const CVideoHardwareDriver &device) override;

  static constexpr int kSubChannels = 8;

 private:
  struct DeviceFilters {
    explicit DeviceFilters(CVideoHardwareDriver &) {}
    std::array<CDeinterlaceFilter, kSubChannels> filters;  // buffers come with each one's first field
  };
  DeviceRegistry<DeviceFilters> devices_;
};

}  // namespace vexohw
