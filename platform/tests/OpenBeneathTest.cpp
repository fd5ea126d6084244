// Opening beneath a root: the descriptor is close-on-exec even when the caller's flags do not ask.
#include "platform/OpenBeneath.h"

#include "tests/support/ScratchFolder.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>

namespace fs = std::filesystem;

TEST(OpenBeneath, TheDescriptorIsClosedAtExec)
{
    const TestSupport::ScratchFolder scratch("teal-beneath");
    const fs::path root = scratch.Path();
    std::ofstream(root / "file.txt") << "text";

    for (const int flags : {O_RDONLY, O_WRONLY | O_CREAT}) {
        const TealProxy::UniqueFd file = Platform::OpenBeneath(root.string(), "file.txt", flags, 0600);
        ASSERT_TRUE(file.Valid()) << flags;
        EXPECT_EQ(::fcntl(file.Get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << flags;
    }
}
