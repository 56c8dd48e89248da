// The stream player through the shipped libvexoplayer.so, as the client drives it: an MPEG-4
// stream made by ffmpeg, framed with both frame header forms, pushed with Play_InputData in pieces
// of odd sizes, parsed on the port timer of a manual clock, decoded to ffmpeg's pictures, handed
// to the decode callback and drawn into a headless window; pacing by timestamps, key-frame wait,
// damaged and oversized frames, the ring's refusals and its wrap, the sound port's audio, and
// closing while a host pushes data.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "audio/adpcm_codec.h"
#include "media_fixtures.h"
#include "platform/audio_out.h"
#include "platform/clock.h"
#include "platform/headless_target.h"
#include "platform/system.h"
#include "vexoplayer.h"

namespace {

using vexoplay::test::Bytes;

#define STREAM_EXPORTS(X)                                                                                     \
  X(Play_RealeseDDraw) X(Play_SetStreamOpenMode) X(Play_OpenStream) X(Play_Play) X(Play_InputData)            \
  X(Play_Pause) X(Play_Stop) X(Play_CloseStream) X(Play_CloseFile) X(Play_SetPlayPos) X(Play_GetPlayPos)      \
  X(Play_SetDecCallBack) X(Play_PlaySound) X(Play_StopSound) X(Play_RefreshPlay) X(Play_GetPictureSize)

// The library loaded by path, as the client loads it.
struct StreamLibrary {
  void *handle = nullptr;
#define DECLARE(name) decltype(&::name) name = nullptr;
  STREAM_EXPORTS(DECLARE)
#undef DECLARE
  StreamLibrary() {
    handle = dlopen(plat::ProgramFile("libvexoplayer.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
#define RESOLVE(n) n = reinterpret_cast<decltype(&::n)>(dlsym(handle, #n));
    STREAM_EXPORTS(RESOLVE)
#undef RESOLVE
  }
  ~StreamLibrary() {
    if (!handle) return;
    Play_RealeseDDraw();
    dlclose(handle);
  }
};

struct Shown {
  int port;
  PlayDecodedFrameInfo info;
  uint32_t tick;  // the clock when the host got it
  Bytes picture;
};
std::mutex shownMutex;
std::vector<Shown> shown;

void OnDecoded(int port, const uint8_t *picture, int size, const PlayDecodedFrameInfo *info, intptr_t, intptr_t) {
  std::lock_guard<std::mutex> hold(shownMutex);
  shown.push_back({port, *info, plat::TickCount(), Bytes(picture, picture + size)});
}

size_t ShownCount() {
  std::lock_guard<std::mutex> hold(shownMutex);
  return shown.size();
}

// Waits for the player thread to get somewhere; the real-time limit only guards a hung test.
template <typename Predicate>
bool WaitFor(Predicate done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

// The payload bytes before the first picture (the volume header and what precedes it), so a key
// frame later in the stream can carry them as a station's key frames do.
Bytes VolumeHeaderOf(const Bytes &first) {
  for (size_t i = 0; i + 4 <= first.size(); ++i)
    if (first[i] == 0 && first[i + 1] == 0 && first[i + 2] == 1 && first[i + 3] == 0xB6)
      return Bytes(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(i));
  return {};
}

Bytes Join(const std::vector<Bytes> &parts) { return vexoplay::test::Concatenate(parts); }

// An audio frame of the given codec (channels 1, 8 bits, 8000 Hz) with payload bytes.
Bytes AudioFrame(const Bytes &payload, uint16_t codec, uint32_t timestamp) {
  return vexoplay::test::Frame400(payload, vexoplay::kFrameTypeAudio, 0, timestamp, (8 << 8) | 1, 8000, codec);
}

constexpr int kWidth = 176, kHeight = 144;

class StreamPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_ = std::make_unique<StreamLibrary>();
    ASSERT_NE(lib_->handle, nullptr) << dlerror();
    {
      std::lock_guard<std::mutex> hold(shownMutex);
      shown.clear();
    }
    ASSERT_EQ(lib_->Play_SetDecCallBack(0, &OnDecoded), 1);
    frames_ = vexoplay::test::FfmpegMpeg4Frames(folder_, kWidth, kHeight, 8, 4);
    ASSERT_EQ(frames_.size(), 8u);
    reference_ = vexoplay::test::FfmpegDecode420(folder_, Join(frames_), kWidth, kHeight);
    ASSERT_EQ(reference_.size(), 8u);
    volume_ = VolumeHeaderOf(frames_[0]);
    ASSERT_FALSE(volume_.empty());
  }
  void TearDown() override { lib_.reset(); }

  StreamLibrary &L() { return *lib_; }
  // Video frame i of the ffmpeg stream with the 28-byte header; key frames carry the volume
  // header.
  Bytes Video(size_t i, uint32_t timestamp, bool legacy = false) {
    const bool key = i % 4 == 0;
    Bytes payload = key && i != 0 ? Join({volume_, frames_[i]}) : frames_[i];
    const uint8_t type = key ? vexoplay::kFrameTypeI : vexoplay::kFrameTypeP;
    return legacy ? vexoplay::test::Frame393(payload, type, static_cast<uint32_t>(i), timestamp, kWidth, kHeight)
                  : vexoplay::test::Frame400(payload, type, static_cast<uint32_t>(i), timestamp, kWidth, kHeight);
  }
  int Open(int port, int kind) {
    EXPECT_EQ(L().Play_SetStreamOpenMode(port, kind), 1);
    return L().Play_OpenStream(port, 0, 0, 102400);
  }
  // Pushes bytes in pieces cycling through odd sizes; every piece must be taken.
  void PushInPieces(int port, const Bytes &bytes) {
    static const size_t sizes[] = {1, 7, 13, 101, 997, 3, 4093};
    size_t at = 0;
    for (size_t n = 0; at < bytes.size(); ++n) {
      const size_t piece = std::min(sizes[n % std::size(sizes)], bytes.size() - at);
      ASSERT_EQ(L().Play_InputData(port, bytes.data() + at, static_cast<uint32_t>(piece)), 1) << at;
      at += piece;
    }
  }
  // One tick, then waits until the paced port's position has become position.
  void TickTo(int port, uint32_t position) {
    clock_->Advance(1);
    ASSERT_TRUE(WaitFor([&] { return L().Play_GetPlayPos(port) == position; }))
        << L().Play_GetPlayPos(port) << " != " << position;
  }
  void ExpectPicture(size_t shownIndex, size_t referenceIndex) {
    std::lock_guard<std::mutex> hold(shownMutex);
    ASSERT_LT(shownIndex, shown.size());
    const Shown &s = shown[shownIndex];
    EXPECT_EQ(s.info.width, kWidth);
    EXPECT_EQ(s.info.height, kHeight);
    EXPECT_EQ(s.info.pixelFormat, PLAY_PIXEL_YUY2);
    ASSERT_EQ(s.picture.size(), static_cast<size_t>(kWidth * kHeight * 2));
    const auto match = vexoplay::test::Compare(s.picture, reference_[referenceIndex], kWidth, kHeight);
    EXPECT_GT(match.lumaPsnr, 45) << "picture " << referenceIndex;
    EXPECT_GT(match.chromaPsnr, 45) << "picture " << referenceIndex;
  }

  plat::ScopedManualClock clock_;
  plat::ScopedAudioRecording speaker_;
  vexoplay::test::TempFolder folder_;
  std::vector<Bytes> frames_;
  std::vector<Bytes> reference_;
  Bytes volume_;
  std::unique_ptr<StreamLibrary> lib_;
};

// Kind 2: a burst of frames in both header forms, pushed in odd pieces, is shown one frame per
// tick on consecutive ticks, each picture ffmpeg's, first to the host and then in the window.
TEST_F(StreamPlayerTest, RealtimeBurstIsShownOneFramePerTickAsFfmpegDecodesIt) {
  plat::HeadlessVideoTarget window({352, 288});
  ASSERT_EQ(Open(3, PLAY_STREAM_REALTIME), 1);
  ASSERT_EQ(L().Play_Play(3, window.Handle()), 1);
  Bytes stream;
  for (size_t i = 0; i < 8; ++i) {
    const Bytes frame = Video(i, static_cast<uint32_t>(i * 40), i % 2 == 1);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  stream.push_back(0);  // a frame is taken once a byte after it has come
  PushInPieces(3, stream);
  const uint32_t start = plat::TickCount();
  for (size_t i = 1; i <= 8; ++i) {
    clock_->Advance(1);
    ASSERT_TRUE(WaitFor([&] { return ShownCount() == i; })) << i;
  }
  ASSERT_TRUE(window.WaitForPresentations(8));
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    ExpectPicture(i, i);
    std::lock_guard<std::mutex> hold(shownMutex);
    EXPECT_EQ(shown[i].port, 3);
    EXPECT_EQ(shown[i].tick, start + 1 + i);  // consecutive ticks
  }
  // The window shows the last picture; Refresh draws it again without handing it over.
  const std::vector<uint32_t> expected = plat::ToRgb32(
      plat::Picture{shown[7].picture.data(), plat::PixelFormat::kYuy2, kWidth, kHeight, kWidth * 2});
  auto last = window.Last();
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) wrong += last.Pixel(x, y) != expected[static_cast<size_t>(y) * kWidth + x];
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(L().Play_RefreshPlay(3), 1);
  EXPECT_EQ(window.Presentations(), 9);
  EXPECT_EQ(ShownCount(), 8u);
  int width = -1, height = -1;
  EXPECT_EQ(L().Play_GetPictureSize(3, &width, &height), 0);  // a stream player says nothing
  EXPECT_EQ(width, -1);
  // Kind 2 keeps no position.
  EXPECT_EQ(L().Play_GetPlayPos(3), 0u);
  EXPECT_EQ(L().Play_CloseFile(3), 1);
}

// Kind 3: garbage is skipped byte by byte and counted; P frames before the first key frame are
// consumed but never reach the host; frames 40 ms apart are shown 40 ms apart, not before their
// time; after Play_SetPlayPos(p) one whole frame of n bytes makes the position p + n.
TEST_F(StreamPlayerTest, PacedStreamWaitsForTheKeyFrameAndShowsFramesAtTheirTimes) {
  ASSERT_EQ(Open(4, PLAY_STREAM_PACED), 1);
  ASSERT_EQ(L().Play_Play(4, nullptr), 1);
  const uint32_t start = plat::TickCount();
  const Bytes garbage = {1, 2, 3, 0x90, 0x01};
  std::vector<Bytes> frames;
  for (size_t i = 2; i <= 6; ++i) frames.push_back(Video(i, static_cast<uint32_t>(5000 + (i - 2) * 40)));
  PushInPieces(4, Join({garbage, Join(frames), Bytes(3, 0xEE)}));

  uint32_t position = static_cast<uint32_t>(garbage.size());
  TickTo(4, position);  // one step skips the garbage
  position += static_cast<uint32_t>(frames[0].size());
  TickTo(4, position);  // the first P frame: due at once (the stream is re-based), not decoded
  const uint32_t based = plat::TickCount();
  for (size_t f = 1; f < frames.size(); ++f) {
    const uint32_t due = based + static_cast<uint32_t>(f * 40);
    while (plat::TickCount() + 1 < due) clock_->Advance(1);
    position += static_cast<uint32_t>(frames[f].size());
    TickTo(4, position);
  }
  ASSERT_EQ(ShownCount(), 3u);  // frames 4, 5 and 6: the P frames 2 and 3 came before a key frame
  for (size_t s = 0; s < 3; ++s) {
    SCOPED_TRACE(s);
    ExpectPicture(s, 4 + s);
    std::lock_guard<std::mutex> hold(shownMutex);
    EXPECT_EQ(shown[s].tick, based + 80 + 40 * s);  // never before its time
  }
  EXPECT_GT(based, start);

  // A new position: the next whole frame counts from it.
  ASSERT_EQ(L().Play_SetPlayPos(4, 1000000), 1);
  EXPECT_EQ(L().Play_GetPlayPos(4), 1000000u);
  const Bytes key = Video(4, 7);
  PushInPieces(4, Join({key, Bytes(1, 0)}));
  TickTo(4, 1000000 + static_cast<uint32_t>(key.size()));
  EXPECT_EQ(ShownCount(), 4u);
  ExpectPicture(3, 4);
  // Paused: input refused and not stored; the parser rests.
  ASSERT_EQ(L().Play_Pause(4, 1), 1);
  EXPECT_EQ(L().Play_InputData(4, key.data(), static_cast<uint32_t>(key.size())), 0);
  ASSERT_EQ(L().Play_Pause(4, 0), 1);
  EXPECT_EQ(L().Play_GetPlayPos(4), 1000000 + static_cast<uint32_t>(key.size()));
  EXPECT_EQ(L().Play_CloseStream(4), 1);
  EXPECT_EQ(L().Play_CloseFile(4), 1);
  EXPECT_EQ(L().Play_InputData(4, key.data(), static_cast<uint32_t>(key.size())), 0);
}

// Corrupt bytes, a header whose check byte is wrong, a frame longer than the whole ring and one
// claiming a picture of 65535 x 65535 are skipped (the stream goes on with the frames behind them); the sound port hears the PCM audio as
// it is and the ADPCM audio decoded.
TEST_F(StreamPlayerTest, DamagedAndOversizedFramesAreSkippedAndTheSoundPortIsHeard) {
  ASSERT_EQ(Open(5, PLAY_STREAM_PACED), 1);  // equal timestamps: every frame is due at once
  ASSERT_EQ(L().Play_Play(5, nullptr), 1);
  ASSERT_EQ(L().Play_PlaySound(5), 1);
  Bytes badCheck = Video(1, 0);
  badCheck[8] ^= 0x5A;
  // A whole-looking header (right magic and check byte) claiming 0x7FFFFFF0 bytes.
  Bytes oversized = AudioFrame(Bytes(16, 0x77), 0, 0);
  plat::PutLe32(oversized.data() + 4, 0x7FFFFFF0u);
  oversized[8] = static_cast<uint8_t>(oversized[4] + oversized[24]);
  // A picture no decoder makes (65535 x 65535): passed over, not decoded, nothing allocated for it.
  const Bytes huge = vexoplay::test::Frame400(frames_[1], vexoplay::kFrameTypeP, 1, 0, 65535, 65535);
  Bytes sound(400);
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<uint8_t>(128 + (i % 32));
  // An ADPCM block of a 16-bit ramp (last: its change of format may move the manual clock), and what the suite's codec makes of it.
  std::vector<uint8_t> ramp(2 * 256);
  for (size_t i = 0; i < 256; ++i) plat::PutLe16(ramp.data() + 2 * i, static_cast<uint16_t>(i * 97));
  Bytes block(1024);
  const int blockBytes = adpcm::AdpcmCodec::Create(3)->Encode(ramp, 256, block);
  ASSERT_GT(blockBytes, 8);
  block.resize(static_cast<size_t>(blockBytes));
  std::vector<int16_t> samples(1024);
  const int decoded = adpcm::AdpcmCodec::Create(3)->Decode(block, samples);
  ASSERT_EQ(decoded, 256);
  Bytes heard = sound;
  for (int i = 0; i < decoded; ++i) {
    heard.push_back(static_cast<uint8_t>(samples[static_cast<size_t>(i)] & 0xFF));
    heard.push_back(static_cast<uint8_t>((samples[static_cast<size_t>(i)] >> 8) & 0xFF));
  }
  Bytes adpcmFrame = vexoplay::test::Frame400(block, vexoplay::kFrameTypeAudio, 0, 0, (16 << 8) | 1, 8000,
                                              vexoplay::kAudioCodecAdpcm);
  const std::vector<Bytes> parts = {Video(0, 0), badCheck, oversized, AudioFrame(sound, vexoplay::kAudioCodecPcm8, 0),
                                    huge, Video(1, 0), Video(2, 0), adpcmFrame};
  PushInPieces(5, Join({Join(parts), Bytes(1, 0)}));
  uint32_t position = 0;
  // frame 0; the damaged header and the oversized one (one resynchronising scan); PCM; the huge
  // picture; 1; 2; ADPCM.
  const size_t expectedSteps[] = {parts[0].size(), parts[1].size() + parts[2].size(), parts[3].size(),
                                  parts[4].size(), parts[5].size(), parts[6].size(), parts[7].size()};
  for (size_t step : expectedSteps) {
    position += static_cast<uint32_t>(step);
    TickTo(5, position);
  }
  ASSERT_EQ(ShownCount(), 3u);
  for (size_t s = 0; s < 3; ++s) ExpectPicture(s, s);
  ASSERT_TRUE(WaitFor([&] { return speaker_.recording().Bytes().size() >= heard.size(); }));
  EXPECT_EQ(speaker_.recording().Bytes(), heard);
  L().Play_StopSound();
}

// The ring's answers: a piece that does not fit before the ring's end is refused until the reader
// has freed its length at the start; a frame whose header starts 10 bytes before the ring's end
// is shown whole once the rest has come at the start; a piece that would reach the reader is
// refused.
TEST_F(StreamPlayerTest, RingRefusesWhatDoesNotFitAndShowsAFrameAcrossItsEnd) {
  constexpr uint32_t kRing = 4194304;
  ASSERT_EQ(Open(6, PLAY_STREAM_PACED), 1);
  ASSERT_EQ(L().Play_Play(6, nullptr), 1);
  // Filler audio frames (a codec nobody plays) up to 10 bytes before the ring's end.
  std::vector<Bytes> filler;
  uint32_t filled = 0;
  while (filled < kRing - 10) {
    const uint32_t length = std::min<uint32_t>(60000, kRing - 10 - filled);
    filler.push_back(AudioFrame(Bytes(length - 28, 0x11), 0, 0));
    filled += length;
  }
  for (const Bytes &f : filler) ASSERT_EQ(L().Play_InputData(6, f.data(), static_cast<uint32_t>(f.size())), 1);
  const Bytes key = Video(0, 0);
  const Bytes next = Video(1, 0);
  EXPECT_EQ(L().Play_InputData(6, key.data(), 11), 0);  // past the end, and nothing read yet
  ASSERT_EQ(L().Play_InputData(6, key.data(), 10), 1);  // exactly to the end
  EXPECT_EQ(L().Play_InputData(6, key.data() + 10, 1), 0);
  uint32_t position = 0;
  for (const Bytes &f : filler) {
    position += static_cast<uint32_t>(f.size());
    TickTo(6, position);
  }
  // The rest of the key frame goes to the ring's start; then the next frame behind it.
  ASSERT_EQ(L().Play_InputData(6, key.data() + 10, static_cast<uint32_t>(key.size() - 10)), 1);
  ASSERT_EQ(L().Play_InputData(6, next.data(), static_cast<uint32_t>(next.size())), 1);
  // Wrapped: the writer may not reach the reader (10 bytes before the end).
  const Bytes big(kRing - 10 - (key.size() - 10) - next.size() + 1, 0);
  EXPECT_EQ(L().Play_InputData(6, big.data(), static_cast<uint32_t>(big.size())), 0);
  ASSERT_EQ(L().Play_InputData(6, big.data(), 1), 1);
  position += static_cast<uint32_t>(key.size());
  TickTo(6, position);
  position += static_cast<uint32_t>(next.size());
  TickTo(6, position);
  ASSERT_EQ(ShownCount(), 2u);
  ExpectPicture(0, 0);
  ExpectPicture(1, 1);
}

// Closing and reopening the port while a host thread keeps pushing data is safe: every piece is
// either taken or refused, and no push reaches a freed ring.
TEST_F(StreamPlayerTest, CloseWhileDataArrivesIsSafe) {
  ASSERT_EQ(Open(7, PLAY_STREAM_REALTIME), 1);
  ASSERT_EQ(L().Play_Play(7, nullptr), 1);
  const Bytes stream = Join({Video(0, 0), Video(1, 0), Video(2, 0)});
  std::atomic<bool> done{false};
  std::atomic<int> taken{0};
  std::thread host([&] {
    while (!done) {
      for (size_t at = 0; at < stream.size(); at += 501) {
        const auto n = static_cast<uint32_t>(std::min<size_t>(501, stream.size() - at));
        taken += L().Play_InputData(7, stream.data() + at, n);
      }
    }
  });
  for (int round = 0; round < 20; ++round) {
    clock_->Advance(1);
    if (round % 2 == 0) {
      EXPECT_EQ(L().Play_CloseFile(7), 1);
    } else {
      EXPECT_EQ(L().Play_OpenStream(7, 0, 0, 0), 1);
      EXPECT_EQ(L().Play_Play(7, nullptr), 1);
    }
  }
  ASSERT_TRUE(WaitFor([&] { return taken.load() > 0; }));
  done = true;
  host.join();
  EXPECT_EQ(L().Play_CloseFile(7), 1);
  EXPECT_EQ(L().Play_InputData(7, stream.data(), 10), 0);
}

}  // namespace
