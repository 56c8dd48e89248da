/*
 * Runs one picture through the CDeinterlaceFilter of a device's sub-channel, fills black no-signal
 * frames and drops a device's filters. Each device's filters sit in one registry entry, and every
 * picture takes the same order: size reset, noise level, store, output, then history advance and
 * optional scaling.
 */
#include "deinterlace_filters.h"

namespace vexohw {

int DeinterlaceFilters::FilterPicture(CVideoHardwareDriver &device, int subChannel, const FilterJob &job) {
  if (subChannel < 0 || subChannel >= kSubChannels) return kFilterHistoryNotFull;
  const auto state = devices_.Of(device);
  CDeinterlaceFilter &filter = state->filters[static_cast<size_t>(subChannel)];
  filter.ResetFilterForSize(job.width, job.height);
  filter.SetNoiseLevel(job.filterLevel);
  const bool stored = job.deinterlace ? filter.StoreFieldByMarker(job.raw, job.rawBytes, job.filterMode)
                                      : filter.StoreFieldAlternating(job.raw, job.rawBytes, job.filterMode);
  if (!stored) return kFilterHistoryNotFull;
  const int result = job.deinterlace ? filter.DeinterlaceAdaptive(job.output, job.outputBytes)
                                     : filter.CopyFieldOutput(job.output, job.outputBytes);
  // A field, or the frame woven of two, is scaled only when it was written.
  int width = job.width;
  // The filter writes a whole frame of job.height lines when de-interlacing, otherwise one field
  // of half that (576 gives 288).
  int height = job.deinterlace ? job.height : job.height / 2;
  // The history advances even when nothing was written, so each stored field ages. Scaling is
  // asked for only when output was written.
  const bool scaled = filter.AdvanceFieldHistory(job.fullSize != 0 && result == kFilterWritten, job.output,
                                                 job.outputBytes, width, height);
  // A failed scale reports no output, because the output area then holds no scaled picture.
  return scaled ? result : kFilterHistoryNotFull;
}

void DeinterlaceFilters::FillNoSignal(CVideoHardwareDriver &, int, uint8_t *output, size_t outputBytes, int width,
                                      int height) {
  // Non-positive sizes are refused, and so is any size whose 2 bytes per pixel exceed the output
  // (704 x 576 needs 811008 bytes).
  if (width <= 0 || height <= 0 || static_cast<size_t>(width) * static_cast<size_t>(height) * 2 > outputBytes) return;
  FillBlackPicture(output, width, height);
}

void DeinterlaceFilters::ReleaseFilters(const CVideoHardwareDriver &device) { devices_.Drop(device); }

}  // namespace vexohw
