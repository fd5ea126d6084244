/*
 * Checks the mountinfo parser, the user-mount filter, the holding-mount lookup and the gone
 * decision against fixed texts, and once against the live table of the test process. kBase is the
 * earlier reading in every case: a root, /proc, a vfat mount under /media and a cifs share whose
 * mount point holds an escaped blank. The gone cases add lines to it or replace it wholesale to
 * act as the later reading, so an empty text stands for a table that could not be read.
 */
#include "platform/mount/MountTable.h"

#include <gtest/gtest.h>

namespace {

using namespace Platform::Mount;

// Fields per line: mount id, parent id, device, root, mount point, options, optional fields, "-",
// then type, source and super options.
const char* const kBase = "21 1 0:20 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                          "22 21 0:21 / /proc rw - proc proc rw\n"
                          "40 21 8:17 / /media/usb rw,nosuid - vfat /dev/sdb1 rw\n"
                          "41 21 0:45 / /mnt/share\\040one rw - cifs //srv/one rw\n";

TEST(MountTableTest, ParsesIdsAndEscapedMountPoints)
{
    // The garbage line and the empty line add no entries, so the count stays at the four kBase
    // lines.
    MountTable table = ParseMountInfo(std::string(kBase) + "garbage line\n\n");
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0].id, 21);
    EXPECT_EQ(table[0].mountPoint, "/");
    EXPECT_EQ(table[2].parentId, 21);
    EXPECT_EQ(table[3].mountPoint, "/mnt/share one");
}

TEST(MountTableTest, PeoplesMountsAreRemovableManualOrNetworkOnes)
{
    // Entry 50 has two optional fields before "-", so the type is found after the separator rather
    // than at a fixed field position; /srv/nfs and /home/anna/remote qualify only through their
    // types nfs4 and fuse.sshfs.
    std::string text = std::string(kBase) + "50 21 0:50 / /srv/nfs rw shared:9 master:2 - nfs4 srv:/x rw\n" +
                       "51 21 0:51 / /run/media/anna/STICK rw - exfat /dev/sdc1 rw\n" +
                       "52 21 0:52 / /home/anna/remote rw - fuse.sshfs anna@h: rw\n";
    MountTable table = ParseMountInfo(text);
    ASSERT_EQ(table.size(), 7u);
    EXPECT_EQ(table[0].fsType, "ext4");
    EXPECT_EQ(table[4].fsType, "nfs4");
    std::vector<std::string> shown;
    for (const MountEntry& entry : table) {
        if (IsUserMount(entry)) {
            shown.push_back(entry.mountPoint);
        }
    }
    // The order is table order; "/" (ext4) and /proc are left out.
    EXPECT_EQ(shown, (std::vector<std::string>{"/media/usb", "/mnt/share one", "/srv/nfs",
                                               "/run/media/anna/STICK", "/home/anna/remote"}));
}

TEST(MountTableTest, FindsTheLongestHoldingMountPoint)
{
    MountTable table = ParseMountInfo(kBase);
    EXPECT_EQ(MountHolding(table, "/media/usb/bin/tealproxy")->id, 40);
    // "/media/usb2" starts with the characters "/media/usb", but a mount point only holds a path
    // when the match ends at a slash, so the root (21) holds it.
    EXPECT_EQ(MountHolding(table, "/media/usb2/tealproxy")->id, 21); // not a path prefix
    EXPECT_EQ(MountHolding(table, "/mnt/share one/x")->id, 41);
    // A relative path has no holding mount at all, not even the root.
    EXPECT_FALSE(MountHolding(table, "relative/path"));
}

TEST(MountTableTest, DecidesWhenTheProgramsMountHasGone)
{
    const std::string base = kBase;
    struct Case
    {
        const char* name;
        std::string after;
        const char* program;
        bool gone;
    };
    // Worked outcomes: removing 41 keeps 40, so not gone; the remount lists /media/usb with id 51,
    // and the missing id 40 makes it gone; the stacked tmpfs leaves 40 listed, so not gone; an
    // empty later table is gone for /media/usb but not for a program held by the root.
    const Case cases[] = {
        {"own mount removed", "21 1 0:20 / / rw - ext4 /dev/sda1 rw\n", "/media/usb/tealproxy", true},
        {"other mount removed",
         "21 1 0:20 / / rw - ext4 /dev/sda1 rw\n40 21 8:17 / /media/usb rw - vfat x rw\n",
         "/media/usb/tealproxy", false},
        {"mount added", base + "50 21 8:33 / /media/cd rw - iso9660 /dev/sr0 ro\n", "/media/usb/tealproxy",
         false},
        {"remounted at the same place with a new id",
         "21 1 0:20 / / rw - ext4 /dev/sda1 rw\n51 21 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n",
         "/media/usb/tealproxy", true},
        {"another mount stacked on top", base + "52 40 0:60 / /media/usb rw - tmpfs t rw\n",
         "/media/usb/tealproxy", false},
        {"program on the root", "", "/usr/bin/tealproxy", false},
        {"table unreadable", "", "/media/usb/tealproxy", true},
        {"share with a blank removed", "21 1 0:20 / / rw - ext4 /dev/sda1 rw\n", "/mnt/share one/tealproxy",
         true},
    };
    const MountTable before = ParseMountInfo(base);
    for (const Case& c : cases) {
        EXPECT_EQ(HoldingMountGone(before, ParseMountInfo(c.after), c.program), c.gone) << c.name;
    }
}

TEST(MountTableTest, ReadsTheLiveTable)
{
    MountTable table = ParseMountInfo(ReadMountInfo());
    ASSERT_FALSE(table.empty());
    // /proc/self lies below the /proc mount, and below the root at the least, so a holding entry
    // exists whenever the table was read.
    EXPECT_TRUE(MountHolding(table, "/proc/self"));
}

} // namespace
