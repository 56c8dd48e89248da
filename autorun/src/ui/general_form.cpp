/*
 * Owns the sound channels and registers itself as the global instance returned by GeneralForm().
 * The free functions at the end forward to that instance and do nothing while none exists. The
 * constructor sets the default dialog font and starts a one-second timer that restarts looping
 * channels that have finished. playing_ is set only when a file opened and started, and loop_
 * records whether that channel should repeat.
 */
#include "autorun/ui/general_form.h"

#include "autorun/globals.h"

namespace autorun {
namespace {
GeneralFormData *gForm = nullptr;
// Channel numbers outside 0..kSoundChannels-1 are ignored by every method.
bool ValidChannel(int c) { return c >= 0 && c < kSoundChannels; }
}  // namespace

GeneralFormData *GeneralForm() { return gForm; }

GeneralFormData::GeneralFormData() : timer1_(1000, [this] { RestartLoops(); }) {
  // The most recently constructed instance becomes the global one.
  gForm = this;
  // The default dialog font: Tahoma at 8 points (height -11), MS Sans Serif on Windows 9x.
  Font font;
  font.name = Globals().isWin9x ? "MS Sans Serif" : "Tahoma";
  font.size = 8;
  Globals().defaultFont = font;
  timer1_.SetEnabled(true);
}

GeneralFormData::~GeneralFormData() {
  timer1_.SetEnabled(false);
  for (auto &player : players_) player.Close();
  // The global is cleared only if it still points to this instance.
  if (gForm == this) gForm = nullptr;
}

void GeneralFormData::PlaySoundChannel(int c, const std::string &file, bool loop) {
  if (!ValidChannel(c)) return;
  // Cleared first so that a missing file or a failed open leaves the channel not playing.
  playing_[c] = false;
  SoundPlayer &player = players_[c];
  player.Close();
  if (file.empty() || !FileExists(file)) return;
  // Errors while opening or playing leave the channel silent and not playing.
  if (player.Open(file) && player.Play()) {
    playing_[c] = true;
    loop_[c] = loop;
  }
}

void GeneralFormData::StopSoundChannel(int c) {
  if (!ValidChannel(c)) return;
  // Clearing loop_ stops RestartLoops from restarting a channel that was stopped on purpose.
  loop_[c] = false;
  players_[c].Close();
}

void GeneralFormData::StopAllSounds() {
  for (int c = 0; c < kSoundChannels; ++c) StopSoundChannel(c);
}

void GeneralFormData::RestartLoops() {
  for (int c = 0; c < kSoundChannels; ++c) {
    // A finished looping sound restarts on the next tick, so a loop may pause for up to one
    // second.
    if (loop_[c] && playing_[c] && !players_[c].Playing()) players_[c].Play();
  }
}

void PlaySoundChannel(int channel, const std::string &file, bool loop) {
  if (gForm) gForm->PlaySoundChannel(channel, file, loop);
}
void StopSoundChannel(int channel) {
  if (gForm) gForm->StopSoundChannel(channel);
}
void StopAllSounds() {
  if (gForm) gForm->StopAllSounds();
}

}  // namespace autorun
