// Lines of a message file that are not sets (a stray line below the last set, a line before a
// set) opened, saved in each form and reopened with the real program: none is lost or glued to
// a neighbour, while a mail wrapper around a message stays outside it.
#include "tests/e2e/RealEngineSession.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace E2e;
namespace fs = std::filesystem;

class TextBesideSets : public RealEngineSession
{
protected:
    std::string Text() { return CallJson("getMessageAsText", {{"format", "text"}})["message"]; }
    // The names of the sets the open flagged as not recognised.
    static std::vector<std::string> Unrecognised(const Json& opened)
    {
        std::vector<std::string> names;
        for (const Json& e : opened.value("error", Json::array())) {
            if (e["errorNumber"] == 5) {
                names.push_back(e["longSetSfi"]);
            }
        }
        return names;
    }
    // Saves the document as each form, reopens every file and expects the same text and values.
    void ExpectSavesKeepIt(const std::string& what)
    {
        const std::string text = Text();
        const std::vector<std::string> values = TreeValues();
        for (const char* file : {"back.txt", "back.xml", "back.tlx"}) {
            const Answer written =
                Call("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", file}});
            ASSERT_EQ(written.body, "{}") << what << " " << file;
            const Json reopened = CallJson("loadMessageFromFile", {{"path", installation_.Files().string()},
                                                                   {"file", file},
                                                                   {"bestMatch", true},
                                                                   {"importFile", false}});
            EXPECT_FALSE(reopened.contains("unableToParseMessage")) << what << " " << file << reopened.dump();
            EXPECT_EQ(Text(), text) << what << " " << file;
            EXPECT_EQ(TreeValues(), values) << what << " " << file;
        }
    }
};

