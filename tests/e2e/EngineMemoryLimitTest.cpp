// The engine's address-space limit with the real program: a request that needs more memory than
// Server/EngineMemoryLimit allows fails with an out-of-memory answer, while the front end and the
// session go on. Builds with sanitizers run engines without the limit, so the test is skipped there.
#include "platform/SanitizedBuild.h"
#include "tests/e2e/RealEngineSession.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace E2e;

constexpr int kLimitMiB = 1024;

class EngineMemoryLimit : public RealEngineSession
{
protected:
    void Configure() override
    {
        installation_.SetConfig(ConfigKeys::EngineMemoryLimit, kLimitMiB);
        // The message below is larger than a document may be by default: the memory limit is what
        // this test is about.
        installation_.SetConfig(ConfigKeys::MaxDocumentSize, 128);
    }

    // The "Max address space" line of the process's limits.
    static std::string AddressSpaceLimit(pid_t pid)
    {
        const std::string limits = ReadFile("/proc/" + std::to_string(pid) + "/limits");
        const std::size_t line = limits.find("Max address space");
        return line == std::string::npos ? "" : limits.substr(line, limits.find('\n', line) - line);
    }

    // An OPGEN message with its unit, position and duty sets repeated up to about the size given.
    static std::string HugeMessage(std::size_t bytes)
    {
        const std::string sample = SampleText("opgen-valid.txt");
        const std::size_t from = sample.find("UNIT/");
        const std::size_t to = sample.find("GENTEXT/COMMANDERS");
        const std::string block = sample.substr(from, to - from);
        std::string message = sample.substr(0, from);
        while (message.size() < bytes) {
            message += block;
        }
        return message + sample.substr(to);
    }
};

TEST_F(EngineMemoryLimit, ARequestBeyondTheLimitFailsAndTheFrontEndAndSessionStay)
{
    if (Platform::kSanitizedBuild) {
        GTEST_SKIP() << "engines of builds with sanitizers run without an address-space limit";
    }
    const std::vector<pid_t> engines = EngineChildren(program_->Pid());
    ASSERT_EQ(engines.size(), 1U);
    EXPECT_NE(AddressSpaceLimit(engines[0]).find(std::to_string(std::size_t{kLimitMiB} << 20U)),
              std::string::npos)
        << AddressSpaceLimit(engines[0]);

    // Opening and reading a message of this size needs several times the limit.
    Upload("huge.txt", HugeMessage(std::size_t{40} << 20U));
    Answer answer = Call("loadMessageFromFile", {{"bestMatch", true}, {"importFile", false}});
    if (answer.status == 200) {
        answer = Call("getReadModeMessage", Json::object());
    }
    // A failure answer carries a fixed text and a reference; the reason is logged under it.
    EXPECT_EQ(answer.status, 500);
    const std::size_t reference = answer.body.find("Reference: ");
    ASSERT_NE(reference, std::string::npos) << answer.body.substr(0, 200);
    const std::string logged = installation_.Log();
    const std::size_t line = logged.find("error reference " + answer.body.substr(reference + 11, 8));
    ASSERT_NE(line, std::string::npos) << logged;
    EXPECT_NE(logged.find("Out of memory", line), std::string::npos) << logged.substr(line, 300);

    // The engine goes on serving this session, and the front end new ones.
    EXPECT_EQ(EngineChildren(program_->Pid()), engines);
    EXPECT_EQ(Call("getMessageIdentification", Json::object()).status, 200);
    EXPECT_EQ(Get(port_, "/zul/createSession").status, 200);
}

} // namespace
