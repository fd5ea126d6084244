// applyTemplate, createMessage and getMessageIdentification.
#include "proxy/load/TemplateOperations.h"

#include "proxy/load/DocumentOpening.h"
#include "proxy/output/FormatMessage.h"
#include "proxy/output/tests/SessionFixture.h"

#include <gtest/gtest.h>

namespace TealProxy::Testing {
namespace {

using namespace ProxyFunctions;

// Members only, without braces, so they can be spliced into larger argument objects.
const char* const kOpgen = R"("basicTemplate":"OPGEN","baseline":"APP-11(C) CHANGE01","identifier":"OPGEN")";

class TemplateOperations : public SessionFixture
{
protected:
    // Opens with default flags, where bestMatch is false, so an identified text stops at a pending
    // template; the assertion checks that it did.
    void SelectTemplateFor(const std::string& text)
    {
        std::string result;
        OpenFlags flags;
        ProxyFunctions::OpenDocument(Context(), result, &text, flags);
        ASSERT_TRUE(Context().CurrentTemplate()) << result;
    }
    static std::string Quoted(const std::string& text) { return JsonUtil::Value(text).dump(); }
};

// ApplyTemplate returns an empty reply both with nothing to apply and for arguments that are not
// JSON. After a template choice, it opens the document and clears the pending template and the
// kept message.
TEST_F(TemplateOperations, ApplyAfterATemplateChoice)
{
    EXPECT_EQ(ApplyTemplate(Context(), "{}"), ""); // nothing to apply to
    SelectTemplateFor(ReadSample("opgen-valid.txt"));
    EXPECT_EQ(ApplyTemplate(Context(), "{"), "");
    // The identifier's ":<basic template>" ending, in any case, is not part of the name.
    const std::string reply = ApplyTemplate(
        Context(), R"({"basicTemplate":"OPGEN","baseline":"APP-11(C) CHANGE01","identifier":"OPGEN:opgen"})");
    ASSERT_TRUE(Context().CurrentDocument()) << reply;
    EXPECT_FALSE(Context().CurrentTemplate());
    EXPECT_FALSE(Context().KeptMessage());
    EXPECT_NE(Context().CurrentDocument()->Root(), nullptr);
}

// The applied document reads its message from the formatted tree, not from the stale text, and the
// metadata set on the message is carried over.
TEST_F(TemplateOperations, ApplyToAParsedDocumentUsesItsFormattedTextAndKeepsItsMetadata)
{
    ProxyDocument& document = OpenDocument(Opgen(), ReadSample("opgen-valid.txt"));
    FormsMetaDataMessage message = document.CopyMetaDataMessage();
    message.SetMetadata("READONLY", "1");
    message.SetMetadata("VALIDITY", "20261231");
    document.SetMetaDataMessage(message);
    document.ReplaceMessageText("STALE TEXT");
    // Through the dispatcher: the apply replaces the open document in an undo step of the call.
    Context().CallProxyFunction("applyTemplate", std::string("{") + kOpgen + "}");
    ASSERT_TRUE(Context().CurrentDocument());
    const FormsMetaDataMessage& applied = Context().CurrentDocument()->Message();
    EXPECT_NE(applied.GetText().find("MSGID/OPGEN/"), std::string::npos);
    // The user's settings on the message survive a change of its template.
    EXPECT_EQ(applied.GetMetadata("READONLY"), "1");
    EXPECT_EQ(applied.GetMetadata("VALIDITY"), "20261231");
}

// A missing baseline fails with 50006 and cause "baseline". For an unknown template the ":X"
// ending stays in the cause, because X is not the basic template B.
TEST_F(TemplateOperations, ApplyErrors)
{
    SelectTemplateFor(ReadSample("opgen-valid.txt"));
    std::string cause = "x";
    EXPECT_EQ(
        ErrorCodeOf([&] { ApplyTemplate(Context(), R"({"basicTemplate":"OPGEN","identifier":"OPGEN"})"); },
                    &cause),
        50006);
    EXPECT_EQ(cause, "baseline");
    OpenDocument(Opgen(), "X");
    EXPECT_EQ(
        ErrorCodeOf(
            [&] { ApplyTemplate(Context(), R"({"basicTemplate":"B","baseline":"L","identifier":"I:X"})"); },
            &cause),
        50012);
    EXPECT_EQ(cause, "('B', 'L', 'I:X')");
}

// An OPGEN message is named with ".tlx" and a K05.1 message with ".vmf". Arguments that are not
// JSON give an empty reply, and a missing baseline fails with 50006.
TEST_F(TemplateOperations, CreateEmptyMessagesNameTheDocument)
{
    const std::string reply = CreateMessage(Context(), std::string("{") + kOpgen + "}");
    ASSERT_TRUE(Context().CurrentDocument()) << reply;
    EXPECT_EQ(Context().DocumentFileName(), Context().CurrentDocument()->GetTemplateEntry().name + ".tlx");
    EXPECT_NE(Context().CurrentDocument()->Root(), nullptr);

    CreateMessage(Context(), R"({"basicTemplate":"K05.1","baseline":"VMF6017C","identifier":"K05.1"})");
    ASSERT_TRUE(Context().CurrentDocument());
    const std::string& name = Context().DocumentFileName();
    ASSERT_GT(name.size(), 4u);
    EXPECT_EQ(name.substr(name.size() - 4), ".vmf");
    EXPECT_EQ(CreateMessage(Context(), "{"), "");
    std::string cause;
    EXPECT_EQ(ErrorCodeOf([&] { CreateMessage(Context(), R"({"basicTemplate":"OPGEN"})"); }, &cause), 50006);
    EXPECT_EQ(cause, "baseline");
}

TEST_F(TemplateOperations, CreateFromAMessageAndFromAPendingTemplate)
{
    const std::string text = ReadSample("opgen-valid.txt");
    CreateMessage(Context(),
                  std::string("{") + kOpgen + R"(,"message":)" + Quoted("ENVELOPE\n" + text) + "}");
    ASSERT_TRUE(Context().CurrentDocument());
    EXPECT_NE(Context().TextBefore().find("ENVELOPE"), std::string::npos);

    // An XML message is taken as it is, without a look for an envelope.
    FormatFlags flags;
    FormatRequest request;
    request.format = "xml";
    // Formats the open document as XML and puts a plain declaration and a newline in place of the
    // engine's own declaration.
    const std::string xml =
        "<?xml version=\"1.0\"?>\n" + FormatMessageAs(Context(), request, flags)
                                          .substr(FormatMessageAs(Context(), request, flags).find("?>") + 2);
    CreateMessage(Context(), std::string("{") + kOpgen + R"(,"message":)" + Quoted(xml) + "}");
    ASSERT_TRUE(Context().CurrentDocument());
    EXPECT_EQ(Context().CurrentDocument()->Message().GetText(), xml);

    // A pending template's message wins over the argument.
    ReplaceDocument(Context(), nullptr);
    SelectTemplateFor(text);
    CreateMessage(Context(), std::string("{") + kOpgen + R"(,"message":"OTHER//\n"})");
    ASSERT_TRUE(Context().CurrentDocument());
    EXPECT_EQ(Context().CurrentDocument()->Message().GetText(), text);
    EXPECT_FALSE(Context().CurrentTemplate());
}

// With nothing open, all four members are empty, in the order baseline, identifier, basicTemplate,
// templateName. With a document open, basicTemplate comes first.
TEST_F(TemplateOperations, IdentificationMembersAndOrder)
{
    EXPECT_EQ(GetMessageIdentification(Context(), ""),
              R"({"baseline":"","identifier":"","basicTemplate":"","templateName":""})");
    OpenDocument(Opgen(), "X");
    const JsonUtil::Value reply = JsonUtil::Parse(GetMessageIdentification(Context(), ""));
    EXPECT_EQ(reply.begin().key(), "basicTemplate");
    EXPECT_EQ(reply["identifier"], "OPGEN");
    EXPECT_EQ(reply["baseline"], "APP-11(C) CHANGE01");
    EXPECT_EQ(reply["templateName"], Context().CurrentDocument()->GetTemplateEntry().name);
}

} // namespace
} // namespace TealProxy::Testing
