// getReadModeMessage in a session on the shipped catalogue: its three reply shapes, the reparse of
// a message without a tree, and position markers on request.
#include "readmode/operation/ReadModeMessage.h"

#include "proxy/output/tests/SessionFixture.h"

#include <gtest/gtest.h>

namespace TealProxy::Testing {
namespace {

using ReadMode::GetReadModeMessage;

std::vector<std::string> Keys(const JsonUtil::Value& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

class ReadModeMessage : public SessionFixture
{
protected:
    JsonUtil::Value Get(const std::string& arguments = "{}")
    {
        return JsonUtil::Parse(GetReadModeMessage(Context(), arguments));
    }
};

TEST_F(ReadModeMessage, WithoutADocumentTheMessageIsUnparsable)
{
    EXPECT_EQ(GetReadModeMessage(Context(), "not even JSON"), R"({"unableToParseMessage":true})");
}

TEST_F(ReadModeMessage, AMessageWithoutTreeIsReparsedFirst)
{
    SetDocument(Opgen(), ReadSample("opgen-valid.txt"));
    ASSERT_EQ(Context().CurrentDocument()->Root(), nullptr);
    const JsonUtil::Value reply = Get();
    EXPECT_EQ(Keys(reply), (std::vector<std::string>{"opt", "header", "sections", "StandardType"}));
    EXPECT_EQ(reply["StandardType"], "ADATP3");
    EXPECT_EQ(reply["header"]["msgName"], "Operational General Matters");
    EXPECT_GE(reply["sections"].size(), 5u);
    EXPECT_EQ(reply.dump().find(R"("pf")"), std::string::npos);
    ASSERT_TRUE(Context().CurrentDocument()->Root());

    const JsonUtil::Value marked = Get(R"({"includePositionFieldMarkers":true})");
    EXPECT_NE(marked.dump().find(R"("pf":1)"), std::string::npos);
    EXPECT_NE(marked.dump().find(R"("latitude":54.2)"), std::string::npos);
}

TEST_F(ReadModeMessage, AReparseThatCorrectsDescriptorsCountsAsUnparsable)
{
    SetDocument(Opgen(), ReadSample("opgen-descriptors.txt"));
    const JsonUtil::Value reply = Get("not parsed on this path");
    EXPECT_EQ(Keys(reply), (std::vector<std::string>{"unableToParseMessage", "schemaReferenceInMessage",
                                                     "schemaReference"}))
        << reply.dump();
    EXPECT_EQ(reply["schemaReference"]["mtfid"], "OPGEN") << reply.dump();
}

TEST_F(ReadModeMessage, AVmfMessageWithoutTreeHasNoSections)
{
    SetDocument(K051(), ReadSample("k05.1-valid.txt"));
    const JsonUtil::Value reply = Get();
    EXPECT_EQ(reply["sections"], JsonUtil::Value::array()) << reply.dump();
    EXPECT_EQ(reply["StandardType"], "VMF");
    EXPECT_FALSE(reply.contains("before"));
    EXPECT_FALSE(reply.contains("unableToParseMessage"));
}

TEST_F(ReadModeMessage, TextAroundTheMessageAndBadArguments)
{
    OpenDocument(Opgen(), ReadSample("opgen-valid.txt"));
    Context().TextBefore() = "Header <b>";
    const JsonUtil::Value reply = Get();
    EXPECT_EQ(reply["before"], "Header <b>");
    EXPECT_FALSE(reply.contains("after"));
    EXPECT_THROW(GetReadModeMessage(Context(), "{"), std::invalid_argument);
}

} // namespace
} // namespace TealProxy::Testing