// A stray line below the last set stays in the message, flagged, in the text shown and in every
// save; a wrapper set apart by an empty line stays outside it, shown beside the message.
TEST_F(TextBesideSets, StrayLineBelowTheLastSetIsKept)
{
    const std::string sample = SampleText("opgen-valid.txt");
    const struct
    {
        std::string text;
        std::vector<std::string> unrecognised;
        std::string before, after;
    } cases[] = {
        {sample + "GARBAGE\n", {"GARBAGE"}, "", ""},
        {sample + "STRAY ONE\nSTRAY TWO", {"STRAY ONE\nSTRAY TWO"}, "", ""},
        {sample + "GARBAGE\r\nMORE\r\n\r\nEND OF MAIL\n", {"GARBAGE\nMORE"}, "", "\n\nEND OF MAIL\n"},
        {"FROM: SOMEONE\n\n" + sample + "\nEND OF MAIL\n", {}, "FROM: SOMEONE\n\n", "\n\nEND OF MAIL\n"},
        {sample + "\nEND OF MAIL\n", {}, "", "\n\nEND OF MAIL\n"},
        // After a metadata block a character nobody sees stands before the first set: the message
        // is still alone, and keeps its stray lines.
        {"#TEAL_METADATA\nOWNER=ops\n#TEAL_METADATA\n\xE2\x80\x8B" + sample +
             "GARBAGE\r\nMORE\r\n\r\nEND OF MAIL\n",
         {"GARBAGE\nMORE"},
         "\xE2\x80\x8B",
         "\n\nEND OF MAIL\n"},
    };
    for (const auto& c : cases) {
        const Json opened = OpenUpload("stray.txt", c.text);
        ASSERT_FALSE(opened.contains("unableToParseMessage")) << c.text << opened.dump();
        EXPECT_EQ(Unrecognised(opened), c.unrecognised) << c.text;
        const Json tree = CallJson("getMessageTree", Json::object());
        EXPECT_EQ(tree.value("before", ""), c.before) << c.text;
        EXPECT_EQ(tree.value("after", ""), c.after) << c.text;
        const std::string shown = Text();
        for (const std::string& name : c.unrecognised) {
            EXPECT_NE(shown.find("//\n" + name), std::string::npos) << shown;
        }
        EXPECT_EQ(shown.find("END OF MAIL"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("FROM:"), std::string::npos) << shown;
        ExpectSavesKeepIt(c.text);
    }
}

// A set whose key stands behind characters no set holds (a replacement character left by a
// converter, an emoji, a combining accent, a byte-order mark read as Latin-1 and written back as
// UTF-8) before the first set of the message is no wrapper: the open and validation name it, with
// its line and those characters, and every save writes it back as it was read, in a wrapper too.
TEST_F(TextBesideSets, ASetBehindCharactersNoSetHoldsIsNamedAndKept)
{
    const struct
    {
        const char* lead;
        const char* codes;
    } leads[] = {
        {"\xEF\xBF\xBD", "U+FFFD stands"},
        {"\xF0\x9F\x98\x80", "U+1F600 stands"},
        {"\xCC\x81", "U+0301 stands"},
        {"\xC3\xAF\xC2\xBB\xC2\xBF", "U+00EF U+00BB U+00BF stand"},
    };
    // The sample, the line the character goes before, and the key that line holds.
    const struct
    {
        const char* sample;
        const char* key;
    } samples[] = {{"opgen-valid.txt", "EXER"}, {"sitrep-valid.txt", "OPER"}, {"sitrep-valid.txt", "TEST"}};
    for (const auto& sample : samples) {
        for (const auto& lead : leads) {
            for (const std::string wrapper : {"", "FROM: SOMEONE\n\n"}) {
                std::string text = SampleText(sample.sample);
                const std::size_t at = text.find(std::string(sample.key) + "/");
                text.insert(at, lead.lead);
                const int line = static_cast<int>(std::count(text.begin(), text.begin() + at, '\n')) + 1;
                const std::string name = lead.lead + std::string(sample.key);
                const std::string says =
                    "set " + name + " is not recognised: " + lead.codes + " before the set key " + sample.key;
                SCOPED_TRACE(text.substr(0, at + 40) + " in a wrapper: " + (wrapper.empty() ? "no" : "yes"));

                const Json opened = OpenUpload("stray.txt", wrapper + text);
                ASSERT_FALSE(opened.contains("unableToParseMessage")) << opened.dump();
                EXPECT_EQ(Unrecognised(opened), std::vector<std::string>{name}) << opened.dump();
                EXPECT_NE(opened.dump().find(says), std::string::npos) << opened.dump();
                EXPECT_EQ(CallJson("getMessageTree", Json::object()).value("before", ""), wrapper);
                const Json validated = CallJson("validateMessage", Json::object());
                const auto named = std::find_if(validated.begin(), validated.end(), [&](const Json& e) {
                    return e.value("errorDesc", "").find(says) != std::string::npos;
                });
                ASSERT_NE(named, validated.end()) << validated.dump();
                EXPECT_EQ(named->value("lineNumber", 0), line) << named->dump();
                EXPECT_EQ(named->value("startColumnNumber", 0), 1) << named->dump();
                EXPECT_EQ(Text(), text);
                ExpectSavesKeepIt(text);
            }
        }
    }
}

// A line before a set keeps its line end: the text shown and the saved file are the text opened.
TEST_F(TextBesideSets, LineBeforeASetKeepsItsLineEnd)
{
    std::string text = SampleText("opgen-valid.txt");
    text.insert(text.find("REF/"), "GARBAGE LINE HERE\n");
    // Alone, and cut out of a mail wrapper.
    for (const std::string& before : {std::string(), std::string("FROM: SOMEONE\n\n")}) {
        const Json opened =
            OpenUpload("stray.txt", before + text + (before.empty() ? "" : "\nEND OF MAIL\n"));
        EXPECT_EQ(Unrecognised(opened), std::vector<std::string>{"GARBAGE LINE HERE\nREF"}) << opened.dump();
        EXPECT_EQ(CallJson("getMessageTree", Json::object()).value("before", ""), before);
        EXPECT_EQ(Text(), text);
        ASSERT_EQ(
            Call("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", "same.txt"}}).body,
            "{}");
        EXPECT_EQ(ReadFile(installation_.Files() / "same.txt"), text);
        ExpectSavesKeepIt(text);
    }
}

