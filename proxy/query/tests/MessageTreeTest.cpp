// getMessageTree and getTemplateMetaData: whole and element replies, arguments, the template
// cache, composite collapse and undo.
#include "proxy/query/MessageTree.h"

#include "proxy/definition/tests/DefinitionTestSupport.h"
#include "proxy/jsoncache/JsonCache.h"
#include "proxy/output/tests/SessionFixture.h"
#include "proxy/query/TreePreparation.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>

namespace TealProxy::Testing {
namespace {

using namespace ProxyFunctions;
namespace FE = Forms::Engine;

// Each test runs against one session; Tree parses the reply of getMessageTree so its members can
// be checked by name.
class MessageTree : public SessionFixture
{
protected:
    JsonUtil::Value Tree(const std::string& arguments)
    {
        return JsonUtil::Parse(GetMessageTree(Context(), arguments));
    }
    // Depth-first in document order: a container's descendants are searched before its next
    // sibling, and the first node passing test is given, or null.
    static MtfNode* FindFirst(MtfNode* first, const std::function<bool(const MtfNode*)>& test)
    {
        for (MtfNode* node = first; node != nullptr; node = node->next) {
            if (test(node)) {
                return node;
            }
            if (node->IsContainer()) {
                if (MtfNode* found = FindFirst(node->GetFirstChild(), test)) {
                    return found;
                }
            }
        }
        return nullptr;
    }
};

TEST_F(MessageTree, WithoutDocumentOrTree)
{
    // With no document both queries answer at once: the fixed unparsable reply and an empty
    // metadata text.
    EXPECT_EQ(GetMessageTree(Context(), "{}"), R"({"unableToParseMessage":true})");
    EXPECT_EQ(GetTemplateMetaData(Context(), ""), "");
    // This text gives no tree even after the reparse, so the reply is the full unparsable one,
    // which still carries the context's members.
    SetDocument(Opgen(), "NOT A MESSAGE\n");
    Context().TextBefore() = "HEAD";
    const JsonUtil::Value reply = Tree("{}");
    EXPECT_EQ(reply["unableToParseMessage"], true) << reply.dump();
    EXPECT_EQ(reply["before"], "HEAD");
    EXPECT_FALSE(reply.contains("after"));
    // "do" comes from the undo state, the first of the context's members, even when the message
    // did not parse.
    EXPECT_TRUE(reply.contains("do"));
}

TEST_F(MessageTree, WholeMessageWithMetadata)
{
    OpenDocument(Opgen(), ReadSample("opgen-valid.txt"));
    // Each of these ends as a whole-message call: "{" fails to parse, a path that is a string and
    // not an array is ignored, and "null" is not an object.
    for (const char* arguments : {"{}", "{", R"({"path":"SET1"})", "null"}) {
        const JsonUtil::Value reply = Tree(arguments);
        ASSERT_TRUE(reply.contains("title")) << arguments;
        // The title is written into the reply text before the tree, so it leads the member order.
        EXPECT_EQ(reply.begin().key(), "title");
        EXPECT_TRUE(reply["message"].is_array());
        EXPECT_TRUE(reply["sets"].is_array()) << arguments;
        EXPECT_FALSE(reply["sets"].empty());
        EXPECT_EQ(reply["StandardType"], "ADATP3");
        EXPECT_EQ(reply["NoDataMarker"], "-");
        // An empty TextBefore writes no "before" member.
        EXPECT_FALSE(reply.contains("before"));
    }
}

TEST_F(MessageTree, WholeReplyMembersInTheirOrder)
{
    // The tree, the document's settings, the context, then the template's metadata; a message
    // whose parse dropped surplus fields says so before the metadata.
    const std::vector<std::string> head{"title",       "message",     "RMKS",         "FreeTexts",
                                        "NarrEnabled", "AmpnEnabled", "StandardType", "NoDataMarker",
                                        "do",          "before",      "after"};
    std::string surplus = ReadSample("opgen-valid.txt");
    const std::string geodatum = "GEODATUM/WGE//";
    // An extra field in the GEODATUM set is dropped by the parse, which marks the document as
    // pruned.
    surplus.replace(surplus.find(geodatum), geodatum.size(), "GEODATUM/WGE/SURPLUS//");
    const struct
    {
        std::string text;
        bool pruned;
    } cases[] = {{ReadSample("opgen-valid.txt"), false}, {surplus, true}};
    for (const auto& c : cases) {
        OpenDocument(Opgen(), c.text);
        // Both texts are set so that "before" and "after" both appear, in the order the context
        // writes them.
        Context().TextBefore() = "HEAD";
        Context().TextAfter() = "TAIL";
        const JsonUtil::Value reply = Tree("{}");
        std::vector<std::string> keys;
        for (const auto& member : reply.items()) {
            keys.push_back(member.key());
        }
        std::vector<std::string> expected = head;
        if (c.pruned) {
            // The pruned flag is the last member the context adds, so it follows "after" and
            // precedes the metadata.
            expected.emplace_back("messageWillBePruned");
            EXPECT_EQ(reply["messageWillBePruned"], true);
        }
        // The template metadata's members are joined after all the others.
        expected.insert(expected.end(), {"sets", "fields"});
        EXPECT_EQ(keys, expected) << c.pruned;
    }
}

// The whole answer's bytes as recorded, so that a rewrite of the tree writer or of the reply's
// assembly cannot change a byte unseen. Node ids carry process-wide serials: each becomes its kind
// and its place of first appearance; every other byte is compared as it is.
std::string WithNumberedIds(const std::string& text)
{
    // An id is a quoted kind prefix followed by 8 to 16 uppercase hex digits; "UN-" is a kind
    // written with its dash.
    static const std::regex id("\"(SEG|SET|FGR|FLD|UN-)[0-9A-F]{8,16}\"");
    std::map<std::string, std::string> numbers;
    std::string out;
    std::size_t copied = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), id); it != std::sregex_iterator(); ++it) {
        const std::string found = it->str();
        // An id seen before keeps the number it got first; only a new one is given the next
        // number.
        auto [entry, added] = numbers.emplace(found, "");
        if (added) {
            // The number counts distinct ids so far over all kinds: "SET…", "FLD…" and that "SET…"
            // again become "SET#1", "FLD#2" and "SET#1"; substr(0, 4) keeps the quote and three
            // characters.
            entry->second = found.substr(0, 4) + "#" + std::to_string(numbers.size()) + "\"";
        }
        // Bytes between the previous id and this one are copied unchanged.
        out.append(text, copied, static_cast<std::size_t>(it->position()) - copied);
        out += entry->second;
        copied = static_cast<std::size_t>(it->position() + it->length());
    }
    // The bytes after the last id.
    out.append(text, copied);
    return out;
}

