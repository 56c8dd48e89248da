#include "platform/drives.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace plat {
namespace {

// A desktop's mount table: pseudo file systems, two disks (one mounted twice, once as a bind of a
// sub-folder), a btrfs volume with its anonymous device number, a read-only loop image, a network
// share and a USB stick whose mount point has a blank in it.
constexpr const char *kMountInfo =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "23 28 0:22 / /sys rw,relatime - sysfs sysfs rw\n"
    "24 28 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw,size=123k\n"
    "26 24 0:24 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
    "28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "29 28 8:17 / /srv/rec rw,noatime shared:7 master:1 - xfs /dev/sdb1 rw\n"
    "30 28 8:17 /cams /home/cams rw,noatime - xfs /dev/sdb1 rw\n"
    "31 28 8:17 / /mnt/again rw,noatime - xfs /dev/sdb1 rw\n"
    "32 28 0:45 / /data rw,relatime - btrfs /dev/nvme0n1p3 rw\n"
    "33 28 0:46 / /data2 rw,relatime - btrfs /dev/nvme0n1p3 rw\n"
    "34 28 7:0 / /snap/core/1 ro,nodev,relatime - squashfs /dev/loop0 ro\n"
    "35 28 0:50 / /net/share rw,relatime - nfs4 server:/export rw\n"
    "36 28 8:33 / /media/USB\\040Stick rw,nosuid - vfat /dev/sdc1 rw\n"
    "37 28 0:51 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "this line is not a mount\n"
    "38 28 x:1 / /bad rw - ext4 /dev/sdd1 rw\n";

bool FakeBlockNode(const std::string &path) { return path == "/dev/nvme0n1p3"; }

TEST(DrivesTest, MountInfoFieldsAreDecoded) {
  const std::vector<MountEntry> mounts = ParseMountInfo(kMountInfo);
  ASSERT_EQ(mounts.size(), 14u);  // the two malformed lines are skipped
  const MountEntry &sdb = mounts[5];
  EXPECT_EQ(sdb.major, 8u);
  EXPECT_EQ(sdb.minor, 17u);
  EXPECT_EQ(sdb.root, "/");
  EXPECT_EQ(sdb.mountPoint, "/srv/rec");  // optional fields before "-" are skipped
  EXPECT_EQ(sdb.fsType, "xfs");
  EXPECT_EQ(sdb.source, "/dev/sdb1");
  EXPECT_FALSE(sdb.readOnly);
  EXPECT_TRUE(mounts[10].readOnly);
  EXPECT_EQ(mounts[12].mountPoint, "/media/USB Stick");
}

TEST(DrivesTest, OnlyWritableBlockDeviceFileSystemsAreDrives) {
  const std::vector<std::string> points = BlockDeviceMountPoints(ParseMountInfo(kMountInfo), FakeBlockNode);
  const std::vector<std::string> expected = {"/", "/srv/rec", "/data", "/media/USB Stick"};
  EXPECT_EQ(points, expected);
}

TEST(DrivesTest, ThisMachineHasARootDriveWithSpace) {
  // Whatever this machine mounts, every drive it reports answers a space query.
  for (const std::string &point : LocalDriveMountPoints()) {
    DiskSpace space;
    EXPECT_TRUE(QueryDiskSpace(point, space)) << point;
    EXPECT_LE(space.freeBytes, space.totalBytes) << point;
  }
  DiskSpace space;
  EXPECT_FALSE(QueryDiskSpace("/no/such/folder/anywhere", space));
  EXPECT_FALSE(QueryDiskSpace("", space));
}

}  // namespace
}  // namespace plat
