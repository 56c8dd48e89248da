// The IMA ADPCM codec: block sizes and headers, round trips of tones (linear and mu-law input),
// the state limits (step index 88, the 16-bit predictor), blocks from outside that are short or
// carry a step index out of range, and ffmpeg as the reference for the mu-law expansion and for
// the coded blocks (re-packed into a WAV file of format 0x11).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adpcm_codec.h"
#include "platform/byte_order.h"
#include "temp_folder.h"

namespace vexohw::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<int16_t> Tone(size_t count, double hz, double amplitude) {
  std::vector<int16_t> out(count);
  for (size_t i = 0; i < count; ++i)
    out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * kPi * hz * static_cast<double>(i) / 8000.0)));
  return out;
}

std::vector<uint8_t> LittleEndian(const std::vector<int16_t> &samples) {
  std::vector<uint8_t> out(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) plat::PutLe16(out.data() + 2 * i, static_cast<uint16_t>(samples[i]));
  return out;
}

// The mu-law byte whose expansion lies nearest to a linear value (an exhaustive search keeps the
// test independent of any compressor).
uint8_t NearestMulaw(int value) {
  uint8_t best = 0xFF;
  for (int u = 0; u < 256; ++u)
    if (std::abs(MulawToLinear(static_cast<uint8_t>(u)) - value) < std::abs(MulawToLinear(best) - value))
      best = static_cast<uint8_t>(u);
  return best;
}

double SnrDb(const std::vector<int16_t> &reference, const std::vector<int16_t> &decoded, size_t from) {
  double signal = 0, noise = 0;
  for (size_t i = from; i < reference.size(); ++i) {
    signal += double(reference[i]) * reference[i];
    noise += (double(reference[i]) - decoded[i]) * (double(reference[i]) - decoded[i]);
  }
  return 10 * std::log10(signal / std::max(noise, 1.0));
}

// Codes samples in blocks of blockSamples with one codec and decodes every block with a fresh
// decoder, as a reader of single frames would.
std::vector<int16_t> RoundTrip(AdpcmCodec &codec, const std::vector<uint8_t> &input, size_t samples,
                               size_t blockSamples, std::vector<std::vector<uint8_t>> *blocks = nullptr) {
  const size_t bytesPerSample = codec.Kind() == kAdpcmMulawInput ? 1 : 2;
  std::vector<int16_t> decoded;
  for (size_t at = 0; at < samples; at += blockSamples) {
    std::vector<uint8_t> block(AdpcmBlockBytes(blockSamples));
    const auto in = std::span(input).subspan(at * bytesPerSample, blockSamples * bytesPerSample);
    EXPECT_EQ(static_cast<int>(block.size()), codec.Encode(in, static_cast<int>(blockSamples), block));
    std::vector<int16_t> out(blockSamples);
    CAdpcmDecoder decoder;
    EXPECT_EQ(static_cast<int>(blockSamples), decoder.Decode(block, out));
    decoded.insert(decoded.end(), out.begin(), out.end());
    if (blocks) blocks->push_back(std::move(block));
  }
  return decoded;
}

std::string RunCommand(const std::string &command) {
  std::string output;
  FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return "popen failed";
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, pipe)) output += chunk;
  return pclose(pipe) == 0 ? std::string() : output;
}

std::vector<int16_t> ReadS16(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<int16_t> out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(plat::GetLe16(bytes.data() + 2 * i));
  return out;
}

