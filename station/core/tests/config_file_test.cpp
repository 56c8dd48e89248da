/*
 * Tests loading and saving the station configuration through its main file, its backup and a
 * password-reset marker, all inside a temporary program folder. Each test writes or damages the
 * files directly, then checks which source LoadStationConfig reports, the bytes left on disk and
 * the file modes. A fake user service records the administrator password reset that the marker
 * asks for.
 */
#include "station/core/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/system.h"
#include "station/core/config_image.h"
#include "station/core/fixed_text.h"
#include "temp_program_folder.h"

namespace station {
namespace {

class ConfigFileTest : public ::testing::Test {
 protected:
  // Raw byte helpers work on folder_, where the load and save under test find their files.
  std::string Path(const std::string &name) const { return folder_.File(name); }

  void Write(const std::string &name, const std::vector<uint8_t> &bytes) const {
    std::ofstream(Path(name), std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
  }
  std::vector<uint8_t> Read(const std::string &name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // The station name in the image tells, after a load, which file the settings came from.
  static std::vector<uint8_t> ImageNamed(const char *stationName) {
    auto config = std::make_unique<StationConfig>();
    SetDefaultConfig(*config, 1033);
    SetText(config->global.szStationName, stationName);
    return EncodeConfigImage(*config);
  }
  mode_t Mode(const std::string &name) const {
    struct stat st {};
    ::stat(Path(name).c_str(), &st);
    // Keeps only the permission bits; a failed stat leaves the zeroed struct, so it reports 0.
    return st.st_mode & 0777;
  }

  TempProgramFolder folder_;
};

enum class Stored { Good, BadChecksum, BadMagic, Empty, Half, Missing };

// BadChecksum flips byte 4, the checksum byte, and BadMagic changes byte 0. Good and Missing
// return the image unchanged; Missing is handled by not writing the file at all.
std::vector<uint8_t> Damaged(std::vector<uint8_t> image, Stored how) {
  switch (how) {
    case Stored::BadChecksum: image[4] ^= 0x55; break;
    case Stored::BadMagic: image[0] = 'k'; break;
    case Stored::Empty: image.clear(); break;
    case Stored::Half: image.resize(image.size() / 2); break;
    default: break;
  }
  return image;
}

// A valid main file wins. A main file that is missing, short or has a bad checksum falls back to a
// valid backup, else to defaults. A main file with a bad magic goes straight to defaults even when
// a good backup exists.
TEST_F(ConfigFileTest, LoadTakesTheMainFileTheBackupOrTheDefaults) {
  struct Case {
    Stored dat, bak;
    ConfigSource source;
  } cases[] = {
      {Stored::Good, Stored::Good, ConfigSource::Main},
      {Stored::BadChecksum, Stored::Good, ConfigSource::Backup},
      {Stored::BadChecksum, Stored::BadChecksum, ConfigSource::Defaults},
      {Stored::BadChecksum, Stored::Missing, ConfigSource::Defaults},
      {Stored::BadMagic, Stored::Good, ConfigSource::Defaults},  // a foreign file is not repaired from the backup
      {Stored::Missing, Stored::Good, ConfigSource::Backup},
      {Stored::Missing, Stored::BadMagic, ConfigSource::Defaults},
      {Stored::Missing, Stored::Missing, ConfigSource::Defaults},
      // A save cut short leaves a short main file; the backup still holds the settings.
      {Stored::Empty, Stored::Good, ConfigSource::Backup},
      {Stored::Half, Stored::Good, ConfigSource::Backup},
  };
  for (const Case &c : cases) {
    const std::string trace = "dat " + std::to_string(int(c.dat)) + " bak " + std::to_string(int(c.bak));
    // Removed first so that no case sees the files left by the previous case.
    std::filesystem::remove(Path(kConfigFileName));
    std::filesystem::remove(Path(kConfigBackupName));
    const std::vector<uint8_t> dat = Damaged(ImageNamed("main"), c.dat);
    const std::vector<uint8_t> bak = Damaged(ImageNamed("backup"), c.bak);
    if (c.dat != Stored::Missing) Write(kConfigFileName, dat);
    if (c.bak != Stored::Missing) Write(kConfigBackupName, bak);

    auto config = std::make_unique<StationConfig>();
    EXPECT_EQ(LoadStationConfig(*config), c.source) << trace;
    switch (c.source) {
      case ConfigSource::Main:
        EXPECT_EQ(TextOf(config->global.szStationName), "main") << trace;
        break;
      case ConfigSource::Backup:
        EXPECT_EQ(TextOf(config->global.szStationName), "backup") << trace;
        EXPECT_EQ(Read(kConfigFileName), bak) << trace;  // restored at once, not at the next save
        break;
      case ConfigSource::Defaults:
        // Defaults leave the station name empty, stamp the current build number and mark a first
        // start.
        EXPECT_EQ(TextOf(config->global.szStationName), "") << trace;
        EXPECT_EQ(config->global.nVersion, kBuildNumber) << trace;
        EXPECT_EQ(config->global.bFirstStart, 1) << trace;
        // Both files rewritten with the defaults.
        EXPECT_EQ(Read(kConfigFileName), EncodeConfigImage(*config)) << trace;
        EXPECT_EQ(Read(kConfigBackupName), EncodeConfigImage(*config)) << trace;
        break;
    }
  }
}

// The save must replace an existing 0644 file and leave both files readable and writable by the
// owner only.
TEST_F(ConfigFileTest, SaveWritesBothFilesForTheOwnerOnly) {
  Write(kConfigFileName, std::vector<uint8_t>(10, 0xAA));  // an older, damaged, world-readable file
  ::chmod(Path(kConfigFileName).c_str(), 0644);

  auto config = std::make_unique<StationConfig>();
  SetDefaultConfig(*config, 1033);
  SetText(config->global.szRemotePassword, "remote");
  SetText(config->global.szPassword, "login");
  EXPECT_TRUE(SaveStationConfig(*config));

  const std::vector<uint8_t> image = EncodeConfigImage(*config);
  EXPECT_EQ(Read(kConfigFileName), image);
  EXPECT_EQ(Read(kConfigBackupName), image);
  EXPECT_TRUE(VerifyConfigFile(Path(kConfigFileName)));
  EXPECT_TRUE(VerifyConfigFile(Path(kConfigBackupName)));
  EXPECT_EQ(Mode(kConfigFileName), 0600u);
  EXPECT_EQ(Mode(kConfigBackupName), 0600u);

  auto back = std::make_unique<StationConfig>();
  EXPECT_EQ(LoadStationConfig(*back), ConfigSource::Main);
  EXPECT_EQ(TextOf(back->global.szRemotePassword), "remote");
  // The login password comes back empty because it is never written, while the remote password
  // survives.
  EXPECT_EQ(TextOf(back->global.szPassword), "");
}

TEST_F(ConfigFileTest, SaveReplacesEachFileWhole) {
  auto config = std::make_unique<StationConfig>();
  SetDefaultConfig(*config, 1033);
  SetText(config->global.szStationName, "first");
  ASSERT_TRUE(SaveStationConfig(*config));
  const std::vector<uint8_t> first = Read(kConfigFileName);

  // A reader that opened the file before the next save still reads the whole first image: the
  // save makes a new file and renames it over the old one instead of rewriting it in place.
  std::ifstream reader(Path(kConfigFileName), std::ios::binary);
  SetText(config->global.szStationName, "second");
  ASSERT_TRUE(SaveStationConfig(*config));
  // The reader still sees the first image because it holds the file that the rename replaced.
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(reader), {}), first);
  EXPECT_EQ(Read(kConfigFileName), EncodeConfigImage(*config));

