// The stored value forms: every form round-trips, the fixed layouts are byte-exact, and short or
// over-long data is refused with the primitive's message and number.
#include <gtest/gtest.h>

#include <functional>

#include "autorun/values.h"
#include "recording_ui.h"

namespace autorun {
namespace {

// A fresh vector on each call, so a case can both store it and take its size for the expected byte
// count.
std::vector<uint8_t> Png() { return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'}; }

TEST(StreamValues, EveryFormRoundTrips) {
  Font font{"Liberation Sans", 0x00123456, 14, 134, Font::Bold | Font::Italic | Font::StrikeOut};
  Picture picture{"TPNGObject", Png()};
  FadeParams fade{35, true, 80, 20, false, 7, 9};
  TextEffect effect;
  effect.alpha = 200;
  effect.angle = -45;
  effect.horzMirror = true;
  effect.gradual = {true, 0x00FF0000, 0x0000FF00, 3};
  effect.shadow = {128, 3, kClBtnShadow, true, -4, -7};
  effect.texture = {true, 2, {"TBitmap", {'B', 'M', 1, 2, 3}}};

  // Each case writes one value into an empty stream, checks the exact size it took, then rewinds
  // and reads it back into a default object.
  struct Case {
    const char *name;
    std::function<bool(Stream *)> write, readBackEquals;
    size_t bytes;
  };
  // The explicit length keeps the zero byte inside the string, which a plain C string would cut
  // off. Twelve bytes are stored after a four-byte count: 16 in all.
  const std::string text = std::string("Men\xC3\xBC\x01\x00 bytes", 12);
  // Sizes follow the layouts checked in FixedLayouts: a font is its counted name plus 10 fixed
  // bytes (4 + 15 + 10 = 29), a picture is its counted class name, a four-byte data count and the
  // data, and an empty picture is only one count. An effect is 56 fixed bytes followed by its
  // texture's picture.
  const std::vector<Case> cases = {
      {"string", [&](Stream *s) { return WriteStreamStr(s, text); },
       [&](Stream *s) { std::string t; return ReadStreamStr(s, t) && t == text; }, 4 + text.size()},
      {"empty string", [](Stream *s) { return WriteStreamStr(s, ""); },
       [](Stream *s) { std::string t = "x"; return ReadStreamStr(s, t) && t.empty(); }, 4},
      {"font", [&](Stream *s) { return WriteStreamFont(s, &font); },
       [&](Stream *s) { Font f; return ReadStreamFont(s, &f) && f == font; }, 4 + 15 + 10},
      {"picture", [&](Stream *s) { return WriteStreamPicture(s, &picture); },
       [&](Stream *s) { Picture p; return ReadStreamPicture(s, &p) && p == picture; }, 4 + 10 + 4 + Png().size()},
      {"empty picture", [](Stream *s) { Picture p{"TBitmap", {}}; return WriteStreamPicture(s, &p); },
       [](Stream *s) { Picture p{"TBitmap", {'B', 'M'}}; return ReadStreamPicture(s, &p) && p.Empty(); }, 4},
      {"fade", [&](Stream *s) { return WriteStreamFade(s, &fade); },
       [&](Stream *s) { FadeParams f; return ReadStreamFade(s, &f) && f == fade; }, 26},
      {"effect", [&](Stream *s) { return WriteStreamEffect(s, &effect); },
       [&](Stream *s) { TextEffect e; return ReadStreamEffect(s, &e) && e == effect; }, 56 + 4 + 7 + 4 + 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new scope for each case, so a message from one case is not counted against the next.
    RecordingUiScope ui;
    MemoryStream stream;
    ASSERT_TRUE(c.write(&stream));
    EXPECT_EQ(stream.Size(), c.bytes);
    stream.Seek(0);
    EXPECT_TRUE(c.readBackEquals(&stream));
    // Reading must take exactly what writing gave, no more and no less.
    EXPECT_EQ(stream.Remaining(), 0u);
    EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
  }
}

TEST(StreamValues, FixedLayouts) {
  MemoryStream s;
  Font font{"A", 0x01020304, 9, 0, Font::Bold | Font::Underline};
  ASSERT_TRUE(WriteStreamFont(&s, &font));
  // Four-byte count, name, colour in little-endian order, size as four bytes, one zero byte, then
  // the style flags in one byte (Bold|Underline gives 0x05).
  EXPECT_EQ(s.Bytes(), (std::vector<uint8_t>{1, 0, 0, 0, 'A', 4, 3, 2, 1, 9, 0, 0, 0, 0, 0x05}));

  MemoryStream fade;
  FadeParams params{90, true, 70, 40, true, 5, 6};
  ASSERT_TRUE(WriteStreamFade(&fade, &params));
  // 26 bytes: 4+1+4+1+4, a sixth four-byte value of 0xFFFFFFFF, then 40 and 6 as four bytes each.
  EXPECT_EQ(fade.Bytes(), (std::vector<uint8_t>{90, 0, 0, 0, 1, 70, 0, 0, 0, 1, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                                40, 0, 0, 0, 6, 0, 0, 0}));

  // The older 22-byte layout: its sixth value is FadeOutStep, MouseDownAlpha becomes 50.
  MemoryStream old({60, 0, 0, 0, 0, 100, 0, 0, 0, 1, 10, 0, 0, 0, 25, 0, 0, 0, 0xAA});
  // Set beforehand, so the test shows reading replaces it rather than leaving it untouched.
  FadeParams read;
  read.mouseDownAlpha = 7;
  ASSERT_TRUE(ReadStreamFade(&old, &read));
  EXPECT_EQ(read.alpha, 60);
  EXPECT_EQ(read.fadeOutStep, 25);
  EXPECT_EQ(read.mouseDownAlpha, 50);
  // 18 of the 19 bytes are taken: reading stops after FadeOutStep and leaves the trailing byte.
  EXPECT_EQ(old.Remaining(), 1u);
}

TEST(StreamValues, PictureClassNames) {
  RecordingUiScope ui;
  // Builds the picture layout by hand (counted name, data count, data) so class names the writer
  // never produces can be fed in; rewinds the result for reading.
  auto stored = [](const std::string &name, std::vector<uint8_t> bytes) {
    MemoryStream s;
    WriteStreamStr(&s, name);
    s.WriteU32(static_cast<uint32_t>(bytes.size()));
    s.WriteBytes(bytes);
    s.Seek(0);
    return s;
  };
  MemoryStream png = stored("TPngObject", Png());
  Picture p;
  ASSERT_TRUE(ReadStreamPicture(&png, &p));
  // The stored spelling is replaced by the one the writer uses.
  EXPECT_EQ(p.className, "TPNGObject");
  EXPECT_EQ(GraphicTypeName(p), "PNGImage");
  EXPECT_EQ(GraphicTypeName(Picture{}), "None");
  EXPECT_EQ(GraphicTypeName(Picture{"TJPEGImage", {0xFF, 0xD8}}), "JPEGImage");

  // A class no graphic matches, and bytes the named graphic cannot load, fail with 5206.
  MemoryStream unknown = stored("TWebPImage", {1, 2, 3});
  EXPECT_FALSE(ReadStreamPicture(&unknown, &p));
  MemoryStream notBmp = stored("TBitmap", Png());
  EXPECT_FALSE(ReadStreamPicture(&notBmp, &p));
  // A failed read leaves the picture empty, not holding the previous picture.
  EXPECT_TRUE(p.Empty());
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0].text, "Invalid argument (Error Code: 22/5206).");
  EXPECT_EQ(ui.messages[0].title, "Error");
}

TEST(StreamValues, ShortAndOverlongDataRefused) {
  // Little-endian, as the stream stores counts.
  auto u32 = [](uint32_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
  auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t> &b) { a.insert(a.end(), b.begin(), b.end()); return a; };
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    std::function<bool(Stream *)> read;
    int number;
  };
  auto str = [](Stream *s) { std::string t; return ReadStreamStr(s, t); };
  auto font = [](Stream *s) { Font f; return ReadStreamFont(s, &f); };
  auto pic = [](Stream *s) { Picture p; return ReadStreamPicture(s, &p); };
  auto fade = [](Stream *s) { FadeParams f; return ReadStreamFade(s, &f); };
  auto effect = [](Stream *s) { TextEffect e; return ReadStreamEffect(s, &e); };
  // Each count promises more than follows; a huge count must fail on the missing data. The fade
  // case has the 0xFFFFFFFF value but lacks the two values after it. The second number in the
  // message names the primitive that failed, not the outer one.
  const std::vector<Case> cases = {
      {"string count cut", {3, 0}, str, 5210},
      {"string longer than the data", cat(u32(5), {'a', 'b'}), str, 5210},
      {"string of 4 GiB", u32(0xFFFFFFFF), str, 5210},
      {"font without its size", cat(cat(u32(1), {'A'}), u32(0)), font, 5208},
      {"picture data longer than the file", cat(cat(u32(7), {'T', 'B', 'i', 't', 'm', 'a', 'p'}), u32(0x7FFFFFF0)), pic, 5206},
      {"fade cut in the new layout", cat(cat(u32(1), {0}), cat(u32(1), cat({1}, cat(u32(1), u32(0xFFFFFFFF))))), fade, 5202},
      {"effect cut", u32(100), effect, 5204},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RecordingUiScope ui;
    MemoryStream s(c.bytes);
    EXPECT_FALSE(c.read(&s));
    ASSERT_EQ(ui.messages.size(), 1u);  // the inner primitive reports, the outer one does not again
    EXPECT_EQ(ui.messages[0].text, "No data available (Error Code: 61/" + std::to_string(c.number) + ").");
  }
}

// A null stream or object gives false with no message and nothing written.
TEST(StreamValues, MissingStreamOrObjectFailsSilently) {
  RecordingUiScope ui;
  MemoryStream s;
  EXPECT_FALSE(WriteStreamStr(nullptr, "x"));
  EXPECT_FALSE(WriteStreamFont(&s, nullptr));
  EXPECT_FALSE(ReadStreamPicture(&s, nullptr));
  EXPECT_EQ(s.Size(), 0u);
  EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
}  // namespace autorun