// Test-only: a WAV file of format 0x11 (IMA ADPCM, mono, 8000 Hz, 4 bits) around data.
void WriteImaWav(const std::string &path, uint16_t blockAlign, uint16_t samplesPerBlock, const std::vector<uint8_t> &data) {
  std::vector<uint8_t> file(12 + 28 + 12 + 8);
  uint8_t *p = file.data();
  auto tag = [](uint8_t *at, const char *text) { std::copy(text, text + 4, at); };
  tag(p, "RIFF");
  plat::PutLe32(p + 4, static_cast<uint32_t>(file.size() - 8 + data.size()));
  tag(p + 8, "WAVE");
  tag(p + 12, "fmt ");
  plat::PutLe32(p + 16, 20);
  plat::PutLe16(p + 20, 0x11);
  plat::PutLe16(p + 22, 1);
  plat::PutLe32(p + 24, 8000);
  plat::PutLe32(p + 28, 8000u * blockAlign / samplesPerBlock);
  plat::PutLe16(p + 32, blockAlign);
  plat::PutLe16(p + 34, 4);
  plat::PutLe16(p + 36, 2);
  plat::PutLe16(p + 38, samplesPerBlock);
  tag(p + 40, "fact");
  plat::PutLe32(p + 44, 4);
  plat::PutLe32(p + 48, static_cast<uint32_t>(data.size() / blockAlign * samplesPerBlock));
  tag(p + 52, "data");
  plat::PutLe32(p + 56, static_cast<uint32_t>(data.size()));
  file.insert(file.end(), data.begin(), data.end());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()),
                                              static_cast<std::streamsize>(file.size()));
}

// What ffmpeg decodes from a WAV file; decoder names a decoder to use in place of the one the
// format tag selects (empty: that one).
std::vector<int16_t> FfmpegDecode(const std::string &name, const std::string &decoder, uint16_t blockAlign,
                                  uint16_t samplesPerBlock, const std::vector<uint8_t> &data) {
  TempFolder folder;
  const std::string wav = folder.File(name + ".wav");
  const std::string raw = folder.File(name + ".raw");
  WriteImaWav(wav, blockAlign, samplesPerBlock, data);
  const std::string force = decoder.empty() ? "" : "-c:a " + decoder + " ";
  EXPECT_EQ("", RunCommand("ffmpeg -v error -y " + force + "-i '" + wav + "' -f s16le '" + raw + "'"));
  return ReadS16(raw);
}

// A hand-made block: predictor, step index and code bytes.
std::vector<uint8_t> Block(int16_t predictor, uint32_t index, std::vector<uint8_t> codes) {
  std::vector<uint8_t> block(kAdpcmHeaderBytes);
  plat::PutLe16(block.data(), static_cast<uint16_t>(predictor));
  plat::PutLe32(block.data() + 4, index);
  block.insert(block.end(), codes.begin(), codes.end());
  return block;
}

TEST(AdpcmCodec, BlockSizeAndHeaderRecordTheStartState) {
  struct Case {
    int count;
    int bytes;
  };
  for (const Case c : {Case{0, 8}, Case{1, 9}, Case{2, 9}, Case{7, 12}, Case{320, 168}}) {
    auto codec = AdpcmCodec::Create(0);
    ASSERT_TRUE(codec);
    // Move the state away from its start first, so the header shows the state it was given.
    const auto warmUp = LittleEndian(Tone(64, 440, 12000));
    std::vector<uint8_t> scratch(AdpcmBlockBytes(64));
    ASSERT_EQ(40, codec->Encode(warmUp, 64, scratch));
    const int16_t predictor = codec->Predictor();
    const int index = codec->StepIndex();
    ASSERT_GT(index, 0);

    const auto input = LittleEndian(Tone(static_cast<size_t>(c.count), 440, 12000));
    std::vector<uint8_t> out(400, 0xEE);
    EXPECT_EQ(c.bytes, codec->Encode(input, c.count, out)) << c.count;
    EXPECT_EQ(predictor, static_cast<int16_t>(plat::GetLe16(out.data())));
    EXPECT_EQ(0, plat::GetLe16(out.data() + 2));
    EXPECT_EQ(static_cast<uint32_t>(index), plat::GetLe32(out.data() + 4));
    EXPECT_EQ(0xEE, out[static_cast<size_t>(c.bytes)]) << "nothing written past the block";
    if (c.count % 2 == 1) {
      EXPECT_EQ(0, out[static_cast<size_t>(c.bytes - 1)] & 0x0F) << "odd count pads a 0 nibble";
    }
  }
}