TEST_F(MessageTree, WholeAnswersKeepTheirRecordedBytes)
{
    // Quotes, backslashes, control characters, UTF-8 and a byte of another code page.
    const std::string awkward = "q\"b\\ n\n t\t r\r b\b f\f c\x01\x1f d\x7f \xc3\xa9 \xe9 /";
    // Puts the awkward string into a field's text, a custom section name and the text before, so
    // each path by which text reaches the reply is recorded.
    const auto awkwardTexts = [&](ProxyDocument& document) {
        MtfNode* field = FindFirst(document.Root(), [](const MtfNode* node) { return node->HasText(); });
        ASSERT_NE(field, nullptr);
        field->SetText(awkward.c_str());
        document.SectionNames().SetCustomName(7, awkward, nullptr);
        Context().TextBefore() = awkward;
        Context().TextAfter() = "TAIL";
    };
    const struct
    {
        const char* golden;
        TemplateEntryHolder (*entry)();
        const char* sample;
        const char* arguments;
        std::function<void(ProxyDocument&)> prepare;
    } cases[] = {
        {"opgen-whole.json", &Opgen, "opgen-valid.txt", "{}", {}},
        {"opgen-recurse-no-empty.json",
         &Opgen,
         "opgen-valid.txt",
         R"({"recurse":true,"excludeEmptyElements":true})",
         {}},
        {"opgen-awkward-texts.json", &Opgen, "opgen-valid.txt", "{}", awkwardTexts},
        {"optask-comms-groups.json", &OptaskComms, "optask-comms-groups.txt", "{}", {}},
        {"k05.1-whole.json", &K051, "k05.1-valid.txt", "{}", {}},
    };
    for (const auto& c : cases) {
        ProxyDocument& document = OpenDocument(c.entry(), ReadSample(c.sample));
        // The context lives across the cases: texts left by an earlier case or by prepare would
        // otherwise show in the next reply.
        Context().TextBefore().clear();
        Context().TextAfter().clear();
        if (c.prepare) {
            c.prepare(document);
        }
        const std::string actual = WithNumberedIds(GetMessageTree(Context(), c.arguments));
        const std::string path = std::string(TEAL_SOURCE_DIR) + "/proxy/query/tests/golden/" + c.golden;
        // With TEAL_UPDATE_GOLDEN set, the recorded file is rewritten from this run before the
        // comparison, so that run always matches.
        if (std::getenv("TEAL_UPDATE_GOLDEN")) {
            std::ofstream(path, std::ios::binary) << actual;
        }
        std::ifstream in(path, std::ios::binary);
        std::ostringstream expected;
        expected << in.rdbuf();
        // One line of tens of kilobytes: where it first differs says more than the whole of it.
        const std::string& recorded = expected.str();
        // The first byte where the two differ, or the end of the shorter one.
        const auto [at, _] = std::mismatch(actual.begin(), actual.end(), recorded.begin(), recorded.end());
        const std::size_t offset = static_cast<std::size_t>(at - actual.begin());
        EXPECT_EQ(actual.size(), recorded.size()) << path;
        // min keeps the start of recorded's slice within its size, past which substr throws.
        EXPECT_EQ(actual.substr(offset, 80), recorded.substr(std::min(offset, recorded.size()), 80))
            << path << " at byte " << offset;
    }
}

