// Edits over HTTP on a VMF message opened from each of its forms (text with its template, XML, a
// binary packet with a full 47001 header): every edit, undone and redone, gives back the same
// download, and the packet keeps every header field it was opened with.
#include "base/mil47001/Mil47001Packet.h"
#include "tests/e2e/EditSession.h"
#include "tests/e2e/RealEngineSession.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

using Mil47001::Mil47001Header;
using Mil47001::Mil47001Packet;

namespace {

using namespace E2e;

// K05.1 definition numbers: UNITID 1, LOCATION 2, OBSTIME 3, REMARK 4.
constexpr int kRemark = 4;

Mil47001Packet Decoded(const std::string& bytes)
{
    Mil47001Packet packet;
    EXPECT_EQ(packet.Decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), 0);
    return packet;
}

// The packet's header around the user data of another packet: the same bytes as that packet
// mean every header field but the size of the data is the same.
std::string HeaderAround(const Mil47001Packet& packet, const Mil47001Packet& dataFrom)
{
    Mil47001Packet copy;
    EXPECT_EQ(copy.SetEnvelope(packet.Envelope()), 0);
    Mil47001Header header = packet.messages[0];
    header.messageSize = dataFrom.messages[0].messageSize;
    const std::vector<unsigned char>& data = *dataFrom.userData[0];
    EXPECT_EQ(copy.AddMessage(header, data.data(), data.size()), 0);
    std::vector<unsigned char> bytes;
    EXPECT_EQ(copy.Encode(bytes), 0);
    return std::string(bytes.begin(), bytes.end());
}

struct Form
{
    const char* name;
    std::function<std::string()> bytes; // what is uploaded
    bool withTemplate;
};

class VmfEdit : public RealEngineSession
{
protected:
    Json Tree() { return CallJson("getMessageTree", {{"recurse", true}}); }
    Json SetPath(const std::string& key)
    {
        return PathWhere(Tree()["message"], [&](const Json& n) { return n.value("setId", "") == key; });
    }
    Json FieldPath(const std::string& key, int index)
    {
        const Json tree = Tree();
        Json path = PathWhere(tree["message"], [&](const Json& n) { return n.value("setId", "") == key; });
        path.push_back((*NodeAt(tree["message"], path))["children"][index]["id"]);
        return path;
    }
    void Open(const Form& form)
    {
        const Json opened =
            OpenUpload(std::string("msg.") + (std::string(form.name) == "binary" ? "vmf" : form.name),
                       form.bytes(), form.withTemplate ? VmfTemplate() : Json::object());
        ASSERT_FALSE(opened.value("unableToParseMessage", false)) << form.name << opened.dump();
    }
};