TEST(AdpcmCodec, EncodeRefusesWhatDoesNotFit) {
  auto codec = AdpcmCodec::Create(kAdpcmMulawInput);
  const std::vector<uint8_t> input(320, 0x10);
  std::vector<uint8_t> out(168, 0xEE);
  EXPECT_EQ(-1, codec->Encode(input, -2, out));
  EXPECT_EQ(-1, codec->Encode(std::span(input).first(319), 320, out));        // short input
  EXPECT_EQ(-1, codec->Encode(input, 320, std::span(out).first(167)));        // short output
  auto linear = AdpcmCodec::Create(0);
  EXPECT_EQ(-1, linear->Encode(input, 320, out));  // 320 linear samples need 640 bytes
  EXPECT_EQ(std::vector<uint8_t>(168, 0xEE), out);
  EXPECT_EQ(0, codec->Predictor());
  EXPECT_EQ(0, codec->StepIndex());
}

// The 4-bit quantiser's step follows the signal's slope, so the coding noise grows with the tone's
// frequency (about 6 dB an octave) while the level hardly matters: a correct codec gives some
// 34 dB at 300 Hz, 21 dB at 1 kHz and 17 dB at 2.5 kHz. The floors sit 3 to 4 dB below; a swapped
// nibble, a wrong sign or a predictor that drifts from the decoder's falls far below them (to
// noise, under 0 dB). The first block is left out: the step starts at 7 and needs some 60
// samples to reach a loud tone.
TEST(AdpcmCodec, TonesRoundTripAboveTheirNoiseFloor) {
  struct Case {
    double hz;
    double amplitude;
    double minSnrDb;
  };
  for (const Case c : {Case{300, 2000, 30}, Case{1000, 8000, 18}, Case{1000, 30000, 18}, Case{2500, 16000, 14}}) {
    auto codec = AdpcmCodec::Create(0);
    const size_t samples = 320 * 10;
    const auto tone = Tone(samples, c.hz, c.amplitude);
    const auto decoded = RoundTrip(*codec, LittleEndian(tone), samples, 320);
    EXPECT_GT(SnrDb(tone, decoded, 320), c.minSnrDb) << c.hz << " Hz, amplitude " << c.amplitude;
  }
}

TEST(AdpcmCodec, MulawInputIsExpandedBeforeCoding) {
  const size_t samples = 320 * 8;
  const auto tone = Tone(samples, 700, 9000);
  std::vector<uint8_t> mulaw(samples);
  std::vector<int16_t> expanded(samples);
  for (size_t i = 0; i < samples; ++i) {
    mulaw[i] = NearestMulaw(tone[i]);
    expanded[i] = MulawToLinear(mulaw[i]);
  }
  // The holder the driver uses: 320 samples a call into its own area, state carried on.
  CAudioCode coder;
  std::vector<int16_t> decoded;
  for (size_t at = 0; at < samples; at += 320) {
    ASSERT_EQ(168, coder.Encode(std::span(mulaw).subspan(at)));
    std::vector<int16_t> out(320);
    CAdpcmDecoder decoder;
    ASSERT_EQ(320, decoder.Decode(coder.Output(), out));
    decoded.insert(decoded.end(), out.begin(), out.end());
  }
  EXPECT_GT(SnrDb(expanded, decoded, 320), 20.0) << "700 Hz: some 24.6 dB";
  EXPECT_EQ(0, coder.Encode(std::span(mulaw).first(319)));
}

TEST(AdpcmCodec, MulawExpansionSpotValues) {
  struct Case {
    uint8_t mulaw;
    int16_t linear;
  };
  // G.711: 0xFF and 0x7F are the two zeros, 0x80 and 0x00 the extremes, the lowest segment
  // steps by 8 and each higher one doubles it.
  for (const Case c : {Case{0xFF, 0}, Case{0x7F, 0}, Case{0x80, 32124}, Case{0x00, -32124}, Case{0xFE, 8},
                       Case{0x7E, -8}, Case{0xF0, 120}, Case{0xEF, 132}, Case{0xEE, 148}, Case{0x8F, 16764},
                       Case{0x0F, -16764}}) {
    EXPECT_EQ(c.linear, MulawToLinear(c.mulaw)) << std::hex << int{c.mulaw};
  }
}

