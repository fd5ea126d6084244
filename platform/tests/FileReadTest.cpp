// Whole-file reads: every byte arrives, an interrupted read is retried, a failure carries its errno.
#include "platform/FileRead.h"

#include "platform/UniqueFd.h"
#include "platform/tests/InterruptedCall.h"
#include "tests/support/ScratchFolder.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class FileReadTest : public ::testing::Test
{
protected:
    const TestSupport::ScratchFolder scratch_{"teal-read"};
    const fs::path folder_ = scratch_.Path();
};

TEST_F(FileReadTest, ReadsEveryByte)
{
    // A byte order mark, an embedded NUL and CR LF must come back unchanged. The length 8 keeps
    // the NUL in the string.
    std::string bytes("\xEF\xBB\xBF"
                      "a\0b\r\n",
                      8);
    bytes += std::string(40000, 'x'); // more than one read block
    const fs::path path = folder_ / "data.bin";
    std::ofstream(path, std::ios::binary) << bytes;

    EXPECT_EQ(Platform::ReadWholeFile(path.string()), bytes);
}

TEST_F(FileReadTest, AFailureCarriesTheErrnoOfItsStep)
{
    const struct
    {
        fs::path path;
        int error;
    } cases[] = {{folder_ / "missing.txt", ENOENT}, {folder_, EISDIR}};
    for (const auto& c : cases) {
        try {
            Platform::ReadWholeFile(c.path.string());
            ADD_FAILURE() << "no exception for " << c.path;
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), c.error) << c.path;
        }
    }
}

TEST_F(FileReadTest, AnInterruptedReadIsRetried)
{
    const fs::path fifo = folder_ / "fifo";
    // A FIFO makes the read wait until a writer writes, which leaves time to interrupt it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const PlatformTest::InterruptingSignal signal;
    std::promise<pid_t> readerId;
    auto content = std::async(std::launch::async, [&] {
        readerId.set_value(::gettid());
        return Platform::ReadWholeFile(fifo.string());
    });
    const pid_t reader = readerId.get_future().get();
    // Opening a FIFO for writing waits until the reader thread has opened it, so the reader is
    // past its open when this returns.
    TealProxy::UniqueFd writer(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC)); // waits for the reader's open
    ASSERT_TRUE(writer.Valid());
    // The interrupt comes before any data is written, so the read it hits can only be waiting.
    EXPECT_TRUE(PlatformTest::InterruptingSignal::Interrupt(reader, SYS_read));
    ASSERT_EQ(::write(writer.Get(), "text", 4), 4);
    // Closing the writer gives end-of-file, so ReadWholeFile returns with the four bytes.
    writer.Reset();
    EXPECT_EQ(content.get(), "text");
}

} // namespace
