// The alarm's buzzer and sound-file player through ALSA without sound hardware: ALSA's file
// plugin (over its null device) writes what was played into a file named by the sample rate, which
// the tests read back; an unknown device stands for a machine without a sound card.
#include "station/alarm/alarm_sounds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/debug_output.h"

namespace station::test {
namespace {

namespace fs = std::filesystem;

// Appends v little-endian, low byte first, as RIFF stores numbers: 0x2B11 becomes the bytes 0x11,
// 0x2B.
void Put16(std::string &s, uint16_t v) { s += static_cast<char>(v & 0xFF), s += static_cast<char>(v >> 8); }
// Writes the low half first, so 11025 (0x00002B11) becomes 11 2B 00 00.
void Put32(std::string &s, uint32_t v) { Put16(s, static_cast<uint16_t>(v)), Put16(s, static_cast<uint16_t>(v >> 16)); }

// Writes the four-character id and the given length, then the body unpadded, so a case can
// announce a length the body does not have: longer than the file, or 0xFFFFFFFF to test a length
// that wraps.
std::string Chunk(const char *id, const std::string &body, uint32_t announced) {
  std::string s(id, 4);
  Put32(s, announced);
  return s + body;
}
// Announces the true length and adds one zero pad byte after an odd body, uncounted in the length:
// "abc" is announced as 3 but takes 4 bytes, so the parser must skip the pad to find the next
// chunk.
std::string Chunk(const char *id, const std::string &body) {
  std::string s = Chunk(id, body, static_cast<uint32_t>(body.size()));
  return body.size() % 2 ? s + '\0' : s;
}
// Field order is tag, channels, rate, byte rate, block align, bits. For 2 channels of 16 bits at
// 22050 Hz that gives a byte rate of 88200 and a block align of 4.
std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  std::string f;
  Put16(f, tag), Put16(f, channels), Put32(f, rate), Put32(f, rate * channels * bits / 8);
  Put16(f, static_cast<uint16_t>(channels * bits / 8)), Put16(f, bits);
  return Chunk("fmt ", f);
}
// The RIFF length counts "WAVE" plus the chunks, which is the file size less the 8-byte header.
std::string Riff(const std::string &chunks) {
  std::string s("RIFF");
  Put32(s, static_cast<uint32_t>(chunks.size() + 4));
  return s + "WAVE" + chunks;
}
// Since 7 shares no factor with 256, the pattern repeats only every 256 bytes, so a dropped or
// shifted byte changes the comparison.
std::string Samples(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>((i * 7 + 3) & 0xFF);
  return s;
}

// A missing file reads as an empty string.
std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AlarmSoundsTest, WaveFilesAreReadOrRefusedWithTheReason) {
  const std::string pcm = Samples(400);
  struct Case {
    const char *name;
    std::string file;
    bool ok;
    plat::WaveFormat format;
    size_t bytes;  // samples kept
    const char *why;
  };
  // In the half-frame case a frame is 4 bytes (2 channels × 16 bits), so 399 bytes keep 99 frames,
  // which is 396 bytes. The wrapping length skips past every later chunk, so no data chunk is
  // found.
  const Case cases[] = {
      {"16-bit mono", Riff(Fmt(1, 1, 11025, 16) + Chunk("data", pcm)), true, {1, 11025, 16}, 400, ""},
      {"8-bit stereo behind an odd chunk", Riff(Fmt(1, 2, 8000, 8) + Chunk("LIST", "abc") + Chunk("data", pcm)), true,
       {2, 8000, 8}, 400, ""},
      {"data announced longer than the file, half a frame at the end",
       Riff(Fmt(1, 2, 22050, 16) + Chunk("data", pcm.substr(0, 399), 100000)), true, {2, 22050, 16}, 396, ""},
      {"data before its format", Riff(Chunk("data", pcm) + Fmt(1, 1, 8000, 16)), true, {1, 8000, 16}, 400, ""},
      {"not RIFF", "RIFX" + Riff(Fmt(1, 1, 8000, 16)).substr(4), false, {}, 0, "not a RIFF WAVE file"},
      {"too short", "RIFF", false, {}, 0, "not a RIFF WAVE file"},
      {"float samples", Riff(Fmt(3, 1, 8000, 32) + Chunk("data", pcm)), false, {}, 0, "not PCM (format 3)"},
      {"24 bits", Riff(Fmt(1, 1, 8000, 24) + Chunk("data", pcm)), false, {}, 0, "unsupported format"},
      {"six channels", Riff(Fmt(1, 6, 8000, 16) + Chunk("data", pcm)), false, {}, 0, "unsupported format"},
      {"no data", Riff(Fmt(1, 1, 8000, 16)), false, {}, 0, "no data chunk"},
      {"no format", Riff(Chunk("data", pcm)), false, {}, 0, "no format chunk"},
      {"format cut short", Riff(Chunk("fmt ", std::string(10, '\1'))), false, {}, 0, "format chunk too short"},
      {"a chunk length that wraps", Riff(Fmt(1, 1, 8000, 16) + Chunk("junk", "xy", 0xFFFFFFFFu) + Chunk("data", pcm)),
       false, {}, 0, "no data chunk"},
      {"empty data", Riff(Fmt(1, 1, 8000, 16) + Chunk("data", "")), false, {}, 0, "no samples"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WaveSound sound;
    std::string why;
    const auto *bytes = reinterpret_cast<const uint8_t *>(c.file.data());
    EXPECT_EQ(ParseWaveFile(bytes, c.file.size(), sound, why), c.ok) << why;
    if (c.ok) {
      EXPECT_EQ(sound.format, c.format);
      EXPECT_EQ(sound.samples.size(), c.bytes);
      EXPECT_EQ(std::string(sound.samples.begin(), sound.samples.end()), pcm.substr(0, c.bytes));
    } else {
      // The reason only has to start with the expected text, so the parser may add detail after
      // it.
      EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    }
  }
}

// Each process gets its own folder under the temp directory, removed with its contents when the
// test ends.
class PlayedFiles : public ::testing::Test {
 protected:
  PlayedFiles() : folder_(fs::temp_directory_path() / ("alarm_sounds_" + std::to_string(::getpid()))) {
    fs::create_directories(folder_);
  }
  ~PlayedFiles() override { fs::remove_all(folder_); }
  // The file plugin names its file by the rate of what plays.
  std::string Device() const { return "file:FILE=" + (folder_ / "played_%r.raw").string() + ",FORMAT=raw"; }
  // The path the plugin's %r pattern produces for that rate.
  fs::path Played(int rate) const { return folder_ / ("played_" + std::to_string(rate) + ".raw"); }

  fs::path folder_;
};

TEST_F(PlayedFiles, TheSoundFileAndTheBuzzerToneAreWrittenToTheDevice) {
  const std::string pcm = Samples(2000);
  const fs::path wave = folder_ / "alarm.wav";
  // 2000 bytes are 1000 mono 16-bit frames at 11025 Hz, written as one data chunk.
  std::ofstream(wave, std::ios::binary) << Riff(Fmt(1, 1, 11025, 16) + Chunk("data", pcm));
  {
    // The block ends the AlarmSounds' life before the played files are read back.
    AlarmSounds sounds(Device());
    ASSERT_TRUE(sounds.PlaySoundFile(wave.string()));
    ASSERT_TRUE(sounds.Beep(800, 500));
    EXPECT_TRUE(sounds.SoundFiles().WaitUntilPlayed(10000));
    EXPECT_TRUE(sounds.Buzzer().WaitUntilPlayed(10000));
  }
  EXPECT_EQ(ReadFile(Played(11025)), pcm);

  // 500 ms at 8000 Hz of a square wave at 800 Hz: 4000 samples, 800 changes of sign, silent ends.
  const std::string tone = ReadFile(Played(8000));
  // 500 ms at 8000 Hz is 4000 samples of 2 bytes each.
  ASSERT_EQ(tone.size(), 8000u);
  // Rebuilds sample i as a signed little-endian 16-bit value from bytes 2i and 2i+1.
  auto sample = [&](size_t i) {
    return static_cast<int16_t>(static_cast<uint8_t>(tone[2 * i]) | static_cast<uint8_t>(tone[2 * i + 1]) << 8);
  };
  EXPECT_EQ(sample(0), 0);
  EXPECT_EQ(sample(3999), 0);
  int changes = 0;
  // 800 Hz for 0.5 s is 400 periods with two sign changes each, so 800. The tolerance of 2 allows
  // for the silent ends.
  for (size_t i = 2; i < 3999; ++i) changes += (sample(i) > 0) != (sample(i - 1) > 0);
  EXPECT_NEAR(changes, 800, 2);
}

// A text file, a missing file and a folder must all be refused.
TEST_F(PlayedFiles, AFileThatIsNoWaveOrMissingPlaysNothing) {
  const fs::path text = folder_ / "alarm.txt";
  std::ofstream(text) << "not a sound";
  plat::DebugCapture log;
  AlarmSounds sounds(Device());
  EXPECT_FALSE(sounds.PlaySoundFile(text.string()));
  EXPECT_FALSE(sounds.PlaySoundFile((folder_ / "missing.wav").string()));
  EXPECT_FALSE(sounds.PlaySoundFile(folder_.string()));  // a folder
  EXPECT_TRUE(log.Contains("not a RIFF WAVE file"));
  EXPECT_TRUE(log.Contains("cannot be read"));
  // A zero wait is expected to report false because nothing was started.
  EXPECT_FALSE(sounds.SoundFiles().WaitUntilPlayed(0));
}

// An unknown ALSA device name stands for a machine without a sound card. Each call is made three
// times, but each message must be logged only once.
TEST(AlarmSoundsTest, WithoutASoundDeviceBothFailAndSaySoOnce) {
  // The process id keeps the file name apart from parallel runs; the file is removed at the end.
  const fs::path wave = fs::temp_directory_path() / ("alarm_sounds_nodev_" + std::to_string(::getpid()) + ".wav");
  std::ofstream(wave, std::ios::binary) << Riff(Fmt(1, 1, 8000, 16) + Chunk("data", Samples(100)));
  plat::DebugCapture log;
  AlarmSounds sounds("no_such_sound_device");
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(sounds.Beep(800, 500));
    EXPECT_FALSE(sounds.PlaySoundFile(wave.string()));
  }
  EXPECT_EQ(log.Count("buzzer: no sound device"), 1u);
  EXPECT_EQ(log.Count("alarm sound: no sound device"), 1u);
  fs::remove(wave);
}

}  // namespace
}  // namespace station::test