TEST_F(VmfEdit, EveryEditOnEveryFormUndoesAndRedoesExactlyAndKeepsTheHeader)
{
    const std::string addressed = SampleText("k05.1-addressed.vmf");
    const Form forms[] = {
        {"txt", [] { return SampleText("k05.1-valid.txt"); }, true},
        {"xml", [] { return SampleText("k05.1-valid.xml"); }, false},
        {"binary", [&] { return addressed; }, false},
    };
    struct Edit
    {
        const char* what;
        const char* undoTip;
        std::function<Json()> run;
    };
    const std::vector<Edit> edits = {
        {"a field value", "valueChanged",
         [&] {
             return CallJson("changeFieldValue", {{"path", FieldPath("UNITID", 0)}, {"newValue", "204118"}});
         }},
        {"a new set", "deleteElement",
         [&] {
             const Json remark = {
                 {"t", "SET"},
                 {"pn", kRemark},
                 {"children", {{{"t", "FLD"}, {"pn", kRemark}, {"an", 1}, {"v", "ON STATION"}, {"id", ""}}}}};
             return CallJson(
                 "insertElement",
                 {{"path", SetPath("OBSTIME")}, {"insertionPoint", "asSuccessor"}, {"message", {remark}}});
         }},
        {"a deleted set", "deleteElement",
         [&] {
             return CallJson("deleteElement", {{"path", SetPath("OBSTIME")}});
         }},
        {"a run of deleted sets", "deleteElement",
         [&] {
             return CallJson("deleteElements", {{"start", SetPath("LOCATION")}, {"end", SetPath("OBSTIME")}});
         }},
        {"replace-all", "replaceAll",
         [&] {
             return CallJson("replaceAll", {{"replaceWhat", "1"}, {"replaceWith", "2"}, {"replace", true}});
         }},
        {"a composite's other form", nullptr, // its answer carries no undo state
         [&] {
             const Json path = FieldPath("OBSTIME", 0);
             const bool expanded = NodeAt(Tree()["message"], path)->contains("children");
             return CallJson(expanded ? "collapseCompositeField" : "expandCompositeField", {{"path", path}});
         }},
    };
    for (const Form& form : forms) {
        Open(form);
        const std::string original = Download();
        for (const Edit& edit : edits) {
            SCOPED_TRACE(std::string(form.name) + ": " + edit.what);
            const Json reply = edit.run();
            if (edit.undoTip) {
                EXPECT_EQ(reply["do"]["undotip"], edit.undoTip) << reply.dump();
            }
            const std::string edited = Download();
            if (edit.undoTip) {
                EXPECT_NE(edited, original);
            }
            CallJson("undo", Json::object());
            EXPECT_EQ(Download(), original);
            CallJson("redo", Json::object());
            EXPECT_EQ(Download(), edited);
            const Json undone = CallJson("undo", Json::object());
            EXPECT_EQ(undone["doCollect"], false);
            EXPECT_EQ(undone["do"]["undo"], false) << "one step: " << undone.dump();
            EXPECT_EQ(Download(), original);
            if (std::string(form.name) == "binary") {
                const Mil47001Packet back = Decoded(edited);
                EXPECT_TRUE(back.Envelope() == Decoded(addressed).Envelope());
                EXPECT_EQ(HeaderAround(back, Decoded(addressed)), addressed);
            }
        }
    }
}

TEST_F(VmfEdit, ABinaryMessageComesBackByteForByte)
{
    const std::string addressed = SampleText("k05.1-addressed.vmf");
    const Mil47001Packet sent = Decoded(addressed);
    ASSERT_TRUE(sent.originator.IsPresent());
    ASSERT_GT(sent.recipientCount, 0);
    ASSERT_GT(sent.informationCount, 0);

    // Opened and downloaded with no edit.
    Open({"binary", [&] { return addressed; }, false});
    EXPECT_EQ(Download(), addressed);

    // Shown in the editor: the armoured packet, as the browser sends it back.
    const Json shown = CallJson("getMessageAsText", {{"format", "default"}});
    const std::string armoured = shown["message"];
    ASSERT_EQ(armoured.rfind(ArmourBegin() + "\n", 0), 0u) << shown.dump();

    // Converted binary to binary.
    const Json converted = CallJson(
        "convert", {{"format", "binary"}, {"message", armoured}, {"template", VmfTemplate()["template"]}});
    EXPECT_EQ(converted["message"], armoured);

    // Saved as a file and the file opened again.
    const std::filesystem::path folder = installation_.Folder() / "saved";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(Call("writeMessageToFile", {{"path", folder.string()}, {"file", "saved.vmf"}}).status, 200);
    EXPECT_EQ(ReadFile(folder / "saved.vmf"), addressed);
    CallJson("loadMessageFromFile",
             {{"path", folder.string()}, {"file", "saved.vmf"}, {"bestMatch", true}, {"importFile", false}});
    EXPECT_EQ(Download(), addressed);
}

// The text view of a VMF document is its armoured packet. Put back unchanged as the whole text,
// by either road, it reparses as the same message with the same header; armour that holds no VMF
// packet is refused before the document changes.
TEST_F(VmfEdit, ItsOwnTextViewPutBackReparsesAsTheSameMessage)
{
    const std::string addressed = SampleText("k05.1-addressed.vmf");
    const Form binary{"binary", [&] { return addressed; }, false};
    const std::vector<std::pair<const char*, std::function<Answer(const std::string&)>>> roads = {
        {"setMTFMessage",
         [&](const std::string& text) {
             return Call("setMTFMessage", {{"message", text}});
         }},
        {"changeFieldValue",
         [&](const std::string& text) {
             return Call("changeFieldValue", {{"path", {"SOURCE"}}, {"newValue", text}});
         }},
    };
    for (const auto& [road, put] : roads) {
        SCOPED_TRACE(road);
        Open(binary);
        const std::string text = CallJson("getMessageAsText", {{"format", "text"}})["message"];
        const Answer changed = put(text);
        ASSERT_EQ(changed.status, 200) << changed.body;
        const Json reparsed = CallJson("reparseMessage", Json::object());
        EXPECT_FALSE(reparsed.contains("unableToParseMessage")) << reparsed.dump();
        EXPECT_EQ(Identifier(), "K05.1");
        EXPECT_EQ(Download(), addressed);

        Open(binary);
        const std::string noPacket = ArmourBegin() + "\nQUJD\n" + ArmourEnd();
        const Answer refused = put(noPacket);
        EXPECT_EQ(refused.status, 472) << refused.body;
        EXPECT_FALSE(CallJson("getMessageTree", Json::object())["message"].empty());
        EXPECT_EQ(Download(), addressed);
    }
}

