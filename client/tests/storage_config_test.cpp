// "config.dat": the defaults byte by byte, every byte kept through a load and a save, damaged and
// foreign files replaced by the defaults, and values out of range held in it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../../station/core/tests/temp_program_folder.h"
#include "client/client_config.h"
#include "client/client_strings.h"
#include "platform/byte_order.h"
#include "station/core/config_file.h"
#include "station/core/config_image.h"

namespace {

using Bytes = std::vector<uint8_t>;
using client::ClientSettings;

Bytes ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string &path, const Bytes &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Put32(Bytes &image, size_t offset, int32_t value) { plat::PutLe32(image.data() + offset, static_cast<uint32_t>(value)); }
int32_t Get32(const Bytes &image, size_t offset) { return static_cast<int32_t>(plat::GetLe32(image.data() + offset)); }
void PutText(Bytes &image, size_t offset, const std::string &text) { std::memcpy(image.data() + offset, text.data(), text.size()); }

void Seal(Bytes &image) {
  Put32(image, 4, station::ConfigCrc8(std::span<const uint8_t>(image).subspan(8)));
}

// The image the defaults must give, built from the layout table alone.
Bytes ExpectedDefaults() {
  Bytes image(7688, 0);
  image[0] = 'K';
  image[1] = 'Z';
  const size_t g = 8;
  struct {
    size_t offset;
    int32_t value;
  } const ints[] = {{0, 1001}, {4, 1},    {8, 0},    {12, 0},    {2064, 1},  {2176, 9600}, {2180, 9601},
                    {2184, 9602}, {2188, 9603}, {2192, 9604}, {2196, 1}, {2200, 1}, {2344, 1}, {3636, 5}, {3640, 5}};
  for (const auto &field : ints) Put32(image, g + field.offset, field.value);
  Put32(image, g + 2208, 524288000);  // the u64 reserve: low word, high word zero
  PutText(image, g + 2072, "admin");
  PutText(image, g + 2136, "quern");
  const int32_t channel[9] = {0, 0, 0, 25, 100, 168, 218, 96, 4};
  for (int w = 0; w < 36; ++w) {
    const size_t slot = 3656 + 112 * static_cast<size_t>(w);
    char name[8];
    std::snprintf(name, sizeof name, "CH%02d", w + 1);
    PutText(image, slot, name);
    for (int i = 0; i < 9; ++i) Put32(image, slot + 32 + 4 * static_cast<size_t>(i), channel[i]);
    Put32(image, slot + 104, -1);
    Put32(image, slot + 108, -1);
  }
  Seal(image);
  return image;
}

class ClientConfigFile : public ::testing::Test {
 protected:
  void SetUp() override { client::SetClientLanguage(1033); }
  std::string ConfigPath() const { return folder_.File("config.dat"); }
  station::TempProgramFolder folder_;
  ClientSettings settings_{};
};

TEST_F(ClientConfigFile, NewInstallationWritesTheDefaultsByteForByte) {
  EXPECT_TRUE(client::LoadClientConfig(settings_));
  const Bytes file = ReadFile(ConfigPath());
  ASSERT_EQ(file.size(), 7688u);
  const Bytes expected = ExpectedDefaults();
  for (size_t i = 0; i < file.size(); ++i) ASSERT_EQ(file[i], expected[i]) << "byte " << i;

  EXPECT_EQ(settings_.global.nVersion, 1001);
  EXPECT_EQ(settings_.global.nDriveCount, 0);
  EXPECT_EQ(settings_.global.bShowDiskManager, 1);
  EXPECT_EQ(settings_.windowSlots[35].nStation, -1);
  EXPECT_STREQ(settings_.windowSlots[35].szName, "CH36");

  // The file carries a password field: only its owner may read it.
  struct stat st;
  ASSERT_EQ(::stat(ConfigPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ClientConfigFile, ChineseWindowNamesComeFromString495) {
  client::SetClientLanguage(2052);
  client::SetClientConfigDefaults(settings_);
  EXPECT_STREQ(settings_.windowSlots[0].szName, "通道01");
  EXPECT_STREQ(settings_.windowSlots[35].szName, "通道36");
}

TEST_F(ClientConfigFile, EveryByteOfAValidFileSurvivesLoadAndSave) {
  Bytes image(7688);
  std::mt19937 random(7);
  for (uint8_t &b : image) b = static_cast<uint8_t>(random());
  image[0] = 'K';
  image[1] = 'Z';
  image[2] = image[3] = 0;
  // Texts end within their fields; the values held in range are in range.
  const size_t texts[][2] = {{2072, 64}, {2136, 32}, {2216, 32}, {2248, 64}, {2312, 32}};
  for (const auto &text : texts) image[8 + text[0] + text[1] - 1] = 0;
  for (int row = 0; row < 32; ++row) image[8 + 16 + 64 * static_cast<size_t>(row) + 31] = 0;
  for (int w = 0; w < 36; ++w) image[3656 + 112 * static_cast<size_t>(w) + 31] = 0;
  Put32(image, 8 + 8, 7);      // drive count
  Put32(image, 8 + 12, 3);     // record drive
  Put32(image, 8 + 3640, 17);  // segment minutes
  Seal(image);
  WriteFile(ConfigPath(), image);

  ASSERT_TRUE(client::LoadClientConfig(settings_));
  EXPECT_EQ(settings_.global.nSegmentMinutes, 17);
  ASSERT_TRUE(client::SaveClientConfig(settings_));
  EXPECT_EQ(ReadFile(ConfigPath()), image);
}

TEST_F(ClientConfigFile, DamagedOrForeignFilesFallBackToTheDefaults) {
  client::SetClientConfigDefaults(settings_);
  settings_.global.nSegmentMinutes = 30;
  const Bytes good = client::EncodeClientConfig(settings_);
  struct Case {
    const char *what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  Bytes changed = good;
  changed[8 + 100] ^= 0x01;  // one byte of the global block
  cases.push_back({"one byte changed", changed});
  Bytes magic = good;
  magic[1] = 'Y';
  cases.push_back({"wrong magic", magic});
  cases.push_back({"short file", Bytes(good.begin(), good.begin() + 7000)});
  cases.push_back({"empty file", {}});

  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(ConfigPath(), c.bytes);
    ClientSettings loaded{};
    EXPECT_TRUE(client::LoadClientConfig(loaded));
    EXPECT_EQ(loaded.global.nSegmentMinutes, 5);
    EXPECT_EQ(ReadFile(ConfigPath()), ExpectedDefaults()) << "the defaults are written back at once";
  }
}

// The station and the client both keep a "config.dat". Started from one folder, each leaves the
// other's file as it is: the client keeps its defaults in memory and saves nothing, the station
// keeps its settings in "config.bak" alone. Each program, started again, finds its own settings.
TEST_F(ClientConfigFile, TheStationsFileInTheSameFolderIsNeitherTakenNorReplaced) {
  auto station = std::make_unique<station::StationConfig>();
  const std::string backup = folder_.File("config.bak");

  // The station first: its image is in config.dat; the client's changes go nowhere.
  station::LoadStationConfig(*station);
  station->global.nLivePort = 9700;
  ASSERT_TRUE(station::SaveStationConfig(*station));
  const Bytes stationImage = ReadFile(ConfigPath());
  ASSERT_EQ(stationImage.size(), station::kConfigImageSize);
  ClientSettings loaded{};
  EXPECT_TRUE(client::LoadClientConfig(loaded));
  EXPECT_EQ(loaded.global.nSegmentMinutes, 5);  // the defaults
  loaded.global.nSegmentMinutes = 30;
  EXPECT_FALSE(client::SaveClientConfig(loaded));
  EXPECT_EQ(ReadFile(ConfigPath()), stationImage);
  EXPECT_EQ(station::LoadStationConfig(*station), station::ConfigSource::Main);
  EXPECT_EQ(station->global.nLivePort, 9700);

  // The client first: the station keeps its settings in config.bak.
  std::filesystem::remove(ConfigPath());
  std::filesystem::remove(backup);
  EXPECT_TRUE(client::LoadClientConfig(loaded));
  loaded.global.nSegmentMinutes = 30;
  ASSERT_TRUE(client::SaveClientConfig(loaded));
  const Bytes clientImage = ReadFile(ConfigPath());
  EXPECT_EQ(station::LoadStationConfig(*station), station::ConfigSource::Defaults);
  station->global.nLivePort = 9800;
  EXPECT_TRUE(station::SaveStationConfig(*station));
  EXPECT_EQ(ReadFile(ConfigPath()), clientImage);
  EXPECT_EQ(ReadFile(backup).size(), station::kConfigImageSize);
  EXPECT_EQ(station::LoadStationConfig(*station), station::ConfigSource::Backup);
  EXPECT_EQ(station->global.nLivePort, 9800);
  EXPECT_EQ(ReadFile(ConfigPath()), clientImage) << "not restored from the backup";
  ClientSettings again{};
  EXPECT_TRUE(client::LoadClientConfig(again));
  EXPECT_EQ(again.global.nSegmentMinutes, 30);

  // Only a whole, intact image of the other program counts as the other's: a damaged or cut
  // image is the asking program's own file, damaged.
  Bytes changed = clientImage;
  changed[100] ^= 1;
  const Bytes cut(stationImage.begin(), stationImage.begin() + 7688);
  const struct {
    const char *what;
    Bytes bytes;
    size_t asker;
    bool other;
  } cases[] = {
      {"the station's, asked by the client", stationImage, 7688, true},
      {"the client's, asked by the station", clientImage, station::kConfigImageSize, true},
      {"the client's, asked by the client", clientImage, 7688, false},
      {"the client's with a byte changed", changed, station::kConfigImageSize, false},
      {"the station's cut to the client's size", cut, station::kConfigImageSize, false},
      {"the station's with one byte more", [&] { Bytes b = stationImage; b.push_back(0); return b; }(), 7688, false},
  };
  for (const auto &c : cases) {
    WriteFile(ConfigPath(), c.bytes);
    EXPECT_EQ(station::HoldsOtherProgramsConfig(ConfigPath(), c.asker), c.other) << c.what;
  }
}

TEST_F(ClientConfigFile, ValuesUsedAsIndexesOrDivisorsAreHeldInRange) {
  const struct {
    const char *field;
    size_t offset;
    int32_t stored;
    int32_t expected;
  } cases[] = {
      {"segment 0", 3640, 0, 5},       {"segment -3", 3640, -3, 5},   {"segment 61", 3640, 61, 5},
      {"segment 1", 3640, 1, 1},       {"segment 60", 3640, 60, 60},  {"drive count 99", 8, 99, 32},
      {"drive count -1", 8, -1, 0},    {"record drive 32", 12, 32, 0}, {"record drive -4", 12, -4, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.field);
    client::SetClientConfigDefaults(settings_);
    Bytes image = client::EncodeClientConfig(settings_);
    Put32(image, 8 + c.offset, c.stored);
    Seal(image);
    ClientSettings loaded{};
    ASSERT_TRUE(client::DecodeClientConfig(image, loaded));
    const Bytes again = client::EncodeClientConfig(loaded);
    EXPECT_EQ(Get32(again, 8 + c.offset), c.expected);
  }
}

TEST_F(ClientConfigFile, UnterminatedTextIsCutAtACharacterBoundary) {
  client::SetClientConfigDefaults(settings_);
  Bytes image = client::EncodeClientConfig(settings_);
  // 62 ASCII bytes, then the first two bytes of a three-byte character fill the 64-byte field.
  std::string user(62, 'u');
  user += "\xe9\x80";
  PutText(image, 8 + 2072, user);
  Seal(image);
  ASSERT_TRUE(client::DecodeClientConfig(image, settings_));
  EXPECT_EQ(std::string(settings_.global.szUser), std::string(62, 'u'));
}

}  // namespace
