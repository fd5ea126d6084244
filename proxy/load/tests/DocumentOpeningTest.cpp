// Opening message texts: identification, candidate replies, extraction, reparse and import.
#include "proxy/load/DocumentOpening.h"

#include "proxy/output/tests/SessionFixture.h"

#include <gtest/gtest.h>

namespace TealProxy::Testing {
namespace {

using ProxyFunctions::OpenFlags;

// Fixture whose helpers open a text through OpenDocument and hand back the reply parsed as JSON.
class Opening : public SessionFixture
{
protected:
    // A null text gives the open nothing new to read: the tests below use it to reopen a pending
    // template or to reparse the open document.
    JsonUtil::Value Open(const std::string* text, OpenFlags flags)
    {
        std::string result;
        const std::string reply = ProxyFunctions::OpenDocument(Context(), result, text, flags);
        // The returned reply and the result out-parameter must hold the same string, so every call
        // through this helper also checks that.
        EXPECT_EQ(reply, result);
        return JsonUtil::Parse(reply);
    }
    // Shorthand for the common case of a text that only sets bestMatch, with every other flag at
    // its default.
    JsonUtil::Value Open(const std::string& text, bool bestMatch)
    {
        OpenFlags flags;
        flags.bestMatch = bestMatch;
        return Open(&text, flags);
    }
};

// Without bestMatch an identified text leaves no document: only a pending template with candidates
// and the kept message. With bestMatch the same text opens at once and the pending template is
// cleared.
TEST_F(Opening, IdentifiedTextAsksForATemplateUnlessBestMatch)
{
    const std::string text = ReadSample("opgen-valid.txt");
    JsonUtil::Value reply = Open(text, false);
    EXPECT_EQ(reply["selectTemplate"], true) << reply.dump();
    EXPECT_EQ(reply["noMatchingTemplatesFound"], false);
    EXPECT_EQ(reply["readOnly"], false);
    EXPECT_FALSE(Context().CurrentDocument());
    ASSERT_TRUE(Context().CurrentTemplate());
    EXPECT_TRUE(Context().CurrentTemplate()->Candidates());
    ASSERT_TRUE(Context().KeptMessage());

    reply = Open(text, true);
    EXPECT_FALSE(reply.contains("selectTemplate")) << reply.dump();
    EXPECT_FALSE(reply.contains("unableToParseMessage"));
    ASSERT_TRUE(Context().CurrentDocument());
    EXPECT_NE(Context().CurrentDocument()->Root(), nullptr);
    EXPECT_EQ(Context().CurrentDocument()->GetMsgId().identifier, "OPGEN");
    EXPECT_FALSE(Context().CurrentTemplate());
}

// An unknown text is refused outright without bestMatch. With bestMatch it becomes a pending
// template with no candidates whose message keeps the text unchanged.
TEST_F(Opening, UnknownTextRepliesByBestMatch)
{
    const std::string text = "NOTHING/ANY/ENGINE/KNOWS//\n";
    JsonUtil::Value reply = Open(text, false);
    EXPECT_EQ(reply["unableToParseMessage"], true) << reply.dump();
    EXPECT_FALSE(reply.contains("schemaReference"));
    reply = Open(text, true);
    EXPECT_EQ(reply["selectTemplate"], true) << reply.dump();
    EXPECT_EQ(reply["noMatchingTemplatesFound"], true);
    EXPECT_FALSE(Context().CurrentDocument());
    ASSERT_TRUE(Context().CurrentTemplate());
    EXPECT_EQ(Context().CurrentTemplate()->CopyMetaDataMessage().GetText(), text);
}

// Text before and after the message is stored on the context, and none of it reaches the
// document's message text.
TEST_F(Opening, EnvelopeIsCutOffBeforeAndAfter)
{
    const std::string text =
        "FROM: SOMEONE\nSUBJECT: ORDERS\n\n" + ReadSample("opgen-valid.txt") + "\nEND OF MAIL\n";
    const JsonUtil::Value reply = Open(text, true);
    ASSERT_TRUE(Context().CurrentDocument()) << reply.dump();
    EXPECT_NE(Context().TextBefore().find("SUBJECT: ORDERS"), std::string::npos) << Context().TextBefore();
    EXPECT_NE(Context().TextAfter().find("END OF MAIL"), std::string::npos) << Context().TextAfter();
    EXPECT_EQ(Context().CurrentDocument()->Message().GetText().find("SUBJECT"), std::string::npos);
}

// The first call only leaves a template pending, which the reopen with a null text then works on.
TEST_F(Opening, PendingTemplateIsReopened)
{
    Open(ReadSample("opgen-valid.txt"), false);
    ASSERT_TRUE(Context().CurrentTemplate());
    OpenFlags flags;
    flags.bestMatch = true; // cleared for a pending template without reidentify
    const JsonUtil::Value reply = Open(nullptr, flags);
    EXPECT_EQ(reply["selectTemplate"], true) << reply.dump();
    // With reidentify, bestMatch is honoured, so the pending template is replaced by an opened
    // document.
    flags.reidentify = true;
    Open(nullptr, flags);
    EXPECT_TRUE(Context().CurrentDocument());
    EXPECT_FALSE(Context().CurrentTemplate());
}

// Reparsing with a null text works on the open document itself: a faulty structure is reported as
// an "error" member of the reply instead of a throw, and the same object stays current.
TEST_F(Opening, ReparseInPlaceKeepsTheDocumentObject)
{
    Open(ReadSample("opgen-valid.txt"), true);
    ProxyDocument* before = Context().CurrentDocument().get();
    before->ReplaceMessageText(ReadSample("opgen-faulty-structure.txt"));
    before->SetNoDefaults(true); // as a template opened in the template manager
    const JsonUtil::Value reply = Open(nullptr, OpenFlags{});
    EXPECT_EQ(Context().CurrentDocument().get(), before);
    EXPECT_TRUE(reply.contains("error")) << reply.dump();
    // After the reparse the document no longer reports TemplateManager, even though it was set up
    // like a template-manager document.
    EXPECT_FALSE(before->TemplateManager());
}

// Importing an OPTASK COMMS text opens a new document object that still uses the open document's
// OPGEN template, and it keeps the imported text as given.
TEST_F(Opening, ImportKeepsTheTemplateOfTheOpenDocument)
{
    Open(ReadSample("opgen-valid.txt"), true);
    ProxyDocument* before = Context().CurrentDocument().get();
    OpenFlags flags;
    flags.importFile = true;
    const std::string other = ReadSample("optask-comms-valid.txt");
    Open(&other, flags);
    ASSERT_TRUE(Context().CurrentDocument());
    EXPECT_NE(Context().CurrentDocument().get(), before);
    EXPECT_EQ(Context().CurrentDocument()->GetMsgId().identifier, "OPGEN");
    EXPECT_EQ(Context().CurrentDocument()->Message().GetText(), other);
}

// The import falls back on the open document's own template entry when that template can no longer
// be found.
TEST_F(Opening, ImportOpensOnTheDocumentsEntryAfterItsTemplateWasDeleted)
{
    ProxyDocument& document =
        OpenDocument(UserOpgen(Forms::Engine::MtfTemplate()), ReadSample("opgen-valid.txt"));
    const Forms::Engine::MtfTemplateList& entry = document.GetTemplateEntry();
    // The id is built from the entry's fields so that the delete and the lookup below name exactly
    // the template the document was opened with.
    const Forms::Engine::TemplateId id{entry.identifier, entry.baseline, entry.basicTemplate, entry.number};
    Forms::Engine::DeleteMtfTemplate(id);
    ASSERT_FALSE(FindTemplateEntry(id.basicTemplate, id.identifier, id.baseline, 0));

    OpenFlags flags;
    flags.importFile = true;
    const std::string other = ReadSample("optask-comms-valid.txt");
    const JsonUtil::Value reply = Open(&other, flags);
    ASSERT_TRUE(Context().CurrentDocument()) << reply.dump();
    EXPECT_NE(Context().CurrentDocument().get(), &document);
    EXPECT_EQ(Context().CurrentDocument()->GetTemplateEntry().basicTemplate, id.basicTemplate);
    EXPECT_EQ(Context().CurrentDocument()->Message().GetText(), other);
}

// With no text and nothing open, the open fails with 50010 and cause "LoadDocument". A named
// template that does not exist fails with 50012, and its cause lists the three names as a tuple.
TEST_F(Opening, NothingToOpenAndUnknownTemplate)
{
    std::string cause;
    EXPECT_EQ(ErrorCodeOf([&] { Open(nullptr, OpenFlags{}); }, &cause), 50010);
    EXPECT_EQ(cause, "LoadDocument");

    ProxyFunctions::TemplateArgs args;
    args.basicTemplate = "NOPE";
    args.baseline = "APP-11(C) CHANGE01";
    args.identifier = "OPGEN";
    std::string result;
    EXPECT_EQ(ErrorCodeOf(
                  [&] {
                      ProxyFunctions::OpenDocumentWithTemplate(Context(), result, "X", false, args, true,
                                                               false);
                  },
                  &cause),
              50012);
    EXPECT_EQ(cause, "('NOPE', 'APP-11(C) CHANGE01', 'OPGEN')");
}

// A named template skips identification, yet the lines before the message are still cut off into
// TextBefore.
TEST_F(Opening, NamedTemplateOpensWithoutIdentification)
{
    ProxyFunctions::TemplateArgs args;
    args.basicTemplate = "OPGEN";
    args.baseline = "APP-11(C) CHANGE01";
    args.identifier = "OPGEN";
    std::string result;
    const std::string reply = ProxyFunctions::OpenDocumentWithTemplate(
        Context(), result, "PREAMBLE\n" + ReadSample("opgen-valid.txt"), false, args, true, false);
    ASSERT_TRUE(Context().CurrentDocument()) << reply;
    EXPECT_NE(Context().CurrentDocument()->Root(), nullptr);
    EXPECT_NE(Context().TextBefore().find("PREAMBLE"), std::string::npos);
}

// Opening removes the auto-recover file from disk, clears its path and empties the undo stack, so
// a marker pushed before the open is gone afterwards.
TEST_F(Opening, OpeningDeletesTheAutoRecoverFileAndResetsUndo)
{
    Context().AutoRecoverFilePath() = (folder_ / "autorecover" / "old(1).tlx").string();
    std::ofstream(Context().AutoRecoverFilePath()) << "x";
    PushUndoMarker();
    ASSERT_FALSE(UndoIsEmpty());
    Open(ReadSample("opgen-valid.txt"), true);
    EXPECT_TRUE(UndoIsEmpty());
    EXPECT_TRUE(Context().AutoRecoverFilePath().empty());
    EXPECT_FALSE(std::filesystem::exists(folder_ / "autorecover" / "old(1).tlx"));
}

// The first set node of the number in the tree.
const MtfNode* FindSet(const MtfNode* first, int number)
{
    // Depth-first and in document order: siblings are followed through next, and only containers
    // are matched and descended into, so the children of a non-container are never searched.
    for (const MtfNode* node = first; node != nullptr; node = node->next) {
        if (!node->IsContainer()) {
            continue;
        }
        if (node->GetSetNumber() == number) {
            return node;
        }
        if (const MtfNode* found = FindSet(node->GetFirstChild(), number)) {
            return found;
        }
    }
    return nullptr;
}

// Imports the same sample twice, once with forceDefaultValuesOnLoad off and once with it on. The
// set keeps the text's value in the first case and takes the template default in the second.
TEST_F(Opening, ForcedDefaultsReplaceTheValuesOfAnImportedText)
{
    // A user OPGEN whose geodetic datum defaults to "XXX"; the sample holds "WGE" there.
    const ProxyDocument& plain = SetDocument(Opgen(), "");
    int geodatum = 0;
    // Scans set ids 1 to 994 and stops at the first set whose key is GEODATUM. The ternary keeps
    // geodatum at 0 until a set matches.
    for (int n = 1; n < 995 && geodatum == 0; ++n) {
        const MsgDefHelper::SetDefinition* set = plain.GetSetDefinitionById(n);
        geodatum = set != nullptr && set->key == "GEODATUM" ? n : 0;
    }
    ASSERT_NE(geodatum, 0);
    Forms::Engine::MtfTemplate settings;
    settings.GetOrAddSetSettings(geodatum).SetDefaultValue(1, 0, "XXX", false);
    const TemplateEntryHolder user = UserOpgen(settings);

    // Each pass reopens the sample under the user template first, so that the import runs against
    // an open document of that template.
    for (const bool forced : {false, true}) {
        OpenDocument(user, ReadSample("opgen-valid.txt"));
        // The session parameter is stored as the string "true" or "false", not as a boolean.
        Context().SessionParameters()["forceDefaultValuesOnLoad"] = forced ? "true" : "false";
        OpenFlags flags;
        flags.importFile = true;
        const std::string text = ReadSample("opgen-valid.txt");
        Open(&text, flags);
        ASSERT_TRUE(Context().CurrentDocument());
        const MtfNode* set = FindSet(Context().CurrentDocument()->Root(), geodatum);
        ASSERT_TRUE(set != nullptr && set->GetFirstChild() != nullptr);
        // The datum value is the first child of the set.
        EXPECT_EQ(set->GetFirstChild()->GetValueText(), forced ? "XXX" : "WGE");
    }
}

} // namespace
} // namespace TealProxy::Testing
