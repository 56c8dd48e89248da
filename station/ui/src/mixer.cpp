/*
 * Reads and sets the ALSA "Master" playback volume of one mixer device as a position from 0 to
 * 100. Each CMixer call opens the device afresh through MasterElement, which closes it again when
 * the call returns. found_ records whether the element was found on the latest call, and a missing
 * element is logged once per CMixer. The two free functions map linearly between the element's raw
 * range and the position.
 */
#include "station/ui/mixer.h"

#include <alsa/asoundlib.h>

#include <algorithm>

#include "station/core/station_helpers.h"

namespace station::ui {

// Both directions truncate: with a range of 0 to 87, raw 44 gives 44 * 100 / 87 = 50, and position
// 50 gives 50 * 87 / 100 = 43. An empty or inverted range reads as 0.
uint32_t VolumeFromMixer(long value, long min, long max) {
  if (max <= min) return 0;
  const long v = std::clamp(value, min, max) - min;
  return static_cast<uint32_t>(static_cast<uint64_t>(v) * 100 / static_cast<uint64_t>(max - min));
}

long MixerFromVolume(uint32_t position, long min, long max) {
  if (max <= min) return min;
  // Positions above 100 count as 100.
  const uint64_t pos = std::min<uint32_t>(position, 100);
  return min + static_cast<long>(pos * static_cast<uint64_t>(max - min) / 100);
}

namespace {

// The opened mixer with its "Master" element; closed when it goes.
class MasterElement {
 public:
  // On any failure, elem() stays null and why holds a reason. Once the mixer has opened, the
  // destructor closes it even if a later step failed.
  explicit MasterElement(const std::string &device, std::string &why) {
    if (int rc = snd_mixer_open(&mixer_, 0); rc < 0) {
      why = snd_strerror(rc);
      mixer_ = nullptr;
      return;
    }
    int rc = snd_mixer_attach(mixer_, device.c_str());
    if (rc >= 0) rc = snd_mixer_selem_register(mixer_, nullptr, nullptr);
    if (rc >= 0) rc = snd_mixer_load(mixer_);
    if (rc < 0) {
      why = snd_strerror(rc);
      return;
    }
    snd_mixer_selem_id_t *sid = nullptr;
    snd_mixer_selem_id_alloca(&sid);
    snd_mixer_selem_id_set_index(sid, 0);
    snd_mixer_selem_id_set_name(sid, "Master");
    elem_ = snd_mixer_find_selem(mixer_, sid);
    if (!elem_ || !snd_mixer_selem_has_playback_volume(elem_)) {
      elem_ = nullptr;
      why = "no \"Master\" playback volume";
      return;
    }
    // Without a range, min and max could not scale a value, so the element is dropped.
    if (snd_mixer_selem_get_playback_volume_range(elem_, &min_, &max_) < 0) elem_ = nullptr, why = "no volume range";
  }
  ~MasterElement() {
    if (mixer_) snd_mixer_close(mixer_);
  }
  snd_mixer_elem_t *elem() const { return elem_; }
  long min() const { return min_; }
  long max() const { return max_; }

 private:
  snd_mixer_t *mixer_ = nullptr;
  snd_mixer_elem_t *elem_ = nullptr;
  long min_ = 0, max_ = 0;
};

// ALSA prints its own complaints to stderr; the station reports through its log instead.
void QuietAlsa(const char *, int, const char *, int, const char *, ...) {}

}  // namespace

// ALSA's error handler is process-wide, so this silences messages from every mixer, not only this
// one.
CMixer::CMixer(std::string device) : device_(std::move(device)) { snd_lib_error_set_handler(QuietAlsa); }

uint32_t CMixer::GetMasterVolume() {
  std::string why;
  MasterElement master(device_, why);
  // Updated on every call, so it reflects the most recent open.
  found_ = master.elem() != nullptr;
  if (!found_) {
    if (!loggedMissing_) LogDebug("Mixer %s: no master volume (%s)\n", device_.c_str(), why.c_str());
    // Set after the first miss and never cleared, so later misses are not logged again.
    loggedMissing_ = true;
    return 0;
  }
  long value = 0;
  // The value of the first channel stands for all (the volume is set the same on every channel).
  if (snd_mixer_selem_get_playback_volume(master.elem(), SND_MIXER_SCHN_FRONT_LEFT, &value) < 0) return 0;
  return VolumeFromMixer(value, master.min(), master.max());
}

void CMixer::SetMasterVolume(uint32_t position) {
  std::string why;
  MasterElement master(device_, why);
  found_ = master.elem() != nullptr;
  if (!found_) {
    if (!loggedMissing_) LogDebug("Mixer %s: no master volume (%s)\n", device_.c_str(), why.c_str());
    loggedMissing_ = true;
    return;
  }
  snd_mixer_selem_set_playback_volume_all(master.elem(), MixerFromVolume(position, master.min(), master.max()));
}

}  // namespace station::ui
