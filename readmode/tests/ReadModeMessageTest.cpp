// getReadModeMessage in a session on the shipped catalogue: its three reply shapes, the reparse of
// a message without a tree, position markers on request, and the whole answers of the samples
// compared member for member with the answers kept beside the tests.
#include "readmode/operation/ReadModeMessage.h"

#include "proxy/output/tests/SessionFixture.h"
#include "tests/support/FileText.h"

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

// The answer with each section's "id" replaced by its kind and its place in the walk: the ids
// count the sections the process has made so far.
JsonUtil::Value WithIdsInOrder(JsonUtil::Value value, int& next)
{
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            if (key == "id" && member.is_string()) {
                member = member.get<std::string>().substr(0, 3) + std::to_string(next++);
            } else {
                member = WithIdsInOrder(std::move(member), next);
            }
        }
    } else if (value.is_array()) {
        for (auto& element : value) {
            element = WithIdsInOrder(std::move(element), next);
        }
    }
    return value;
}

JsonUtil::Value WithIdsInOrder(const std::string& answer)
{
    int next = 0;
    return WithIdsInOrder(JsonUtil::Parse(answer), next);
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

TEST_F(ReadModeMessage, AVmfMessageWithoutTreeIsReparsedAsAnyOther)
{
    SetDocument(K051(), ReadSample("k05.1-valid.txt"));
    const JsonUtil::Value reply = Get();
    EXPECT_EQ(reply["sections"].size(), 3U) << reply.dump();
    EXPECT_EQ(reply["StandardType"], "VMF");
    EXPECT_FALSE(reply.contains("before"));
    EXPECT_FALSE(reply.contains("unableToParseMessage"));

    // A text that cannot be read has no read mode, as an APP-11 text has none.
    SetDocument(K051(), "NOT A MESSAGE");
    EXPECT_TRUE(Get().contains("unableToParseMessage"));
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

// Every kind of content the browser draws (fields, positions, tables with spans and notes, plans,
// duty matrix, task organisation) in the answers kept in readmode/tests/data.
TEST_F(ReadModeMessage, TheSamplesAnswerAsTheyAreKept)
{
    const struct
    {
        const char* sample;
        const char* identifier;
        const char* baseline;
        const char* arguments;
    } cases[] = {
        {"opgen-valid.txt", "OPGEN", "APP-11(C) CHANGE01", R"({"includePositionFieldMarkers":true})"},
        {"optask-comms-valid.txt", "OPTASK COMMS", "APP-11(C) CHANGE01", "{}"},
        {"optask-ew-groups.txt", "OPTASK EW", "APP-11(C) CHANGE01", "{}"},
        {"sitrep-exercise-operation.txt", "SITREP", "APP-11(C) CHANGE01", "{}"},
    };
    for (const auto& c : cases) {
        OpenDocument(Entry(c.identifier, c.baseline), ReadSample(c.sample));
        Context().TextBefore() = "Before \"quoted\"\n";
        const std::string answer = GetReadModeMessage(Context(), c.arguments);
        const std::string kept = std::string(TEAL_SOURCE_DIR) + "/readmode/tests/data/" + c.sample + ".json";
        EXPECT_EQ(WithIdsInOrder(answer), WithIdsInOrder(TestSupport::ReadFile(kept))) << c.sample;
    }
}

} // namespace
} // namespace TealProxy::Testing