  // No temporary file is left behind, after a good save or a failed one.
  std::filesystem::remove(Path(kConfigBackupName));
  // A directory in place of the backup makes that half of the save fail, so the save returns
  // false.
  std::filesystem::create_directory(Path(kConfigBackupName));
  EXPECT_FALSE(SaveStationConfig(*config));
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder_.Path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  // Only the two configuration names remain, so no temporary file was left behind.
  EXPECT_EQ(names, (std::vector<std::string>{kConfigBackupName, kConfigFileName}));
}

TEST_F(ConfigFileTest, AFileThatCannotBeWrittenIsSkipped) {
  // A file cannot replace a directory at the main path, so the save reports failure but still
  // writes a valid backup.
  std::filesystem::create_directory(Path(kConfigFileName));
  auto config = std::make_unique<StationConfig>();
  SetDefaultConfig(*config, 1033);
  EXPECT_FALSE(SaveStationConfig(*config));
  EXPECT_FALSE(VerifyConfigFile(Path(kConfigFileName)));
  EXPECT_TRUE(VerifyConfigFile(Path(kConfigBackupName)));

  // And the station still starts from the backup.
  auto back = std::make_unique<StationConfig>();
  EXPECT_EQ(LoadStationConfig(*back), ConfigSource::Backup);
}

// Records each password update and answers with the fixed result given at construction.
class RecordingUsers : public StationUserServices {
 public:
  explicit RecordingUsers(bool succeed) : succeed_(succeed) {}
  bool UpdateUserPassword(std::string_view user, std::string_view password, std::string_view description) override {
    calls.emplace_back(std::string(user), std::string(password), std::string(description));
    return succeed_;
  }
  std::vector<std::tuple<std::string, std::string, std::string>> calls;

 private:
  bool succeed_;
};

// A load without a user service keeps the marker, and so does a failed reset. A successful reset
// removes the marker, so a later load does not repeat the reset.
TEST_F(ConfigFileTest, TheMarkerResetsTheAdministratorPasswordOnce) {
  Write(kConfigFileName, ImageNamed("main"));
  Write(kConfigBackupName, ImageNamed("main"));
  Write(kClearPasswordMarker, {});
  auto config = std::make_unique<StationConfig>();

  // Without a users database the request is kept for a later start.
  EXPECT_EQ(LoadStationConfig(*config), ConfigSource::Main);
  EXPECT_TRUE(std::filesystem::exists(Path(kClearPasswordMarker)));
  RecordingUsers failing(false);
  // The failing service is tried exactly once, and the marker survives for the next start.
  EXPECT_FALSE(ApplyAdminPasswordReset(failing));
  EXPECT_EQ(failing.calls.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(Path(kClearPasswordMarker)));

  RecordingUsers users(true);
  LoadStationConfig(*config, users);
  ASSERT_EQ(users.calls.size(), 1u);
  // The reset gives the admin user an empty password and an empty description.
  EXPECT_EQ(users.calls[0], std::make_tuple(std::string("admin"), std::string(), std::string()));
  EXPECT_FALSE(std::filesystem::exists(Path(kClearPasswordMarker)));

  LoadStationConfig(*config, users);
  // With the marker gone, the third load makes no further call.
  EXPECT_EQ(users.calls.size(), 1u);
}

}  // namespace
}  // namespace station
