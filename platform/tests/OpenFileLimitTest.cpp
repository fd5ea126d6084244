// The open-file limit is raised to what the hard limit allows, each case in a child process of its
// own (the limit is the whole process's, and a lowered hard limit cannot be raised again).
#include "platform/OpenFileLimit.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(OpenFileLimit, TheSoftLimitIsRaisedToTheHardOne)
{
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    struct Case
    {
        rlim_t soft;
        rlim_t hard; // RLIM_SAVED_MAX: the test process's own
    };
    for (const Case& c : {Case{64, RLIM_SAVED_MAX}, Case{64, 512}, Case{512, 512}}) {
        const rlim_t hard = c.hard == RLIM_SAVED_MAX ? own.rlim_max : c.hard;
        // An unlimited hard limit raises the soft one to the kernel's bound.
        rlim_t expected = hard;
        if (hard == RLIM_INFINITY) {
            std::ifstream("/proc/sys/fs/nr_open") >> expected;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            const rlimit start{c.soft, hard};
            if (::setrlimit(RLIMIT_NOFILE, &start) != 0 || Platform::OpenFileLimit() != c.soft) {
                ::_exit(2);
            }
            const std::size_t raised = Platform::RaiseOpenFileLimit();
            rlimit now{};
            ::getrlimit(RLIMIT_NOFILE, &now);
            ::_exit(raised == now.rlim_cur && now.rlim_cur == expected && now.rlim_max == hard ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "soft " << c.soft << ", hard " << hard << ": status " << status;
    }
}

} // namespace
