/*
 * Tests the drive list built from mountinfo text: which mounts are listed and under what name,
 * stacked mounts, share names, the decoding of escapes, and swapping in a fake drive source.
 * listed runs drivesFromMountInfo with labels looked up in a map and joins one driveText line per
 * drive.
 */
#include "platform/drive_list.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {
namespace drive_list_test {

// labels maps a mount's source to its label; a source not in the map gets an empty label.
std::string listed(const std::string& mountinfo, const std::map<std::string, std::string>& labels = {}) {
    std::string text;
    for (const platform::Drive& drive : platform::drivesFromMountInfo(mountinfo, [&](const std::string& source) {
             const auto it = labels.find(source);
             return it == labels.end() ? std::string() : it->second;
         }))
        text += platform::driveText(drive) + "\n";
    return text;
}

TEST(DriveList, ListsRootRemovableAndNetworkMountsOnly) {
    const std::string mountinfo =
        "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "22 21 0:5 / /proc rw - proc proc rw\n"
        "23 21 0:6 / /sys rw shared:2 master:3 - sysfs sysfs rw\n"
        "24 21 0:7 / /run rw - tmpfs tmpfs rw\n"
        "25 24 0:8 / /run/user/1000 rw - tmpfs tmpfs rw\n"
        "26 21 0:9 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
        "27 21 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
        "28 21 8:17 / /media/u/Data rw - exfat /dev/sdb1 rw\n"
        "29 21 8:33 / /run/media/u/My\\040Disk rw - ext4 /dev/sdc1 rw\n"
        "30 21 11:0 / /media/u/DVD ro - iso9660 /dev/sr0 ro\n"
        "31 21 0:50 / /home/u/share rw - nfs4 srv:/export/clips rw\n"
        "32 21 0:51 / /mnt/media rw - cifs //srv/media rw\n"
        "33 21 7:1 / /mnt/image ro - squashfs /dev/loop1 ro\n"
        "34 21 0:52 / /mnt/auto rw - autofs systemd-1 rw\n"
        "35 21 0:53 / /opt/data rw - ext4 /dev/sdd1 rw\n"
        "36 21 0:54 / /mnt/ssh rw - fuse.sshfs u@host:/ rw\n"
        "37 21 11:1 / /media/u/BD ro - udf /dev/sr1 ro\n"
        "garbage line\n"
        "38 21 0:55 / /media/short\n";
    // Per the expected text: the root, sdb1 to sdc1, sr0 and sr1 under /media or /run/media, and
    // the nfs4, cifs and sshfs mounts are listed in table order. /dev/sda1 with an empty label
    // shows as Local Drive, sr1 with no label as Optical Drive, and network mounts are named from
    // their source. The pseudo file systems, loop images, autofs, /opt/data, the garbage line and
    // the short line are left out.
    EXPECT_EQ(listed(mountinfo, {{"/dev/sdb1", "Data"}, {"/dev/sr0", "MOVIE"}, {"/dev/sda1", ""}}),
              "Local Drive  /\n"
              "Data  /media/u/Data\n"
              "Local Drive  /run/media/u/My Disk\n"
              "MOVIE  /media/u/DVD\n"
              "clips  /home/u/share\n"
              "media  /mnt/media\n"
              "u@host  /mnt/ssh\n"
              "Optical Drive  /media/u/BD\n");
}

TEST(DriveList, OverlayRootIsListedAndAStackedMountOnce) {
    // Two mounts on /media/x give one entry, the later one (sdb2, labelled Top).
    EXPECT_EQ(listed("1 0 0:1 / / rw - overlay overlay rw\n"
                     "2 1 8:1 / /media/x rw - ext4 /dev/sdb1 rw\n"
                     "3 1 8:2 / /media/x rw - ext4 /dev/sdb2 rw\n",
                     {{"/dev/sdb2", "Top"}}),
              "Local Drive  /\nTop  /media/x\n");
}

TEST(DriveList, NamesAndEscapes) {
    struct Case {
        std::string in, share;
    };
    // A trailing slash is ignored, a source of "host:" with nothing after the colon gives "host",
    // and an empty source gives an empty name.
    for (const Case& c : {Case{"//srv/media", "media"}, Case{"//srv/media/", "media"}, Case{"srv:/export/clips", "clips"},
                          Case{"host:", "host"}, Case{"", ""}})
        EXPECT_EQ(platform::shareName(c.in), c.share) << c.in;
    EXPECT_EQ(platform::unescapeLabelLink("My\\x20Disk"), "My Disk");
    // \x2f becomes '/', while the trailing \x2 with one hex digit stays as written.
    EXPECT_EQ(platform::unescapeLabelLink("a\\x2fb\\x2"), "a/b\\x2");
    // A remote drive with an empty label is shown as Network Drive.
    EXPECT_EQ(platform::driveText({"/mnt/n", "", platform::DriveType::Remote}), "Network Drive  /mnt/n");
    // mountinfo writes octal escapes: \134 is a backslash, \011 a tab and \040 a space, in the
    // mount point and the source alike.
    const auto rows = platform::parseMountInfo("1 0 0:1 / /a\\134b\\011c rw - ext4 /dev/x\\040y rw\n");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mountPoint, "/a\\b\tc");
    EXPECT_EQ(rows[0].source, "/dev/x y");
}

TEST(DriveList, FakeSourceReplacesTheSystemsUntilReset) {
    auto fake = std::make_shared<platform::FakeDriveSource>(
        std::vector<platform::Drive>{{"/media/fake", "Fake", platform::DriveType::Local}});
    platform::setDriveSource(fake);
    EXPECT_EQ(platform::driveSource()->drives().front().mountPoint, "/media/fake");
    fake->setDrives({});
    EXPECT_TRUE(platform::driveSource()->drives().empty());
    // Null puts the system's own source back.
    platform::setDriveSource(nullptr);
    // The system's table always has a root.
    bool root = false;
    for (const auto& drive : platform::driveSource()->drives()) root = root || drive.mountPoint == "/";
    EXPECT_TRUE(root);
}

}  // namespace drive_list_test
}  // namespace