TEST_F(MessageTree, TreeCallsKeepUndoAndAnElementCallHasEmptyLists)
{
    OpenDocument(Opgen(), ReadSample("opgen-valid.txt"));
    // A marker makes the undo history non-empty, so the checks below can see whether a tree call
    // ended it.
    PushUndoMarker();
    const JsonUtil::Value whole = Tree("{}");
    EXPECT_FALSE(UndoIsEmpty()); // a whole-message call keeps the history
    // The first top-level node's id names it as a one-element path.
    const std::string id = whole["message"][0]["id"];
    const JsonUtil::Value element = Tree(R"({"path":[")" + id + R"("],"recurse":true})");
    EXPECT_FALSE(UndoIsEmpty()); // so does an element call
    // An element reply has no title, and its sets and fields are empty, since the metadata is
    // joined only for the whole message.
    EXPECT_FALSE(element.contains("title")) << element.dump();
    EXPECT_TRUE(element["sets"].empty());
    EXPECT_TRUE(element["fields"].empty());
    // A path naming no node fails with the bad-argument error, code 50006.
    EXPECT_EQ(ErrorCodeOf([&] { GetMessageTree(Context(), R"({"path":["SET99999"]})"); }), 50006);
}

TEST_F(MessageTree, MetadataIsBuiltOnceUntilTheTemplateChanges)
{
    ProxyDocument& document = OpenDocument(Opgen(), ReadSample("opgen-valid.txt"));
    // The counter is process-wide, so the test compares against its value on entry, not against
    // zero.
    const std::size_t builds = TemplateMetaDataBuilds();
    const JsonUtil::Value first = Tree("{}");
    const JsonUtil::Value second = Tree("{}");
    // Only the first of the two trees built the text; the second used the kept one.
    EXPECT_EQ(TemplateMetaDataBuilds(), builds + 1);
    EXPECT_EQ(first["sets"], second["sets"]);
    EXPECT_EQ(first["fields"], second["fields"]);
    // getTemplateMetaData answers with the same kept text and builds nothing more.
    EXPECT_EQ(GetTemplateMetaData(Context(), ""), GetTemplateMetaData(Context(), ""));
    EXPECT_EQ(TemplateMetaDataBuilds(), builds + 1);

    // A changed setting shows in the next tree.
    FE::MtfTemplate* settings = document.MutableTemplateSettings();
    ASSERT_NE(settings, nullptr);
    // The first set's "pn" is used as the set number whose settings are changed.
    const int set = first["sets"][0]["pn"];
    settings->GetOrAddSetSettings(set).SetCustomSectionName("RENAMED");
    const JsonUtil::Value renamed = Tree("{}");
    // The settings change dropped the kept text, so this tree built it once more.
    EXPECT_EQ(TemplateMetaDataBuilds(), builds + 2);
    EXPECT_EQ(renamed["sets"][0]["customSectionName"], "RENAMED") << renamed["sets"][0].dump();
}

