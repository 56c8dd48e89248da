#include "autorun/sound_player.h"

#include <fstream>
#include <iterator>

#include "platform/debug_output.h"

namespace autorun {
namespace {

uint32_t U32(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}
uint16_t U16(const std::vector<uint8_t> &b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
bool Tag(const std::vector<uint8_t> &b, size_t at, const char *tag) { return std::equal(tag, tag + 4, b.begin() + at); }

}  // namespace

bool ParseWave(const std::vector<uint8_t> &file, WaveData &wave) {
  if (file.size() < 12 || !Tag(file, 0, "RIFF") || !Tag(file, 8, "WAVE")) return false;
  bool haveFormat = false;
  size_t at = 12;
  while (file.size() - at >= 8) {
    const uint32_t length = U32(file, at + 4);
    const size_t body = at + 8;
    if (length > file.size() - body) return false;  // a chunk longer than the file
    if (Tag(file, at, "fmt ")) {
      if (length < 16 || U16(file, body) != 1) return false;  // linear PCM only
      wave.format.channels = U16(file, body + 2);
      wave.format.samplesPerSecond = U32(file, body + 4);
      wave.format.bitsPerSample = U16(file, body + 14);
      const auto &f = wave.format;
      if (f.channels < 1 || f.channels > 2 || (f.bitsPerSample != 8 && f.bitsPerSample != 16) || f.samplesPerSecond == 0) return false;
      haveFormat = true;
    } else if (Tag(file, at, "data")) {
      if (!haveFormat) return false;
      wave.samples.assign(file.begin() + body, file.begin() + body + length);
      return !wave.samples.empty();
    }
    at = body + length + (length & 1);  // chunks are padded to even lengths
    if (at > file.size()) return false;
  }
  return false;
}

bool SoundPlayer::Open(const std::string &path) {
  Close();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!ParseWave(file, wave_)) {
    plat::DebugOutput("autorun: " + path + " is no WAV file of linear PCM; other sound formats are not built");
    return false;
  }
  open_ = true;
  return true;
}

bool SoundPlayer::Play() {
  if (!open_) return false;
  ReleaseOutput();
  output_ = plat::CreateAudioOut();
  if (!output_ || output_->Open(wave_.format, nullptr) != plat::AudioResult::kOk) {
    output_.reset();
    return false;
  }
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

bool SoundPlayer::Playing() { return output_ && written_ && !block_.done.load(); }

void SoundPlayer::ReleaseOutput() {
  if (!output_) return;
  output_->Reset();
  while (output_->TakeDone()) {
  }
  output_->Close();
  output_.reset();
  written_ = false;
}

void SoundPlayer::Stop() { ReleaseOutput(); }

void SoundPlayer::Close() {
  ReleaseOutput();
  open_ = false;
  wave_ = WaveData{};
}

}  // namespace autorun
