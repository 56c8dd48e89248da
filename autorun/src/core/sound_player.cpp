/*
 * Plays one sound file. Linear-PCM WAV data is parsed into memory and written as a single block to
 * a fresh audio output on each Play, and any other file is handed to a media backend. Open must
 * succeed before Play, and Stop and Close release the output.
 */
#include "autorun/sound_player.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/debug_output.h"

namespace autorun {

bool SoundPlayer::Open(const std::string &path) {
  Close();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string why;
  // Any parse failure, not only a wrong format, falls back to the media backend; why is logged
  // only if that fails too.
  if (!station::ParseWaveFile(file.data(), file.size(), wave_, why)) {
    media_ = MakeMediaBackend();
    if (!media_->Open(path)) {
      plat::DebugOutput("autorun: " + path + " is no WAV file of linear PCM (" + why + ") and does not play as media");
      media_.reset();
      return false;
    }
  }
  open_ = true;
  return true;
}

bool SoundPlayer::Play() {
  if (!open_) return false;
  if (media_) return media_->Seek(0) && media_->Play();
  // Each play starts on a new output, dropping any sound still running.
  ReleaseOutput();
  output_ = plat::CreateAudioOut();
  if (!output_ || output_->Open(wave_.format, nullptr) != plat::AudioResult::kOk) {
    output_.reset();
    return false;
  }
  // The block points into wave_.samples, so the samples must stay unchanged until ReleaseOutput;
  // this is why Close releases the output before clearing wave_.
  block_.data = wave_.samples.data();
  block_.bytes = wave_.samples.size();
  block_.done = false;
  if (output_->Write(&block_) != plat::AudioResult::kOk) {
    ReleaseOutput();
    return false;
  }
  written_ = true;
  return true;
}

bool SoundPlayer::Playing() {
  if (media_) return media_->GetMode() == MediaBackend::Mode::Playing;
  return output_ && written_ && !block_.done.load();
}

void SoundPlayer::ReleaseOutput() {
  if (!output_) return;
  output_->Reset();
  // Blocks handed back after Reset are drained until none remain, before Close.
  while (output_->TakeDone()) {
  }
  output_->Close();
  output_.reset();
  written_ = false;
}

void SoundPlayer::Stop() {
  if (media_) media_->Stop();
  ReleaseOutput();
}

void SoundPlayer::Close() {
  media_.reset();
  ReleaseOutput();
  open_ = false;
  wave_ = station::WaveSound{};
}

}  // namespace autorun