TEST_F(MessageTree, UserTemplateCacheIsWrittenThenRead)
{
    // A user template has a file of its own, so its metadata goes through the JSON cache beside
    // that file.
    ProxyDocument& document = OpenDocument(UserOpgen(FE::MtfTemplate()), ReadSample("opgen-valid.txt"));
    const std::string path = ProxyFunctions::GetTemplatePath(document.GetTemplateId());
    EXPECT_FALSE(JsonCacheExists(path));
    // The first whole tree finds no cache, writes one from the metadata text and reads it back.
    const std::string first = GetMessageTree(Context(), "{}");
    ASSERT_TRUE(JsonCacheExists(path));
    const std::string second = GetMessageTree(Context(), "{}");
    // The second call reads the existing cache, and the reply is the same byte for byte.
    EXPECT_EQ(first, second);
    EXPECT_TRUE(JsonUtil::Parse(first)["fields"].is_array());
}

TEST_F(MessageTree, AnUnreadableTemplateCacheGives50024AndIsBuiltAnew)
{
    ProxyDocument& document = OpenDocument(UserOpgen(FE::MtfTemplate()), ReadSample("opgen-valid.txt"));
    const std::string path = ProxyFunctions::GetTemplatePath(document.GetTemplateId());
    // The cache's folder may not yet exist for a new template; it is made so the garbage file can
    // be written.
    std::filesystem::create_directories(JsonCachePath(path).parent_path());
    std::ofstream(JsonCachePath(path)) << "not a cache";
    std::string cause;
    // The cache exists, so it is read, and the failing read surfaces as error 50024 with the read
    // as its cause.
    EXPECT_EQ(ErrorCodeOf([&] { GetMessageTree(Context(), "{}"); }, &cause), 50024);
    EXPECT_EQ(cause, "JSONCache::ReadCacheFile");
    // The failed read leaves no cache behind, so the next call writes it anew and succeeds.
    EXPECT_FALSE(JsonCacheExists(path));
    EXPECT_TRUE(Tree("{}")["fields"].is_array());
    EXPECT_TRUE(JsonCacheExists(path));
}

// The values of the field objects in the tree that name a picker, each with its picker and format.
void CollectPickers(const JsonUtil::Value& level, std::vector<std::string>& found)
{
    // Each level is an array of node objects; a node with children is searched below as well.
    for (const JsonUtil::Value& object : level) {
        if (object.contains("picker")) {
            // A missing value or format gives empty text, so each entry reads "value picker
            // format" with blank parts left empty.
            found.push_back(object.value("v", "") + " " + object["picker"].get<std::string>() + " " +
                            object.value("pickerFormat", ""));
        }
        if (object.contains("children")) {
            CollectPickers(object["children"], found);
        }
    }
}

TEST_F(MessageTree, FieldsCarryTheirPickersUnlessExcluded)
{
    // The unit name, the first field of OPGEN's UNIT sets, gets a position picker with a format.
    const ProxyDocument& plain = SetDocument(Opgen(), "");
    // A document with no text is enough to read the template's set definitions.
    const MsgDefHelper::SetDefinition* unit = plain.FindSetDefinition("UNIT");
    ASSERT_NE(unit, nullptr);
    std::string position = unit->fields.front().key;
    // The picker entry names the field by a dotted path, so the key's slashes become dots.
    std::replace(position.begin(), position.end(), '/', '.');
    // The picker file is written before the sample is opened, so the opened document sees the
    // picker.
    DefinitionTest::WriteDataPickers(
        DefinitionTest::PickerEntry("CustomPositionPicker", "DDHH", {"OPGEN.*.*.UNIT." + position}));
    OpenDocument(Opgen(), ReadSample("opgen-valid.txt"));

    std::vector<std::string> found;
    CollectPickers(Tree(R"({"recurse":true})")["message"], found);
    // The sample has two UNIT sets, whose unit names are these two values.
    EXPECT_EQ(found, (std::vector<std::string>{"FFG HALCYON CustomPositionPicker DDHH",
                                               "FFG MERIDIAN CustomPositionPicker DDHH"}));
    found.clear();
    CollectPickers(Tree(R"({"recurse":true,"excludeDataPickers":true})")["message"], found);
    EXPECT_TRUE(found.empty());
    // An empty picker file keeps this picker from reaching later tests.
    DefinitionTest::WriteDataPickers("");
}

