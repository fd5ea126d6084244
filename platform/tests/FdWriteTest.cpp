// Whole-buffer writes: a buffer larger than a pipe holds arrives whole; a failed write says why.
#include "platform/FdWrite.h"

#include "platform/UniqueFd.h"

#include <cerrno>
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
    std::string sent(1 << 20, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i) {
        sent[i] = static_cast<char>(i * 7 % 251);
    }
    std::string received;
    std::thread reader([&] {
        char block[4096];
        ssize_t n = 0;
        while ((n = ::read(readEnd.Get(), block, sizeof block)) > 0) {
            received.append(block, static_cast<std::size_t>(n));
        }
    });
    const bool written = Platform::WriteAll(writeEnd.Get(), sent.data(), sent.size());
    writeEnd.Reset();
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(received, sent);
}

TEST(FdWrite, AFailedWriteIsReportedWithItsErrno)
{
    errno = 0;
    EXPECT_FALSE(Platform::WriteAll(-1, "x", 1));
    EXPECT_EQ(errno, EBADF);
}