// A pasted set the packet cannot carry (a second UNITID): the reparse and the text view refuse the
// document naming the value, as the download does, and the set stays in the document.
TEST_F(VmfEdit, ASetThePacketCannotCarryIsRefusedByReparseAndTextView)
{
    Open({"binary", [] { return SampleText("k05.1-addressed.vmf"); }, false});
    const Json unit = {{"t", "SET"},
                       {"pn", 1},
                       {"children", {{{"t", "FLD"}, {"pn", 1}, {"an", 1}, {"v", "204118"}, {"id", ""}}}}};
    CallJson("insertElement",
             {{"path", SetPath("UNITID")}, {"insertionPoint", "asSuccessor"}, {"message", {unit}}});
    const auto units = [&] {
        int count = 0;
        const Json tree = Tree();
        for (const Json& node : tree["message"]) {
            count += node.value("setId", "") == "UNITID" ? 1 : 0;
        }
        return count;
    };
    ASSERT_EQ(units(), 2);
    const Answer download = Get(port_, "/zul/download?" + session_);
    ASSERT_EQ(download.status, 472) << download.body;
    const Json refusal = Json::parse(download.body);
    ASSERT_EQ(refusal["errorCode"], 50018);
    const std::pair<const char*, Json> roads[] = {
        {"reparseMessage", Json::object()},
        {"getMessageAsText", {{"format", "text"}}},
        {"getMessageAsText", {{"format", "binary"}, {"binaryWithHeader", true}}},
        {"applyTemplate", {{"identifier", "K05.1"}, {"baseline", "VMF6017C"}, {"basicTemplate", "K05.1"}}},
    };
    for (const auto& [operation, arguments] : roads) {
        SCOPED_TRACE(std::string(operation) + " " + arguments.dump());
        const Answer answer = Call(operation, arguments);
        ASSERT_EQ(answer.status, 472) << answer.body;
        EXPECT_EQ(Json::parse(answer.body), refusal);
        EXPECT_EQ(units(), 2);
    }
}

