/*
 * Lists the mount points of writable local file systems that sit on block devices, and reports
 * disk space for a path. ParseMountInfo splits each mountinfo line on spaces, skips lines that do
 * not parse, and decodes escaped paths. It finds the file system type and source after the "-"
 * that ends a variable run of optional fields. BlockDeviceMountPoints then filters the entries and
 * drops repeats of one device, so a file system mounted in several places is listed once, at its
 * first mount in the text.
 */
#include "platform/drives.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace plat {
namespace {

// mountinfo writes space, tab, newline and backslash in paths as \040, \011, \012 and \134.
std::string DecodeOctalEscapes(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    // The escape needs three digits after the backslash, with the first at most 3 so the value
    // fits a byte: "\040" gives 4*8 = 32, a space. Any other backslash is copied as it is.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos >= line.size()) break;
    const size_t end = line.find(' ', pos);
    fields.push_back(line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    if (end == std::string_view::npos) break;
    pos = end;
  }
  return fields;
}

bool ParseDeviceNumbers(std::string_view field, unsigned &major, unsigned &minor) {
  const size_t colon = field.find(':');
  // Both numbers must be non-empty. The nine-digit limit keeps each value below 10^9, so value *
  // 10 cannot overflow.
  if (colon == std::string_view::npos || colon == 0 || colon + 1 >= field.size()) return false;
  auto number = [](std::string_view digits, unsigned &value) {
    if (digits.empty() || digits.size() > 9) return false;
    value = 0;
    for (char ch : digits) {
      if (ch < '0' || ch > '9') return false;
      value = value * 10 + static_cast<unsigned>(ch - '0');
    }
    return true;
  };
  return number(field.substr(0, colon), major) && number(field.substr(colon + 1), minor);
}

bool HasOption(std::string_view options, std::string_view option) {
  size_t pos = 0;
  // Only whole comma-separated items match: "ro" is found in "ro,relatime" but not in
  // "rw,errors=remount-ro".
  while (pos <= options.size()) {
    const size_t end = options.find(',', pos);
    const std::string_view item = options.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (item == option) return true;
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return false;
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  // id parent major:minor root mount-point options [optional fields...] - fstype source super-options
  std::vector<MountEntry> mounts;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::vector<std::string_view> f = SplitFields(text.substr(pos, end - pos));
    pos = end + 1;

    // The search starts at field 6, the first after the options, because there may be any number
    // of optional fields, including none. A line with no "-" ends with separator equal to the
    // field count and is skipped below.
    size_t separator = 6;
    while (separator < f.size() && f[separator] != "-") ++separator;
    if (f.size() < 6 || separator + 2 >= f.size()) continue;
    MountEntry entry;
    if (!ParseDeviceNumbers(f[2], entry.major, entry.minor)) continue;
    entry.root = DecodeOctalEscapes(f[3]);
    entry.mountPoint = DecodeOctalEscapes(f[4]);
    entry.readOnly = HasOption(f[5], "ro");
    entry.fsType = std::string(f[separator + 1]);
    entry.source = DecodeOctalEscapes(f[separator + 2]);
    mounts.push_back(std::move(entry));
  }
  return mounts;
}

bool IsBlockDevice(const std::string &path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

std::vector<std::string> BlockDeviceMountPoints(const std::vector<MountEntry> &mounts,
                                                bool (*isBlockDevice)(const std::string &)) {
  std::vector<std::string> points;
  std::set<std::pair<unsigned, unsigned>> devices;
  std::set<std::string> sources;
  for (const MountEntry &m : mounts) {
    // Skips read-only mounts, mounts of a subdirectory (root other than "/"), and mount points
    // that are not absolute paths.
    if (m.readOnly || m.root != "/" || m.mountPoint.empty() || m.mountPoint[0] != '/') continue;
    // Major 0 marks a device number with no real device. Such an entry counts only when its /dev/
    // source tests as a block device; with a null isBlockDevice it is dropped.
    bool block = m.major != 0;
    if (!block) block = m.source.rfind("/dev/", 0) == 0 && isBlockDevice && isBlockDevice(m.source);
    if (!block) continue;
    // btrfs gives every mount of one file system its own anonymous device number: the source
    // names the device then.
    if (!devices.insert({m.major, m.minor}).second) continue;
    // For example, /dev/sda2 mounted at / as 0:31 and at /home as 0:32 passes the number check
    // twice, but only / is kept here.
    if (m.major == 0 && !sources.insert(m.source).second) continue;
    points.push_back(m.mountPoint);
  }
  return points;
}

std::vector<std::string> LocalDriveMountPoints() {
  std::ifstream in("/proc/self/mountinfo");
  // An unreadable mountinfo gives an empty list.
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return BlockDeviceMountPoints(ParseMountInfo(text.str()));
}

bool QueryDiskSpace(const std::string &path, DiskSpace &space) {
  struct statvfs st;
  if (path.empty() || ::statvfs(path.c_str(), &st) != 0) return false;
  // statvfs counts blocks in units of f_frsize; this falls back to f_bsize when that is zero. The
  // free figure uses f_bavail, the blocks open to unprivileged users.
  const uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
  space.totalBytes = static_cast<uint64_t>(st.f_blocks) * unit;
  space.freeBytes = static_cast<uint64_t>(st.f_bavail) * unit;
  return true;
}

}  // namespace plat