TEST(AdpcmCodec, MulawExpansionMatchesFfmpegForEveryByte) {
  TempFolder folder;
  const std::string in = folder.File("adpcm_mulaw.raw"), out = folder.File("adpcm_mulaw_s16.raw");
  std::vector<char> all(256);
  for (int u = 0; u < 256; ++u) all[static_cast<size_t>(u)] = static_cast<char>(u);
  std::ofstream(in, std::ios::binary).write(all.data(), 256);
  ASSERT_EQ("", RunCommand("ffmpeg -v error -y -f mulaw -ar 8000 -ac 1 -i '" + in + "' -f s16le '" + out + "'"));
  const auto reference = ReadS16(out);
  ASSERT_EQ(256u, reference.size());
  for (int u = 0; u < 256; ++u) EXPECT_EQ(reference[static_cast<size_t>(u)], MulawToLinear(static_cast<uint8_t>(u))) << u;
}

// The WAV form of IMA ADPCM (format 0x11) keeps the block structure: a 4-byte header (predictor,
// step index byte, 0) whose predictor is the block's first sample, and the first of two samples in
// the low nibble. Its decoder in ffmpeg rounds the quantised difference as (2 x code + 1) x step / 8
// instead of summing the shifted steps, so its samples run close to ours, not equal: close enough
// shows the header, the tables and the nibble order; a fault in any of them gives noise.
TEST(AdpcmCodec, FfmpegDecodesTheBlocksInAnImaWav) {
  auto codec = AdpcmCodec::Create(0);
  const size_t samples = 320 * 12;
  auto tone = Tone(samples, 1200, 14000);
  for (size_t i = 0; i < samples; i += 7) tone[i] = static_cast<int16_t>(tone[i] / 2);  // not a clean sine
  std::vector<std::vector<uint8_t>> blocks;
  const auto decoded = RoundTrip(*codec, LittleEndian(tone), samples, 320, &blocks);

  std::vector<uint8_t> wav;
  for (const auto &block : blocks) {
    wav.insert(wav.end(), {block[0], block[1], block[4], 0});
    for (size_t i = kAdpcmHeaderBytes; i < block.size(); ++i)
      wav.push_back(static_cast<uint8_t>((block[i] << 4) | (block[i] >> 4)));
  }
  const auto reference = FfmpegDecode("adpcm_blocks", "", 4 + 160, 321, wav);
  ASSERT_EQ(blocks.size() * 321, reference.size());
  std::vector<int16_t> ours, theirs;
  for (size_t b = 0; b < blocks.size(); ++b) {
    EXPECT_EQ(static_cast<int16_t>(plat::GetLe16(blocks[b].data())), reference[b * 321]) << "block " << b;
    ours.insert(ours.end(), decoded.begin() + static_cast<long>(b * 320), decoded.begin() + static_cast<long>(b * 320 + 320));
    theirs.insert(theirs.end(), reference.begin() + static_cast<long>(b * 321 + 1),
                  reference.begin() + static_cast<long>(b * 321 + 321));
  }
  EXPECT_GT(SnrDb(ours, theirs, 0), 50.0) << "some 68 dB apart: rounding only";
}

