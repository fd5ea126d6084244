// The address-space limit, each case in a child process of its own (the limit is the whole
// process's): a request beyond it fails with std::bad_alloc and the process goes on; a tighter
// limit stays. Builds with sanitizers set no limit, so these run in a build without them (the
// sanitizer tree builds them once more without sanitizers: CTest Unsanitized.*).
#include "platform/AddressSpaceLimit.h"

#include "platform/SanitizedBuild.h"

#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20U;

// The exit code of check run in a forked child (-1 when the child did not exit by itself).
int InChild(const std::function<int()>& check)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(check());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

rlim_t SoftLimit()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    return limit.rlim_cur;
}

class AddressSpaceLimit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (Platform::kSanitizedBuild) {
            GTEST_SKIP() << "builds with sanitizers set no address-space limit";
        }
    }
};

TEST_F(AddressSpaceLimit, ARequestBeyondItFailsWithBadAllocAndTheProcessGoesOn)
{
    EXPECT_EQ(InChild([] {
                  if (Platform::LimitAddressSpace(512) != 0 || SoftLimit() != 512 * kMiB) {
                      return 1;
                  }
                  try {
                      std::vector<char> beyond(2048 * kMiB);
                      beyond.back() = 1;
                      return 2;
                  } catch (const std::bad_alloc&) {
                  }
                  std::vector<char> within(64 * kMiB);
                  within.back() = 1;
                  return within.back() == 1 ? 0 : 3;
              }),
              0);
}

TEST_F(AddressSpaceLimit, ATighterLimitStaysAndZeroSetsNone)
{
    EXPECT_EQ(InChild([] {
                  rlimit tight{};
                  ::getrlimit(RLIMIT_AS, &tight);
                  tight.rlim_cur = 256 * kMiB;
                  if (::setrlimit(RLIMIT_AS, &tight) != 0) {
                      return 1;
                  }
                  if (Platform::LimitAddressSpace(1024) != 0 || SoftLimit() != 256 * kMiB) {
                      return 2;
                  }
                  return Platform::LimitAddressSpace(0) == 0 && SoftLimit() == 256 * kMiB ? 0 : 3;
              }),
              0);
}

} // namespace
