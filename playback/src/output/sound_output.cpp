/*
 * Owns one wave-out player under the sound lock, made once, rebuilt on a format change, and
 * dropped at release.
 */
#include "sound_output.h"

namespace vexoplay {

void SoundOutput::OpenLocked() {
  // The player is kept even when Open fails, so later writes and volume queries still reach it.
  output_ = std::make_unique<CWaveOut>(channels_, samplesPerSecond_, bits_);
  if (output_->Open()) {
    silenceLogged_ = false;
    return;
  }
  // Limits the failure line to one per run of failed opens; a successful open re-arms it.
  if (!silenceLogged_) {
    OutputLog(log_, "Audio output: no sound device plays %d channel(s), %d Hz, %d bits (result %d); audio is silent\n",
              channels_, samplesPerSecond_, bits_, static_cast<int>(output_->LastResult()));
    silenceLogged_ = true;
  }
}

int SoundOutput::CreateOutput() {
  plat::CsLock hold(lock_);
  if (created_) return 0;
  OpenLocked();
  created_ = true;
  ready_ = true;
  return output_->IsOpen() ? 1 : 0;
}

int SoundOutput::SetFormat(int channels, int samplesPerSecond, int bits) {
  plat::CsLock hold(lock_);
  // An unchanged format returns early, keeping the queued blocks.
  if (channels == channels_ && samplesPerSecond == samplesPerSecond_ && bits == bits_) return 0;
  channels_ = channels;
  samplesPerSecond_ = samplesPerSecond;
  bits_ = bits;
  if (output_) {
    output_.reset();  // closes: the queued blocks are discarded
    OpenLocked();
  }
  return 0;
}

int SoundOutput::WriteBlock(const uint8_t *data, size_t length) {
  plat::CsLock hold(lock_);
  if (!output_ || !data) return 0;
  return output_->Write(data, length) ? 1 : 0;
}

int SoundOutput::OutputExists() {
  plat::CsLock hold(lock_);
  return output_ ? 1 : 0;
}

uint16_t SoundOutput::GetVolume() {
  plat::CsLock hold(lock_);
  if (!output_) return 0;
  return static_cast<uint16_t>(output_->Volume() & 0xFFFFu);
}

void SoundOutput::ReleaseOutput() {
  plat::CsLock hold(lock_);
  ready_ = false;
  if (output_) {
    output_.reset();
    // Cleared only when a player existed, so CreateOutput can act again after a release.
    created_ = false;
  }
}

CWaveOut *SoundOutput::Output() {
  plat::CsLock hold(lock_);
  return output_.get();
}

}  // namespace vexoplay