// A template applied to the open message reads it from its packet, as a reparse does: a value the
// packet has no code for is refused, naming it, with the document and its history as they were;
// an apply that opens the message again is one undo step, the history below it kept.
TEST_F(VmfEdit, ATemplateAppliedKeepsEveryCharacterOrIsRefusedAndIsOneUndoStep)
{
    const Json k05 = {{"identifier", "K05.1"}, {"baseline", "VMF6017C"}, {"basicTemplate", "K05.1"}};
    const std::vector<std::string> original = {"204117", "ALPHA 6", "541200N", "0031500W", "095",
                                               "012",    "17",      "12",      "30"};
    const auto values = [&] {
        std::vector<std::string> found;
        CollectValues(Tree()["message"], found);
        return found;
    };
    struct Case
    {
        const char* unit; // UNITID field 2 before the apply
        int refusal;      // of the apply, 0 when it is taken
    };
    for (const Case c : {Case{"\u00c9T\u00c9", 50018}, Case{"ETE", 0}}) {
        SCOPED_TRACE(c.unit);
        Open({"txt", [] { return SampleText("k05.1-valid.txt"); }, true});
        ASSERT_EQ(values(), original);
        const Answer unit = CallText("changeFieldValue", R"({"path":)" + FieldPath("UNITID", 1).dump() +
                                                             R"(,"newValue":")" + c.unit + R"("})");
        ASSERT_EQ(unit.status, 200) << unit.body;
        CallJson("changeFieldValue", {{"path", FieldPath("LOCATION", 2)}, {"newValue", "096"}});
        const std::vector<std::string> edited = values();
        ASSERT_EQ(edited[4], "096");

        const Answer applied = Call("applyTemplate", k05);
        if (c.refusal != 0) {
            ASSERT_EQ(applied.status, 472) << applied.body;
            const Json refusal = Json::parse(applied.body);
            EXPECT_EQ(refusal["errorCode"], c.refusal);
            const std::string cause = refusal.value("cause", "");
            EXPECT_NE(cause.find("UNITID"), std::string::npos) << cause;
            EXPECT_NE(cause.find("\xC3\x89T\xC3\x89"), std::string::npos) << cause;
        } else {
            ASSERT_EQ(applied.status, 200) << applied.body;
            EXPECT_EQ(values(), edited);
            const Json undone = CallJson("undo", Json::object());
            EXPECT_FALSE(undone.value("nothingToUndo", false))
                << "the apply is an undo step: " << undone.dump();
        }
        EXPECT_EQ(values(), edited);
        // The two edits before are undone, one step each.
        CallJson("undo", Json::object());
        EXPECT_EQ(values()[4], "095");
        CallJson("undo", Json::object());
        EXPECT_EQ(values(), original);
    }
    // A template the message does not parse with opens nothing: the document stays as it was.
    const Json other =
        CallJson("applyTemplate",
                 {{"identifier", "OPGEN"}, {"baseline", "APP-11(C) CHANGE01"}, {"basicTemplate", "OPGEN"}});
    EXPECT_TRUE(other.value("documentKept", false)) << other.dump();
    EXPECT_FALSE(other.contains("messageWaiting")) << other.dump();
    EXPECT_EQ(values(), original);
    EXPECT_EQ(Identifier(), "K05.1");
}

