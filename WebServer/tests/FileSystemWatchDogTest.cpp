#include "WebServer/RunModes/FileSystemWatchDog.h"

#include <gtest/gtest.h>

namespace {

using Platform::Mount::ParseMountInfo;

TEST(FileSystemWatchDogTest, EndsOnlyWhenTheProgramsMountGoes)
{
    const auto start = ParseMountInfo("1 0 0:1 / / rw - ext4 a rw\n"
                                      "7 1 8:1 / /media/stick rw - vfat b rw\n"
                                      "8 1 8:2 / /media/other rw - vfat c rw\n");
    int ended = 0;
    UnderlyingFileSystemWatchDog watchdog("/media/stick/bin/tealproxy", start, [&] { ++ended; });

    watchdog.CheckMounts(
        ParseMountInfo("1 0 0:1 / / rw - ext4 a rw\n7 1 8:1 / /media/stick rw - vfat b rw\n"));
    EXPECT_EQ(ended, 0);
    watchdog.CheckMounts(
        ParseMountInfo("1 0 0:1 / / rw - ext4 a rw\n8 1 8:2 / /media/other rw - vfat c rw\n"));
    EXPECT_EQ(ended, 1);
}

TEST(FileSystemWatchDogTest, TheLiveMonitorStartsAndStops)
{
    // The program of this test lies on a mount that stays, so nothing ends.
    UnderlyingFileSystemWatchDog first;
    UnderlyingFileSystemWatchDog second; // only the first gets a monitor
}

} // namespace