TEST_F(MessageTree, CollapsedCompositesJoinTheirComponents)
{
    ProxyDocument& document = OpenDocument(Opgen(), ReadSample("opgen-valid.txt"));
    const auto isComposite = [](const MtfNode* node) { return node->GetType() == FE::kMtfComposite; };
    // The parse keeps composites as plain fields: expand the first one.
    MtfNode* plain = FindFirst(document.Root(), [&](const MtfNode* node) {
        const FE::FieldDefEntry* entry =
            node->GetType() == FE::kMtfField
                ? document.GetFieldDefinition(node->GetSetNumber(), node->GetFieldNumber())
                : nullptr;
        return entry != nullptr && entry->kind == 'C';
    });
    ASSERT_NE(plain, nullptr);
    FE::MtfNodeList expanded = document.ExpandCompositeField(plain);
    ASSERT_TRUE(expanded);
    MtfNode* composite = expanded.release();
    // The parsed field lies inside a set, so it has a parent whose child list holds it.
    MsgDefHelper::ReplaceNode(plain->parent->firstChild, plain, composite, true);
    ASSERT_TRUE(isComposite(composite));
    // The composite's value before the collapse is what the collapsed field must hold.
    const std::string joined = composite->GetValueText();
    const int set = composite->GetSetNumber();
    const int field = composite->GetFieldNumber();
    EXPECT_GT(CollapseCompositeFields(document, document.Root()), 0);
    EXPECT_EQ(FindFirst(document.Root(), isComposite), nullptr);
    MtfNode* collapsed = FindFirst(document.Root(), [&](const MtfNode* node) {
        return node->GetType() == FE::kMtfField && node->GetSetNumber() == set &&
               node->GetFieldNumber() == field;
    });
    ASSERT_NE(collapsed, nullptr);
    // An empty join is written as "-".
    EXPECT_EQ(collapsed->GetText(), joined.empty() ? std::string("-") : joined);
}

TEST_F(MessageTree, FieldOnAHiddenAlternativeMovesToAVisibleOne)
{
    // A set of OPGEN with two alternatives at one position.
    ProxyDocument& plain = SetDocument(Opgen(), "");
    int setNumber = 0;
    int hiddenField = 0;
    int visibleField = 0;
    // Set numbers are tried upward until one has two neighbouring fields at one position, outside
    // any group.
    for (int n = 1; n < 995 && setNumber == 0; ++n) {
        const FE::SET_DEFINITION_T* set = plain.GetSetDefinitionById(n);
        for (std::size_t i = 0; set != nullptr && i + 1 < set->fields.size(); ++i) {
            if (set->fields[i].position == set->fields[i + 1].position && set->fields[i].group == 0) {
                setNumber = n;
                // Field numbers count from 1, so the pair at indexes i and i + 1 are fields i + 1
                // and i + 2.
                hiddenField = static_cast<int>(i) + 1;
                visibleField = hiddenField + 1;
                break;
            }
        }
    }
    if (setNumber == 0) {
        GTEST_SKIP() << "no set with alternatives";
    }
    FE::MtfTemplate settings;
    const int position = plain.GetFieldDefinition(setNumber, hiddenField)->position;
    // Only the first of the two is hidden, so the second is the first visible alternative.
    settings.GetOrAddSetSettings(setNumber).fields[position].hiddenAlternatives = {
        {hiddenField, hiddenField}};
    // The settings go into a user template: without set settings ReplaceHiddenAlternatives returns
    // 0 at once.
    ProxyDocument& document = SetDocument(UserOpgen(settings), "");
    FE::MtfNodeList set = document.NewSetInstance(setNumber, false, nullptr);
    ASSERT_TRUE(set);
    FE::MtfNodeList field = MsgDefHelper::NewFieldNode(setNumber, hiddenField, false);
    // The text must be the marker alone, or the field is left where it stands.
    field->SetText("-");
    MsgDefHelper::AppendChildNode(set.get(), field.release());
    // The document's tree is now this set alone.
    document.SetTree(FE::SharedMtfNode(set.release()));

    // Only the appended field stands at the marker: it is the one rebuilt, as the last child.
    EXPECT_GE(ReplaceHiddenAlternatives(document, document.Root()), 1);
    MtfNode* last = document.Root()->GetFirstChild();
    while (last != nullptr && last->next != nullptr) {
        last = last->next;
    }
    ASSERT_NE(last, nullptr);
    // The hidden field was rebuilt on the visible alternative, in the same place among the set's
    // children.
    EXPECT_EQ(last->GetFieldNumber(), visibleField);
    // The rebuilt plain field keeps the marker as its text.
    EXPECT_EQ(last->GetValueText(), "-");
}

} // namespace
} // namespace TealProxy::Testing
