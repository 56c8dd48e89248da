/*
 * Loads and saves the station's settings, keeping a main file and a backup in the program folder.
 * Every write goes to a temporary file that replaces the target by rename, so a reader sees either
 * the old image or the new one. A load tries the main file, then the backup (and copies it back
 * over the main file), then falls back to defaults, which are saved at once. A main file that
 * holds the client program's settings is never read or overwritten; only the backup serves the
 * station then. StationConfigLock serialises saves and the restore, and each load ends by applying
 * the administrator password reset.
 */
#include "station/core/config_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "platform/debug_output.h"
#include "platform/system.h"
#include "station/core/config_image.h"
#include "station/core/station_helpers.h"

namespace station {
namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

// Loops until every byte is written, retrying on EINTR; a zero-byte write or any other error
// answers false and may leave part of the image in the file.
bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

// mkostemp creates the file with mode 0600, whatever the mode of the file it replaces.
bool WriteFileReplacing(const std::string &path, std::span<const uint8_t> image) {
  // mkostemp fills in the XXXXXX of temp's own buffer, and the file sits beside path so that
  // rename can replace path in one step.
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // fsync comes before the rename so the data is on disk before path names the new file.
  bool ok = ::fchmod(fd, kOwnerOnly) == 0 && WriteAll(fd, image) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  // On any failure the temporary file is removed and path keeps its old content.
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// Reads at most limit bytes and shrinks image to what was read: a 10-byte file with a limit of 100
// gives 10 bytes and true. Only a failing open or read answers false.
bool ReadFilePrefix(const std::string &path, size_t limit, std::vector<uint8_t> &image) {
  image.assign(limit, 0);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t got = 0;
  bool ok = true;
  while (got < image.size()) {
    const ssize_t n = ::read(fd, image.data() + got, image.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  image.resize(got);
  return ok;
}

namespace {

// The settings of a whole, valid file at path.
bool LoadFromFile(const std::string &path, StationConfig &config, ConfigImageState &state) {
  std::vector<uint8_t> image;
  // When the file cannot be read, state keeps the caller's value, so a missing main file still
  // counts as Truncated in LoadStationConfig.
  if (!ReadFilePrefix(path, kConfigImageSize, image)) return false;
  state = CheckConfigImage(image);
  return DecodeConfigImage(image, config);
}

// The backup's image over the main file, so that the main file is whole again at once rather than
// at the next save.
void RestoreMainFromBackup() {
  plat::CsLock lock(StationConfigLock());
  std::vector<uint8_t> image;
  if (!ReadFilePrefix(plat::ProgramFile(kConfigBackupName), kConfigImageSize, image) ||
      !WriteFileReplacing(plat::ProgramFile(kConfigFileName), image))
    plat::DebugOutput(std::string(kConfigFileName) + " not restored from " + kConfigBackupName + "\n");
}

}  // namespace

plat::CriticalSection &StationConfigLock() {
  static plat::CriticalSection lock;
  return lock;
}

bool WriteConfigFile(const std::string &path, const StationConfig &config) {
  return WriteFileReplacing(path, EncodeConfigImage(config));
}

bool VerifyConfigFile(const std::string &path) {
  std::vector<uint8_t> image;
  return ReadFilePrefix(path, kConfigImageSize, image) && CheckConfigImage(image) == ConfigImageState::Valid;
}

bool HoldsOtherProgramsConfig(const std::string &path, size_t ownSize) {
  std::vector<uint8_t> image;
  // One byte over the larger image size, so an over-long file matches neither size and is refused.
  if (!ReadFilePrefix(path, std::max(kConfigImageSize, kClientConfigImageSize) + 1, image)) return false;
  // A file of the caller's own size is its own; only a file of exactly the other program's image
  // size goes on to the header test.
  if (image.size() == ownSize || (image.size() != kConfigImageSize && image.size() != kClientConfigImageSize))
    return false;
  // The container both programs share: 'K' 'Z' 0 0, then the checksum of every byte from offset 8.
  constexpr size_t kHeader = 8;
  return image[0] == 'K' && image[1] == 'Z' && image[2] == 0 && image[3] == 0 &&
         plat::GetLe32(image.data() + 4) == ConfigCrc8(std::span<const uint8_t>(image).subspan(kHeader));
}

namespace {

bool MainHoldsClientConfig() {
  if (!HoldsOtherProgramsConfig(plat::ProgramFile(kConfigFileName), kConfigImageSize)) return false;
  plat::DebugOutput(std::string(kConfigFileName) + " in " + plat::ProgramFolder() +
                    " holds the client's settings: it is left as it is, only " + kConfigBackupName +
                    " keeps the station's\n");
  return true;
}

}  // namespace

bool SaveStationConfig(const StationConfig &config) {
  plat::CsLock lock(StationConfigLock());
  const std::vector<uint8_t> image = EncodeConfigImage(config);
  // The backup is always written; the main file is written first, and only when it does not hold
  // the client's settings.
  std::vector<std::string> paths = {plat::ProgramFile(kConfigBackupName)};
  if (!MainHoldsClientConfig()) paths.insert(paths.begin(), plat::ProgramFile(kConfigFileName));
  // The first pass ignores results; each file is then read back and written once more when the
  // check fails, so ok is false only when both the check and the rewrite fail.
  for (const std::string &path : paths) WriteFileReplacing(path, image);
  bool ok = true;
  for (const std::string &path : paths)
    if (!VerifyConfigFile(path) && !WriteFileReplacing(path, image)) ok = false;
  return ok;
}

ConfigSource LoadStationConfig(StationConfig &config, StationUserServices &users) {
  ConfigSource source = ConfigSource::Defaults;
  ConfigImageState state = ConfigImageState::Truncated;
  if (MainHoldsClientConfig()) {
    // The backup is the station's own copy; the client's file is not restored over.
    if (LoadFromFile(plat::ProgramFile(kConfigBackupName), config, state)) source = ConfigSource::Backup;
  } else if (LoadFromFile(plat::ProgramFile(kConfigFileName), config, state)) {
    source = ConfigSource::Main;
  } else if (state != ConfigImageState::BadMagic) {
    // A wrong checksum, and equally a file cut short by an interrupted save, is damage that the
    // backup can repair; a foreign magic is not.
    ConfigImageState backupState = ConfigImageState::Truncated;
    if (LoadFromFile(plat::ProgramFile(kConfigBackupName), config, backupState)) {
      source = ConfigSource::Backup;
      RestoreMainFromBackup();
    }
  }
  // The defaults are saved at once, so both files are whole at the next start.
  if (source == ConfigSource::Defaults) {
    SetDefaultConfig(config);
    SaveStationConfig(config);
  }
  ApplyAdminPasswordReset(users);
  return source;
}

bool ApplyAdminPasswordReset(StationUserServices &users) {
  const std::string marker = plat::ProgramFile(kClearPasswordMarker);
  if (!FileExists(marker)) return false;
  // The marker is removed only after the reset was written, so a failed reset is tried again at
  // the next load.
  if (!users.UpdateUserPassword("admin", "", "")) return false;
  ::unlink(marker.c_str());
  return true;
}

}  // namespace station
