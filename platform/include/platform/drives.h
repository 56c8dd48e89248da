// Mounted drives and their free space: what the station and the client record onto.
//
// A "drive" on Linux is a mounted file system that lives on a real block device (a disk, a
// partition, a USB stick); pseudo and virtual file systems (proc, sysfs, tmpfs, cgroup, overlay,
// network shares) are not drives. All functions are thread-safe and keep no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// One line of /proc/self/mountinfo.
struct MountEntry {
  unsigned major = 0;      // device numbers of the mounted file system
  unsigned minor = 0;
  std::string root;        // folder of the file system that is mounted ("/" for the whole)
  std::string mountPoint;  // where it is mounted, octal escapes decoded
  std::string fsType;
  std::string source;      // e.g. "/dev/sda1", "proc", "tmpfs"
  bool readOnly = false;   // mounted "ro"
};

// Parses mountinfo text; malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// True when path names a block device node.
bool IsBlockDevice(const std::string &path);

// The mount points, in mountinfo order, of the writable whole-file-system mounts of real block
// devices: a device number with a non-zero major, or (btrfs and the like report major 0) a source
// that is a block device node. A device mounted more than once counts at its first mount point;
// bind mounts of a sub-folder and read-only mounts are left out. isBlockDevice is asked about
// sources only when the major is 0.
std::vector<std::string> BlockDeviceMountPoints(const std::vector<MountEntry> &mounts,
                                                bool (*isBlockDevice)(const std::string &) = IsBlockDevice);

// BlockDeviceMountPoints of this process's /proc/self/mountinfo; empty when it cannot be read.
std::vector<std::string> LocalDriveMountPoints();

struct DiskSpace {
  uint64_t totalBytes = 0;
  uint64_t freeBytes = 0;  // what an ordinary user may still write
};

// statvfs of the file system that holds path. False when the query fails.
bool QueryDiskSpace(const std::string &path, DiskSpace &space);

}  // namespace plat
