/*
 * Tests ProxyDocument, which holds a template entry and a message text and, in OpenWithDefaults,
 * parses the text into a tree, applies defaults and writes a JSON reply. The reply lists errors,
 * template display settings, read-only state and the schema references of the template and of the
 * message text; an unparseable text is flagged in the reply, while failed binary decoding throws.
 * Helpers at the top build a message from text and open a document, returning the parsed reply.
 * Other tests cover ghost item caching, help file paths, the text accessors and the free helpers
 * for READONLY metadata and schema references.
 */
#include "proxy/document/ProxyDocument.h"

#include "proxy/json/ProxyException.h"
#include "base/mil47001/tests/Mil47001TestPackets.h"
#include "proxy/document/SchemaReferenceJson.h"
#include "proxy/document/tests/DocumentTestFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace TealProxy {
namespace {

using namespace Forms::Engine;

// The version CHANGE99 differs from the template's CHANGE01, and the originator CTF 471 has no
// default; several tests rely on both.
const char* const kOpgenText = "MSGID/OPGEN/APP-11(C)/CHANGE99/CTF 471//\nGEODATUM/WGE//\n";

FormsMetaDataMessage Message(const std::string& text)
{
    FormsMetaDataMessage message;
    message.SetText(text);
    return message;
}

// A given tree, error list and parse code are passed through; with the empty defaults the document
// parses its own text, and the final false keeps text parsing rather than the binary decoding used
// further down.
JsonUtil::Value Open(ProxyDocument& document, bool force = false, SharedMtfNode tree = {},
                     SharedErrorCodeList errors = {}, int code = 0)
{
    std::string result;
    // The reply is written into a string, then parsed back so tests can inspect its members and
    // their order.
    document.OpenWithDefaults(result, force, false, false, std::move(tree), std::move(errors), code, false);
    return JsonUtil::Parse(result);
}

class Document : public Testing::DocumentFixture
{
};

TEST(ReadOnlyRule, OnlyExactlyYesCounts)
{
    struct Case
    {
        const char* value;
        bool readOnly;
    };
    // Only the exact "YES" counts: a lower-case value or a trailing space makes the message
    // editable.
    for (const Case& c : {Case{"YES", true}, Case{"yes", false}, Case{"YES ", false}, Case{"NO", false}}) {
        FormsMetaDataMessage message = Message("TEXT");
        message.SetMetadata("READONLY", c.value);
        EXPECT_EQ(IsReadOnlyMessage(message), c.readOnly) << c.value;
        // A ProxyTemplate with an empty template list applies the same rule to its message.
        ProxyTemplate pending(TemplateListHolder(), message);
        EXPECT_EQ(pending.IsReadOnly(), c.readOnly) << c.value;
    }
    // A message with no READONLY metadata is not read-only.
    EXPECT_FALSE(IsReadOnlyMessage(Message("TEXT")));
}

TEST(SchemaReferences, MembersLeaveOutEmptyAndMarkerParts)
{
    struct Case
    {
        SchemaReference reference;
        const char* json = nullptr;
    };
    // Parts are upper-cased in the JSON, empty parts are left out, and an all-empty reference adds
    // no member at all.
    const Case cases[] = {
        {{"opgen", "app-11(c)", "change01"},
         R"j({"ref":{"mtfid":"OPGEN","standard":"APP-11(C)","version":"CHANGE01"}})j"},
        {{"opgen", "", ""}, R"j({"ref":{"mtfid":"OPGEN"}})j"},
        {{"", "", ""}, "{}"},
    };
    for (const Case& c : cases) {
        JsonUtil::Value object = JsonUtil::Value::object();
        SchemaReferenceToJson(object, c.reference, "ref", nullptr);
        EXPECT_EQ(object.dump(), c.json);
    }
    // With "-" as the marker, a reference whose parts are all the marker or empty is unset; one
    // real part, such as "X", makes it set.
    EXPECT_TRUE(SchemaReferenceIsUnset({"-", "-", ""}, "-"));
    EXPECT_FALSE(SchemaReferenceIsUnset({"-", "X", ""}, "-"));
    // The pattern stops at the first empty part, so an empty standard also drops the version that
    // follows it.
    EXPECT_EQ(SchemaReferencePattern({"OPGEN", "APP-11(C)", "CHANGE01"}), "MSGID/OPGEN/APP-11(C)/CHANGE01/");
    EXPECT_EQ(SchemaReferencePattern({"OPGEN", "APP-11(C)", ""}), "MSGID/OPGEN/APP-11(C)/");
    EXPECT_EQ(SchemaReferencePattern({"OPGEN", "", "CHANGE01"}), "MSGID/OPGEN/");
    EXPECT_TRUE(ContainsIgnoringCase("x msgid/opgen/app-11(c)/ y", "MSGID/OPGEN/APP-11(C)/"));
    // The search is case-insensitive, but a pattern longer than the text is never found in it.
    EXPECT_FALSE(ContainsIgnoringCase("MSGID/OPGEN/", "MSGID/OPGEN/APP-11(C)/"));
}

TEST_F(Document, AllMarkerReferenceAddsNoMember)
{
    ProxyDocument document(Opgen(), Message("TEXT"), &variables_, false, false);
    // The document's no-data marker, as a one-character string, counts as absent just like an
    // empty part.
    const std::string marker(1, document.GetNoDataMarker());
    JsonUtil::Value object = JsonUtil::Value::object();
    SchemaReferenceToJson(object, {marker, marker, ""}, "ref", &document);
    EXPECT_EQ(object.dump(), "{}");
    // The object is reused: the first call added nothing, and now only the non-marker parts
    // appear, upper-cased, so k05.1 becomes K05.1.
    SchemaReferenceToJson(object, {"k05.1", marker, "x"}, "ref", &document);
    EXPECT_EQ(object.dump(), R"j({"ref":{"mtfid":"K05.1","version":"X"}})j");
}

TEST_F(Document, OpenReplyMembersInOrder)
{
    FormsMetaDataMessage message = Message(kOpgenText);
    message.SetMetadata("READONLY", "YES");
    ProxyDocument document(Opgen(), message, &variables_, false, false);
    // The message is marked READONLY, so the reply's readOnly must come out true.
    const JsonUtil::Value reply = Open(document);
    ASSERT_TRUE(document.Root());
    std::vector<std::string> keys;
    for (const auto& item : reply.items()) {
        keys.push_back(item.key());
    }
    // The fixed version CHANGE01 differs from the text's: the parse reports it first.
    const std::vector<std::string> expected = {
        "error", "customIsDefault",          "customShowTOC",  "readOnly",
        "rtl",   "schemaReferenceInMessage", "schemaReference"};
    // The member order is fixed; customFile and unableToParseMessage are absent because the
    // template has no custom file and the text parses.
    EXPECT_EQ(keys, expected) << reply.dump();
    EXPECT_EQ(reply["readOnly"], true);
    EXPECT_EQ(reply["customShowTOC"], true);
    // schemaReference comes from the template, while schemaReferenceInMessage gives the version
    // read from the text.
    EXPECT_EQ(reply["schemaReference"].dump(),
              R"j({"mtfid":"OPGEN","standard":"APP-11(C)","version":"CHANGE01"})j");
    EXPECT_EQ(reply["schemaReferenceInMessage"]["version"], "CHANGE99");
    // TextBeforeParsing still gives the stored text after opening.
    EXPECT_EQ(document.TextBeforeParsing(), kOpgenText);
}

TEST_F(Document, ReferenceIsFoundThroughTheMsgidPatternInAnyCase)
{
    // The MSGID line is not where the engine looks for it, but the template's reference stands in
    // the text.
    ProxyDocument document(Opgen(), Message("REMARK msgid/opgen/app-11(c)/change01/ctf//\n"), &variables_,
                           false, false);
    // The reference is found by a case-insensitive search for the template's MSGID pattern, so the
    // two reference members come out equal.
    const JsonUtil::Value reply = Open(document);
    ASSERT_TRUE(reply.contains("schemaReferenceInMessage")) << reply.dump();
    EXPECT_EQ(reply["schemaReferenceInMessage"], reply["schemaReference"]);
}

TEST_F(Document, CustomFileComesFromTheTemplate)
{
    MtfTemplate settings;
    settings.SetCustomFileEntry("views/escort.xsl");
    settings.SetIsDefault(true);
    settings.SetShowToc(false);
    // UserOpgen carries the settings, so the custom file and both flags appear in the reply.
    ProxyDocument custom(UserOpgen(settings), Message(kOpgenText), &variables_, false, false);
    const JsonUtil::Value reply = Open(custom);
    EXPECT_EQ(reply["customFile"], "views/escort.xsl");
    EXPECT_EQ(reply["customIsDefault"], true);
    EXPECT_EQ(reply["customShowTOC"], false);

    ProxyDocument plain(Opgen(), Message(kOpgenText), &variables_, false, false);
    // Without a custom file the member is left out rather than sent empty.
    EXPECT_FALSE(Open(plain).contains("customFile"));
}

TEST_F(Document, GivenTreeIsTakenOnlyWithCodeZero)
{
    MsgDefHelper view(Opgen(), &variables_, false);
    // The given tree starts with GEODATUM and the document's own text starts with MSGID, so the
    // root shows which tree was kept; the non-zero code 20001 makes the document parse its text
    // instead.
    for (int code : {0, 20001}) {
        auto [errors, tree, kind, parseCode] =
            ParseMsg(view.GetMsgId(), 0, 0, 0, RawView(std::string("GEODATUM/WGE//\n")), false, false);
        ASSERT_TRUE(tree);
        ProxyDocument document(Opgen(), Message(kOpgenText), &variables_, false, false);
        Open(document, false, tree, errors, code);
        if (code == 0) {
            EXPECT_EQ(document.Root(), tree.Get());
        } else {
            EXPECT_NE(document.Root(), tree.Get());
            ASSERT_TRUE(document.Root());
            EXPECT_EQ(document.GetSetKey(document.Root()->GetSetNumber()), "MSGID");
        }
    }
}

TEST_F(Document, ForcedDefaultsOverwriteFilledFields)
{
    // Without force the text's CHANGE99 stays; with force the template default CHANGE01 overwrites
    // it.
    for (bool force : {false, true}) {
        ProxyDocument document(Opgen(), Message(kOpgenText), &variables_, false, false);
        Open(document, force);
        const MtfNode* msgid = document.Root();
        ASSERT_TRUE(msgid && msgid->firstChild);
        // In "MSGID/OPGEN/APP-11(C)/CHANGE99/CTF 471//" the third field of MSGID is the version
        // and the fourth is the originator.
        const MtfNode* version = msgid->firstChild->next->next;
        const MtfNode* originator = version->next;
        EXPECT_STREQ(version->GetText(), force ? "CHANGE01" : "CHANGE99");
        EXPECT_STREQ(originator->GetText(), "CTF 471"); // no default: never cleared
    }
}

TEST_F(Document, UnparseableTextIsReported)
{
    ProxyDocument document(Opgen(), Message("THIS IS NO MESSAGE AT ALL"), &variables_, false, false);
    const JsonUtil::Value reply = Open(document);
    EXPECT_FALSE(document.Root());
    // unableToParseMessage is the reply's first member, and the parse error heads the error array.
    EXPECT_EQ(reply.begin().key(), "unableToParseMessage");
    EXPECT_EQ(reply["unableToParseMessage"], true);
    EXPECT_EQ(reply["error"][0]["errorNumber"], 10) << reply.dump();

    // Bytes that do not decode as a binary message are refused with the engine's parse error.
    ProxyDocument binary(Opgen(), Message("THIS IS NO MESSAGE AT ALL"), &variables_, false, false);
    std::string result;
    try {
        // The final true asks for binary decoding, which throws the engine's Exception with
        // kCannotParse instead of reporting the failure in the reply.
        binary.OpenWithDefaults(result, false, false, false, {}, {}, 0, true);
        ADD_FAILURE() << result;
    } catch (const Exception& error) {
        EXPECT_EQ(error.Code(), kCannotParse);
    }
    EXPECT_FALSE(binary.Root());
}

TEST_F(Document, MisplacedDescriptorsAreCorrectedByASecondParse)
{
    // The sample names fields by descriptors at places other than theirs: the first parse gives
    // up with error 4, the second corrects them.
    ProxyDocument document(Opgen(), Message(Testing::ReadSample("opgen-descriptors.txt")), &variables_, false,
                           false);
    const JsonUtil::Value reply = Open(document);
    ASSERT_TRUE(document.Root()) << reply.dump();
    EXPECT_FALSE(reply.contains("unableToParseMessage"));
    EXPECT_EQ(reply["hasCorrectedFieldDescriptors"], true) << reply.dump();
    // An error numbered 13 in the reply is what the test takes as the sign that descriptors were
    // corrected.
    bool corrected = false;
    for (const auto& error : reply["error"]) {
        corrected = corrected || error["errorNumber"] == 13;
    }
    EXPECT_TRUE(corrected);
}

TEST_F(Document, TemplateDocumentStartsWithANewTree)
{
    // A document built without a message is a template document: it has a template manager and an
    // empty message text.
    ProxyDocument document(Opgen(), &variables_, false, false);
    EXPECT_TRUE(document.TemplateManager());
    const JsonUtil::Value reply = Open(document);
    ASSERT_TRUE(document.Root());
    EXPECT_FALSE(reply.contains("schemaReference")); // the template's message text is empty
    // The new tree comes without a parse, so the parse code stays 0.
    EXPECT_EQ(document.ParseCode(), 0);
}

TEST_F(Document, FailedBinaryDecodingRaises50031)
{
    // An acknowledgement packet carries no user data.
    std::vector<unsigned char> bytes;
    ASSERT_EQ(mil47001test::EncodeAcknowledgementPacket(bytes), 0);
    try {
        // The two trailing true flags decode the bytes as a binary packet in the constructor, so
        // the failure is thrown before any open.
        ProxyDocument document(K051(), Message(std::string(bytes.begin(), bytes.end())), &variables_, false,
                               false, true, true);
        FAIL() << "decoding should fail";
    } catch (const ProxyException& error) {
        EXPECT_NE(error.Json().find("\"errorCode\":50031"), std::string::npos) << error.Json();
    }
}

TEST_F(Document, GhostItemsAreComputedOncePerTree)
{
    ProxyDocument document(Opgen(), Message(kOpgenText), &variables_, false, false);
    Open(document);
    // The first call computes the list; the second must return the same pointer from the cache.
    _GHOST_ITEM_T* first = document.GetGhostItems();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(document.GetGhostItems(), first);
    // A changed tree gives a new list after the reset.
    MtfNode* geodatum = document.Root()->next;
    // GEODATUM is detached so that the recomputed list differs; without ResetGhostItems the cached
    // list would come back.
    document.Root()->next = nullptr;
    document.ResetGhostItems();
    _GHOST_ITEM_T* second = document.GetGhostItems();
    // GEODATUM is linked back so the tree is whole again after the check.
    document.Root()->next = geodatum;
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
}

TEST_F(Document, HelpPathsOfMessageSetAndField)
{
    ProxyDocument document(Opgen(), Message(kOpgenText), &variables_, false, false);
    Open(document);
    // A null node gives the message's help path, and the root and its first field give those of
    // the set and field.
    EXPECT_FALSE(document.GetHelpFilePath(nullptr).empty());
    EXPECT_FALSE(document.GetHelpFilePath(document.Root()).empty());
    EXPECT_FALSE(document.GetHelpFilePath(document.Root()->firstChild).empty());
    // A set with definition number 900 is not in OPGEN, so its help path is empty.
    MtfNodeList unknown(MtfNode::Create(kMtfSet, 900, 0, 0));
    EXPECT_EQ(document.GetHelpFilePath(unknown.get()), "");
}

TEST_F(Document, MessageTextAccessors)
{
    ProxyDocument document(Opgen(), Message("OLD"), &variables_, false, false);
    // ReplaceMessageText returns the text it replaced.
    EXPECT_EQ(document.ReplaceMessageText("NEW"), "OLD");
    EXPECT_EQ(document.CopyMetaDataMessage().GetText(), "NEW");
    FormsMetaDataMessage withMeta = Message("T");
    withMeta.SetMetadata("A", "1");
    ProxyTemplate pending(TemplateListHolder(), withMeta);
    EXPECT_EQ(pending.ReplaceMessageText("U"), "T");
    // ClearMetaData drops the metadata but keeps the replaced text.
    pending.ClearMetaData();
    EXPECT_FALSE(pending.CopyMetaDataMessage().HasAnyMetadata());
    EXPECT_EQ(pending.CopyMetaDataMessage().GetText(), "U");
}

} // namespace
} // namespace TealProxy
