// What setOptions leaves in the session for later calls: session values (read back by getOptions
// and as the session's flags) and parameter values (handed to documents opened afterwards).
#include "operations/OperationGroups.h"
#include "proxy/tests/ProxyTestSupport.h"

namespace {

using TealProxy::ProxyFunctions::ProxyContext;

class SessionValues : public ::testing::Test
{
protected:
    SessionValues() { TealProxy::Operations::RegisterOptionAndFileOperations(context_.Operations()); }

    ProxyTest::ScratchFolder home_;
    ProxyContext context_{nullptr, ProxyTest::Settings(home_.Path())};
};

TEST_F(SessionValues, SessionValuesAreJsonTextsAndFlags)
{
    const auto answer =
        ProxyTest::Dispatch(context_, "setOptions",
                            R"({"session":{"forceDefaultValuesOnLoad":true,"layout":"{\"w\":2}","n":"x"}})");
    EXPECT_EQ(answer.text, "{}");
    EXPECT_TRUE(context_.GetSessionFlag("forceDefaultValuesOnLoad", false));
    const std::string options = ProxyTest::Dispatch(context_, "getOptions", "").text;
    EXPECT_NE(options.find(R"("session":{"forceDefaultValuesOnLoad":true,"layout":{"w":2}})"),
              std::string::npos)
        << options;
}

TEST_F(SessionValues, OnlyTextParametersReachTheDocuments)
{
    ProxyTest::Dispatch(context_, "setOptions", R"({"parameters":{"UnitName":"2ND BN","Count":5}})");
    EXPECT_EQ(context_.SessionDefaultValues(), (std::map<std::string, std::string>{{"UnitName", "2ND BN"}}));
    EXPECT_TRUE(context_.SessionParameters().empty());
}

} // namespace