// A VMF number is carried as its value: zeros in front of it (beyond its shortest length) do not
// come back from a save. Opened so, it is named with the value a save writes; typed so, it is held
// as that value at once, which the edit's answer shows; a save and a reopen give that value.
TEST_F(VmfEdit, ANumberIsNamedWithTheValueASaveWrites)
{
    const std::filesystem::path folder = installation_.Folder();
    const struct
    {
        const char* value;
        const char* written; // what a save writes when it is not the value
    } cases[] = {{"007", "7"}, {"00", "0"}, {"0", nullptr}, {"204117", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Json open = {{"message", "UNITID/" + std::string(c.value) + "/ALPHA 6//\nOBSTIME/171230//\n"},
                     {"bestMatch", true}};
        open.update(VmfTemplate());
        ASSERT_FALSE(CallJson("loadMessage", open).contains("unableToParseMessage"));
        const std::string warning =
            c.written != nullptr ? "the value is written as " + std::string(c.written) : "written as";
        const std::string validation = Call("validateMessage", Json::object()).body;
        EXPECT_EQ(validation.find(warning) != std::string::npos, c.written != nullptr) << validation;
        CallJson("changeFieldValue", {{"path", FieldPath("UNITID", 0)}, {"newValue", "5"}});
        const Json entered =
            CallJson("changeFieldValue",
                     {{"path", FieldPath("UNITID", 0)}, {"newValue", c.value}, {"validate", true}});
        EXPECT_EQ(entered.dump().find("written as"), std::string::npos) << entered.dump();
        if (c.written != nullptr) {
            EXPECT_NE(entered.dump().find("\"v\":\"" + std::string(c.written) + "\""), std::string::npos)
                << entered.dump();
        }

        ASSERT_EQ(Call("writeMessageToFile", {{"path", folder.string()}, {"file", "unit.vmf"}}).body, "{}");
        OpenSample("opgen-valid.txt");
        CallJson(
            "loadMessageFromFile",
            {{"path", folder.string()}, {"file", "unit.vmf"}, {"bestMatch", true}, {"importFile", false}});
        const Json field = *NodeAt(Tree()["message"], FieldPath("UNITID", 0));
        EXPECT_EQ(field.value("v", ""), c.written != nullptr ? c.written : c.value);
    }
}

// A short number typed into a field of fixed width ("5" as a course of three digits) is held as
// every save form writes it ("005"), on every road a value is typed by: the edit's answer shows it,
// and the binary packet, its armoured text and the XML form, each saved and opened again, give the
// same values as the document.
TEST_F(VmfEdit, ANumberTypedIsHeldAsEverySaveFormWritesIt)
{
    const std::filesystem::path folder = installation_.Folder();
    Open({"txt", [] { return SampleText("k05.1-valid.txt"); }, true});
    // The position given again, as a pasted set.
    CallJson("deleteElement", {{"path", SetPath("LOCATION")}});
    Json location = {{"t", "SET"}, {"pn", 2}, {"children", Json::array()}};
    for (const auto& [an, v] : {std::pair{1, "541200N"}, {2, "0031500W"}, {3, "95"}, {4, "7"}}) {
        location["children"].push_back({{"t", "FLD"}, {"pn", 2}, {"an", an}, {"v", v}, {"id", ""}});
    }
    const Json pasted =
        CallJson("insertElements",
                 {{"path", SetPath("UNITID")}, {"insertionPoint", "asSuccessor"}, {"message", {location}}});
    EXPECT_NE(pasted.dump().find("\"v\":\"007\""), std::string::npos) << pasted.dump();
    const Json course = FieldPath("LOCATION", 2);
    const Json typed = CallJson("changeFieldValue", {{"path", course}, {"newValue", "5"}});
    EXPECT_NE(typed.dump().find("\"v\":\"005\""), std::string::npos) << typed.dump();
    CallJson("setFieldValue", {{"setPn", 2}, {"fieldPn", 4}, {"value", "12"}});
    CallJson("replaceAll", {{"replaceWhat", "204117"}, {"replaceWith", "000204118"}, {"replace", true}});
    const Json day = PathWhere(Tree()["message"], [](const Json& n) { return n.value("v", "") == "17"; });
    ASSERT_FALSE(day.empty());
    CallJson("changeFieldValue", {{"path", day}, {"newValue", "9"}});
    const std::vector<std::string> values = TreeValues();
    for (const char* held : {"005", "012", "204118", "09"}) {
        EXPECT_NE(std::find(values.begin(), values.end(), held), values.end()) << held;
    }
    for (const char* file : {"typed.vmf", "typed.bin", "typed.txt", "typed.xml"}) {
        SCOPED_TRACE(file);
        ASSERT_EQ(Call("writeMessageToFile", {{"path", folder.string()}, {"file", file}}).body, "{}");
        OpenSample("opgen-valid.txt");
        const Json reopened =
            CallJson("loadMessageFromFile",
                     {{"path", folder.string()}, {"file", file}, {"bestMatch", true}, {"importFile", false}});
        ASSERT_FALSE(reopened.contains("unableToParseMessage")) << reopened.dump();
        EXPECT_EQ(TreeValues(), values);
        const Json validated = CallJson("validateMessage", Json::object());
        EXPECT_EQ(validated, Json::array()) << validated.dump();
    }
}

} // namespace

namespace {

// A text that is no K05.1 message in place of the document's: every road that must write the
// message refuses with 50007 and why, and nothing answers an internal error.
TEST_F(VmfEdit, AWholeTextThatIsNoMessageIsRefusedByEveryRoadThatWritesIt)
{
    for (const char* text : {"this is not a message\n", ""}) {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        OpenSample("k05.1-valid.txt");
        CallJson("getMessageTree", {{"recurse", true}});
        CallJson("setMTFMessage", {{"message", text}});
        const std::vector<std::pair<std::string, Answer>> answers = {
            {"download", Get(port_, "/zul/download?" + session_)},
            {"getMessageAsText", Call("getMessageAsText", {{"format", "source"}})},
            {"writeMessageToFile", Call("writeMessageToFile", {{"path", ""}, {"file", "v.vmf"}})},
        };
        for (const auto& [road, answer] : answers) {
            SCOPED_TRACE(road + ": " + answer.body);
            ASSERT_EQ(answer.status, 472);
            const Json error = Json::parse(answer.body);
            EXPECT_EQ(error["errorCode"], 50007);
            EXPECT_FALSE(error.value("cause", "").empty());
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(installation_.Folder())) {
            EXPECT_NE(entry.path().filename(), "v.vmf") << entry.path();
        }
    }
}

} // namespace