// Exact agreement: ffmpeg's headerless IMA decoder that sums the shifted steps, takes the high
// nibble first and carries its state on from predictor 0 and step index 0, fed the code bytes of
// consecutive blocks of one codec, must give our samples to the last bit.
TEST(AdpcmCodec, FfmpegDecodesTheCodesExactlyAsWeDo) {
  auto codec = AdpcmCodec::Create(0);
  const size_t samples = 320 * 12;
  auto tone = Tone(samples, 450, 20000);
  for (size_t i = 0; i < samples; i += 5) tone[i] = static_cast<int16_t>(-tone[i] / 3);
  std::vector<std::vector<uint8_t>> blocks;
  const auto decoded = RoundTrip(*codec, LittleEndian(tone), samples, 320, &blocks);

  std::vector<uint8_t> codes;
  for (const auto &block : blocks) codes.insert(codes.end(), block.begin() + kAdpcmHeaderBytes, block.end());
  const auto reference = FfmpegDecode("adpcm_codes", "adpcm_ima_ssi", 160, 320, codes);
  ASSERT_EQ(decoded.size(), reference.size());
  for (size_t i = 0; i < decoded.size(); ++i) ASSERT_EQ(reference[i], decoded[i]) << "sample " << i;
}

TEST(AdpcmCodec, DecoderStateStaysInsideItsLimits) {
  struct Case {
    const char *what;
    int16_t predictor;
    uint32_t index;
    uint8_t code;  // both nibbles
    int16_t lastSample;
    int lastIndex;
  };
  for (const Case c : {Case{"index 88 + 8 stays 88", 1000, 88, 0x77, 32767, 88},
                       Case{"index 0 - 1 stays 0", 0, 0, 0x00, 0, 0},
                       Case{"predictor stops at 32767", 32000, 60, 0x77, 32767, 76},
                       Case{"predictor stops at -32768", -32000, 60, 0xFF, -32768, 76}}) {
    auto codec = AdpcmCodec::Create(0);
    std::vector<int16_t> out(2);
    ASSERT_EQ(2, codec->Decode(Block(c.predictor, c.index, {c.code}), out)) << c.what;
    EXPECT_EQ(c.lastSample, out[1]) << c.what;
    EXPECT_EQ(c.lastIndex, codec->StepIndex()) << c.what;
    EXPECT_EQ(c.lastSample, codec->Predictor()) << c.what;
  }
  // The encoder's index climbs to 88 on full-scale swings and goes no further.
  auto encoder = AdpcmCodec::Create(0);
  int highest = 0;
  for (int pair = 0; pair < 40; ++pair) {
    const std::vector<int16_t> swing = {pair % 2 ? int16_t{32767} : int16_t{-32768}, pair % 2 ? int16_t{-32768} : int16_t{32767}};
    std::vector<uint8_t> block(AdpcmBlockBytes(2));
    ASSERT_EQ(9, encoder->Encode(LittleEndian(swing), 2, block));
    highest = std::max(highest, encoder->StepIndex());
  }
  EXPECT_EQ(88, highest);
}

TEST(AdpcmCodec, DecodeRefusesBlocksThatDoNotHold) {
  const auto good = Block(-5, 10, {0x12, 0x34, 0x56});
  struct Case {
    const char *what;
    std::vector<uint8_t> block;
    size_t room;
  };
  for (const Case &c : {Case{"empty", {}, 16}, Case{"shorter than its header", {1, 2, 3, 4, 5, 6, 7}, 16},
                        Case{"step index 89", Block(0, 89, {0x11}), 16},
                        Case{"step index with high bits", Block(0, 0x80000005u, {0x11}), 16},
                        Case{"output one sample short", good, 5}}) {
    auto codec = AdpcmCodec::Create(kAdpcmMulawInput);
    std::vector<int16_t> out(c.room, 0x5A5A);
    EXPECT_EQ(-1, codec->Decode(c.block, out)) << c.what;
    EXPECT_EQ(std::vector<int16_t>(c.room, 0x5A5A), out) << c.what;
    EXPECT_EQ(0, codec->StepIndex()) << c.what;
  }
  auto codec = AdpcmCodec::Create(kAdpcmMulawInput);
  std::vector<int16_t> out(6);
  EXPECT_EQ(0, codec->Decode(Block(-5, 10, {}), out)) << "a header alone decodes to nothing";
  EXPECT_EQ(-5, codec->Predictor());
  EXPECT_EQ(10, codec->StepIndex());
  EXPECT_EQ(6, codec->Decode(good, out));
}

}  // namespace
}  // namespace vexohw::test