// A user template made from a message keeps its lines that are no set: a message created from
// the template shows the same text and values, the names of those sets included.
TEST_F(TextBesideSets, AUserTemplateKeepsLinesThatAreNoSet)
{
    const std::string valid = SampleText("opgen-valid.txt");
    std::string strayBefore = valid;
    strayBefore.insert(strayBefore.find("GENTEXT/"), "STRAY BETWEEN\n");
    const std::string cases[] = {
        "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471/0043//\nZZZZ/ONE/TWO//\nRMKS/END.//\n",
        strayBefore,
        valid + "BELOW THE LAST SET\n",
        SampleText("opgen-descriptors.txt"),
    };
    int highest = 0;
    for (const std::string& message : cases) {
        CallJson("loadMessage", {{"message", message}, {"bestMatch", true}});
        const std::string text = Text();
        const std::vector<std::string> values = TreeValues();
        ASSERT_EQ(Call("saveAsUserTemplate", {{"customFile", ""}}).body, "{}") << message;
        std::string basicTemplate;
        for (const Json& t : CallJson("getUserTemplates", Json::object())) {
            if (t["no"].get<int>() > highest) {
                highest = t["no"];
                basicTemplate = t["basicTemplate"];
            }
        }
        ASSERT_FALSE(basicTemplate.empty()) << message;
        CallJson(
            "createMessage",
            {{"basicTemplate", basicTemplate}, {"baseline", "APP-11(C) CHANGE01"}, {"identifier", "OPGEN"}});
        EXPECT_EQ(Text(), text) << message;
        EXPECT_EQ(TreeValues(), values) << message;
    }
}

// A stray line of any printable characters (punctuation, lower case, longer than a set name) is
// written back as read by every text road, before a set and below the last one alike.
TEST_F(TextBesideSets, StrayLinesOfAnyPrintableTextAreWrittenBack)
{
    const std::string sample = SampleText("opgen-valid.txt");
    const std::string anchor = "GEODATUM/WGE//\n";
    for (const std::string line :
         {"FOO:BAR BAZ", "NOTE, SEE BELOW", "lower case", "TAB\tINSIDE", "CAF\xC3\x89 NOIR",
          "A LINE OF SIXTY CHARACTERS: (WELL OVER FORTY) AND IT GOES ON"}) {
        std::string before = sample;
        before.insert(before.find(anchor) + anchor.size(), line + "\n");
        for (const std::string& text : {before, sample + line + "\n"}) {
            const Json opened = OpenUpload("stray.txt", text);
            ASSERT_FALSE(opened.contains("unableToParseMessage")) << text << opened.dump();
            EXPECT_EQ(Unrecognised(opened).size(), 1u) << text << opened.dump();
            const Answer key = Call("getMessageKey", Json::object());
            EXPECT_EQ(key.status, 200) << line << key.body;
            ASSERT_EQ(
                Call("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", "same.txt"}})
                    .body,
                "{}")
                << line;
            EXPECT_NE(ReadFile(installation_.Files() / "same.txt").find(line), std::string::npos) << line;
            ExpectSavesKeepIt(text);
        }
    }
}

// A set name that no text can carry (an XML file may hold any) makes the text saves refuse,
// naming the set.
TEST_F(TextBesideSets, ANameNoTextCanCarryIsRefusedByName)
{
    std::string text = SampleText("opgen-valid.txt");
    text.insert(text.find("GENTEXT/"), "STRAY LINE\n");
    OpenUpload("stray.txt", text);
    ASSERT_EQ(
        Call("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", "named.xml"}}).body,
        "{}");
    std::string xml = ReadFile(installation_.Files() / "named.xml");
    const std::size_t at = xml.find("STRAY LINE");
    ASSERT_NE(at, std::string::npos) << xml;
    xml.replace(at, 10, "STRAY/LINE");
    const Json reopened = OpenUpload("named.xml", xml);
    ASSERT_FALSE(reopened.contains("unableToParseMessage")) << reopened.dump();
    for (const char* file : {"named.txt", "named.tlx"}) {
        const Answer refused =
            Call("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", file}});
        EXPECT_EQ(refused.status, 472) << file;
        const std::string cause = Json::parse(refused.body).value("cause", "");
        EXPECT_NE(cause.find("STRAY/LINE"), std::string::npos) << file << refused.body;
    }
}

} // namespace
