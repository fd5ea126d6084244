// Whole-buffer writes: a buffer larger than a pipe holds arrives whole, an interrupted write is
// retried; a failed write says why.
#include "platform/FdWrite.h"

#include "platform/UniqueFd.h"
#include "platform/tests/InterruptedCall.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

using TealProxy::UniqueFd;

TEST(FdWrite, EveryByteArrivesThroughPartialWrites)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);
    // This is 1 MiB in a pattern with period 251, which divides no power-of-two block size, so a
    // dropped or doubled block shifts the bytes and fails the comparison.
    std::string sent(1 << 20, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i) {
        sent[i] = static_cast<char>(i * 7 % 251);
    }
    std::string received;
    // The reader runs alongside because 1 MiB is more than a pipe holds by default, so WriteAll
    // would otherwise block forever.
    std::thread reader([&] {
        char block[4096];
        ssize_t n = 0;
        while ((n = ::read(readEnd.Get(), block, sizeof block)) > 0) {
            received.append(block, static_cast<std::size_t>(n));
        }
    });
    const bool written = Platform::WriteAll(writeEnd.Get(), sent.data(), sent.size());
    // Closing the write end gives the reader end-of-file, so its loop ends and join returns.
    writeEnd.Reset();
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(received, sent);
}

TEST(FdWrite, AFailedWriteIsReportedWithItsErrno)
{
    errno = 0;
    // -1 is never a valid descriptor, so write fails with EBADF, and WriteAll must leave that
    // errno in place.
    EXPECT_FALSE(Platform::WriteAll(-1, "x", 1));
    EXPECT_EQ(errno, EBADF);
}

TEST(FdWrite, AnInterruptedWriteIsRetried)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);
    // Fill the pipe, so that the next write blocks before it has written anything.
    const int flags = ::fcntl(writeEnd.Get(), F_GETFL);
    // The pipe is non-blocking only while filling, so the loop stops at the first write that would
    // block instead of hanging.
    ASSERT_EQ(::fcntl(writeEnd.Get(), F_SETFL, flags | O_NONBLOCK), 0);
    std::size_t filled = 0;
    const std::string block(4096, 'f');
    for (ssize_t n = 0; (n = ::write(writeEnd.Get(), block.data(), block.size())) > 0;) {
        filled += static_cast<std::size_t>(n);
    }
    // Blocking mode is restored, so WriteAll's write waits on the full pipe.
    ASSERT_EQ(::fcntl(writeEnd.Get(), F_SETFL, flags), 0);

    const PlatformTest::InterruptingSignal signal;
    std::promise<pid_t> writerId;
    auto written = std::async(std::launch::async, [&] {
        writerId.set_value(::gettid());
        return Platform::WriteAll(writeEnd.Get(), "tail", 4);
    });
    // The writer thread's id and the write system call number go to Interrupt while nothing has
    // been drained, so the write can only be blocked.
    EXPECT_TRUE(PlatformTest::InterruptingSignal::Interrupt(writerId.get_future().get(), SYS_write));
    char buffer[4096];
    // Reading exactly the filled bytes frees room for the retried write. What remains must be just
    // "tail".
    for (std::size_t drained = 0; drained < filled;) {
        const ssize_t n = ::read(readEnd.Get(), buffer, std::min(sizeof buffer, filled - drained));
        ASSERT_GT(n, 0);
        drained += static_cast<std::size_t>(n);
    }
    EXPECT_TRUE(written.get());
    writeEnd.Reset();
    std::string rest;
    for (ssize_t n = 0; (n = ::read(readEnd.Get(), buffer, sizeof buffer)) > 0;) {
        rest.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(rest, "tail");
}
