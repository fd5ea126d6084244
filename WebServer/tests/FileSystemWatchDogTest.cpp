/*
 * Tests the mount watchdog in two ways. One test feeds parsed mount tables straight to
 * `UnderlyingFileSystemWatchDog::CheckMounts` and counts how often its callback fires. The other
 * forks a child with a mount table of its own, where `RecordingWatchDog`s run their live monitor
 * while a tmpfs is mounted and unmounted on a scratch folder. The child sends back what it saw as
 * one string over a pipe, and the parent compares it. `Seen` is the state shared between the
 * monitor's calls and the test thread, and only its mutex guards it.
 */
#include "WebServer/RunModes/FileSystemWatchDog.h"

#include "tests/support/ScratchFolder.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using TealProxy::FileSystemWatchDog;
using TealProxy::UnderlyingFileSystemWatchDog;

namespace {

using Platform::Mount::MountTable;
using Platform::Mount::ParseMountInfo;

// The program lies under /media/stick. The first table drops only /media/other and leaves `ended`
// at 0. The second drops /media/stick and calls the callback exactly once, so unrelated mounts
// going away never end the watch.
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

// What a watchdog's live monitor handed over: how many tables, and whether the last one held a
// mount at the watched place.
struct Seen
{
    std::mutex lock;
    int tables = 0;
    bool mounted = false;
};

class RecordingWatchDog final : public FileSystemWatchDog
{
public:
    RecordingWatchDog(std::string place, Seen& seen) : place_(std::move(place)), seen_(seen)
    {
        StartMonitor();
    }
    ~RecordingWatchDog() override { StopMonitor(); }

    // Rebuilds `mounted` from nothing for each table, so it reflects only the latest table. It
    // holds `Seen`'s lock because `WaitFor` and `Tables` read the same fields from the test
    // thread.
    void CheckMounts(const MountTable& table) override
    {
        const std::lock_guard<std::mutex> hold(seen_.lock);
        ++seen_.tables;
        seen_.mounted = false;
        for (const auto& entry : table) {
            seen_.mounted = seen_.mounted || entry.mountPoint == place_;
        }
    }

private:
    std::string place_;
    Seen& seen_;
};

// Polls up to 250 times every 20 ms, about five seconds. Requiring `tables > 0` keeps the initial
// `mounted == false` from passing as a seen unmount before any table has arrived.
bool WaitFor(Seen& seen, bool mounted)
{
    for (int i = 0; i < 250; ++i) {
        {
            const std::lock_guard<std::mutex> hold(seen.lock);
            if (seen.tables > 0 && seen.mounted == mounted) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int Tables(Seen& seen)
{
    const std::lock_guard<std::mutex> hold(seen.lock);
    return seen.tables;
}

// A mount table of the calling process's own, so that its mounts stay out of everyone else's
// (root may take one; others through a user namespace of their own).
bool OwnMountTable()
{
    // A plain mount namespace needs privilege. Otherwise it falls back to a new user namespace,
    // and the caller's ids are read first because the maps must name the ids outside it.
    if (::unshare(CLONE_NEWNS) != 0) {
        const std::string uid = std::to_string(::geteuid());
        const std::string gid = std::to_string(::getegid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return false;
        }
        const auto write = [](const char* file, const std::string& text) {
            const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
            const bool written =
                fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0) {
                ::close(fd);
            }
            return written;
        };
        // Linux requires setgroups to be denied before an unprivileged process may write
        // `gid_map`. Each map makes id 0 inside stand for the one outer id.
        write("/proc/self/setgroups", "deny");
        if (!write("/proc/self/uid_map", "0 " + uid + " 1") ||
            !write("/proc/self/gid_map", "0 " + gid + " 1")) {
            return false;
        }
    }
    // Makes every mount private, recursively, so the child's tmpfs mount never propagates back
    // into the parent's mount table.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Runs in a child process with a mount table of its own: mounts and unmounts a file system at
// place while watchdogs run, and answers what they saw, or "unavailable" when the child may not
// have its own mount table.
std::string WatchMountsAt(const std::string& place)
{
    if (!OwnMountTable()) {
        return "unavailable";
    }
    std::string result;
    // Mounts a fresh tmpfs on the scratch folder each time it is called, giving the monitor a real
    // change of the mount table.
    const auto mount = [&] { return ::mount("none", place.c_str(), "tmpfs", 0, nullptr) == 0; };
    Seen first;
    Seen second;
    {
        RecordingWatchDog watching(place, first);
        RecordingWatchDog other(place, second); // only the first of a process gets a monitor
        if (!mount()) {
            return "unavailable";
        }
        result += std::string("mount seen: ") + (WaitFor(first, true) ? "yes" : "no");
        ::umount(place.c_str());
        result += std::string(", unmount seen: ") + (WaitFor(first, false) ? "yes" : "no");
        result += ", second watchdog's tables: " + std::to_string(Tables(second));
    }
    // Both watchdogs are gone here, so their monitor has been stopped. A mount followed by a 300
    // ms wait must add no tables to `first`.
    const int beforeStop = Tables(first);
    mount();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    result += ", tables after stop: " + std::to_string(Tables(first) - beforeStop);
    ::umount(place.c_str());
    // The monitor is free again for the next watchdog.
    Seen third;
    // A watchdog made after the others stopped must be able to start the monitor again and see the
    // next mount.
    RecordingWatchDog again(place, third);
    mount();
    result += std::string(", next watchdog sees: ") + (WaitFor(third, true) ? "yes" : "no");
    return result;
}

TEST(FileSystemWatchDogTest, TheLiveMonitorReportsChangesUntilItStops)
{
    const TestSupport::ScratchFolder scratch("teal-watchdog");
    const std::string place = scratch.Path().string();
    int pipe[2];
    // Both ends are opened with `O_CLOEXEC`, and the parent reads until end of file, which comes
    // once the child exits.
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through the pipe and leaves with `_exit`, so none of the test framework's
    // exit handling runs a second time in the forked copy.
    if (child == 0) {
        const std::string result = WatchMountsAt(place);
        const bool written =
            ::write(pipe[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string result;
    char buffer[256];
    for (ssize_t n = 0; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
        result.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child answers "unavailable" when it could not get its own mount table or could not
    // mount, and the test is skipped instead of failed.
    if (result == "unavailable") {
        GTEST_SKIP() << "no mount table of its own for a child process here";
    }
    EXPECT_EQ(result,
              "mount seen: yes, unmount seen: yes, second watchdog's tables: 0, tables after stop: 0, "
              "next watchdog sees: yes");
}

} // namespace
