// The characters a message text may hold, with the real program over HTTP: every road that puts
// text into the document (a value typed, set, inserted or replaced, contents loaded, the whole text
// replaced, pasted or given to a template) refuses what no reader opens before anything changes,
// naming the character and where it stands, and takes every other character so that what it saves
// opens again as it was. Names and paths are refused alike, never cut at a NUL.
#include "tests/e2e/EditSession.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace E2e;
namespace fs = std::filesystem;

// A character no message text holds, in UTF-8, and how a refusal names it.
struct Refused
{
    std::string utf8;
    const char* named;
};

std::vector<Refused> RefusedCharacters()
{
    return {
        {std::string(1, '\0'), "NUL"},
        {"\x0B", "U+000B"},
        {"\x0C", "U+000C"},
        {"\x7F", "U+007F"},
        {"\xC2\x85", "U+0085"},
        {"\xC2\x9F", "U+009F"},
        {"\xEF\xB7\x90", "U+FDD0"},
        {"\xEF\xBF\xBE", "U+FFFE"},
        {"\xEF\xBF\xBF", "U+FFFF"},
        {"\xF0\x9F\xBF\xBE", "U+1FFFE"},
        {"\xE2\x80\xA8", "U+2028"},
        {"\xE2\x80\xA9", "U+2029"},
    };
}

// Characters a message text holds that are not ASCII: astral, combining, invisible (a zero-width
// space inside a value); the generated round trip draws from these classes at large.
std::vector<std::string> TakenCharacters()
{
    return {"\xF0\x9F\x9A\xA2", "E\xCC\x81", std::string("A\xE2\x80\x8B") + 'B'};
}

class CharacterRule : public EditSession
{
protected:
    // Sent as a form body, every byte but letters and digits percent-encoded.
    Answer Posted(const std::string& function, const std::string& arguments) const
    {
        std::string encoded;
        for (const char c : arguments) {
            const auto byte = static_cast<unsigned char>(c);
            if (std::isalnum(byte)) {
                encoded += c;
            } else {
                static constexpr char kHex[] = "0123456789ABCDEF";
                encoded += '%';
                encoded += kHex[byte >> 4U];
                encoded += kHex[byte & 0x0FU];
            }
        }
        return Http(port_, "POST", "/zul/api?" + session_,
                    {"Content-Type: application/x-www-form-urlencoded"},
                    "func=" + function + "&args=" + encoded);
    }
    Answer Posted(const std::string& function, const Json& arguments) const
    {
        return Posted(function, arguments.dump());
    }

    // A road that puts a value (the message's text where text) into the document.
    struct Road
    {
        std::string name;
        int code; // of a refusal: 50006 naming the argument, 50008 naming the line, as a file's
        std::function<Json(const std::string& value)> arguments;
    };

    // Every road that writes, on the OPGEN sample opened: the value lands in the document.
    std::vector<Road> Roads()
    {
        const Json tree = Open("opgen-valid.txt");
        const Json& top = tree["message"];
        const Json geodatum =
            PathWhere(top, [](const Json& n) { return n.value("setId", "") == "GEODATUM"; });
        const int pn = (*NodeAt(top, geodatum))["pn"];
        Json field = geodatum;
        field.push_back((*NodeAt(top, geodatum))["children"][0]["id"]);
        const std::string sample = SampleText("opgen-valid.txt");
        const std::string firstSets = sample.substr(0, sample.find("GENTEXT"));
        const auto withRemark = [sample](const std::string& v) { return sample + "RMKS/" + v + "//\n"; };
        const Json opgen = {
            {"basicTemplate", "OPGEN"}, {"baseline", "APP-11(C) CHANGE01"}, {"identifier", "OPGEN"}};
        return {
            {"changeFieldValue", 50006,
             [field](const std::string& v) {
                 return Json{{"path", field}, {"newValue", v}};
             }},
            {"setFieldValue", 50006,
             [pn](const std::string& v) {
                 return Json{{"setPn", pn}, {"fieldPn", 1}, {"value", v}};
             }},
            {"insertElements", 50006,
             [pn, geodatum](const std::string& v) {
                 const Json set = {
                     {"t", "SET"},
                     {"pn", pn},
                     {"children", {{{"t", "FLD"}, {"pn", pn}, {"an", 1}, {"v", v}, {"id", ""}}}}};
                 return Json{{"path", geodatum}, {"insertionPoint", "asSuccessor"}, {"message", {set}}};
             }},
            {"replaceAll", 50006,
             [](const std::string& v) {
                 return Json{
                     {"replaceWhat", "NL26"}, {"replaceWith", v}, {"replace", true}, {"matchCase", true}};
             }},
            {"loadContents", 50008,
             [firstSets](const std::string& v) {
                 return Json{
                     {"pn", 0}, {"content", firstSets + "RMKS/" + v + "//\n"}, {"insertInMessage", true}};
             }},
            {"changeFieldValue SOURCE", 50008,
             [withRemark](const std::string& v) {
                 return Json{{"path", Json::array({"SOURCE"})}, {"newValue", withRemark(v)}};
             }},
            {"setMTFMessage", 50008,
             [withRemark](const std::string& v) {
                 return Json{{"message", withRemark(v)}};
             }},
            {"loadMessage", 50008,
             [withRemark](const std::string& v) {
                 return Json{{"message", withRemark(v)}, {"bestMatch", true}};
             }},
            {"createMessage", 50008,
             [withRemark, opgen](const std::string& v) {
                 Json arguments = opgen;
                 arguments["message"] = withRemark(v);
                 return arguments;
             }},
        };
    }

    static std::string Function(const Road& road) { return road.name.substr(0, road.name.find(' ')); }

    // The document as it stands: its text, its undo state.
    std::pair<std::string, std::string> State()
    {
        return {Download(), CallJson("getMessageAsText", {{"format", "xml"}}).dump()};
    }
};

// Each character no reader opens, at the start, in the middle and at the end of a value, on every
// road: refused with the character named, and the document (its text, its undo history) as it was.
TEST_F(CharacterRule, EveryRoadThatWritesRefusesWhatNoReaderOpens)
{
    for (const Road& road : Roads()) {
        SCOPED_TRACE(road.name);
        const auto before = State();
        const Json undoBefore = CallJson("redo", Json::object());
        for (const Refused& c : RefusedCharacters()) {
            for (const std::string& value : {c.utf8 + "WGE", "WG" + c.utf8 + "E", "WGE" + c.utf8}) {
                SCOPED_TRACE(Json(value).dump());
                const Answer answer = Posted(Function(road), road.arguments(value));
                // Every road is tried, so that each one that lets a character through is named.
                if (answer.status != 472) {
                    ADD_FAILURE() << "answered " << answer.status << ": " << answer.body.substr(0, 300);
                    continue;
                }
                const Json error = Json::parse(answer.body);
                EXPECT_EQ(error.value("errorCode", 0), road.code);
                const std::string cause = error.value("cause", "");
                EXPECT_NE(cause.find(c.named), std::string::npos) << cause;
                EXPECT_NE(cause.find(road.code == 50008 ? "line " : "character "), std::string::npos)
                    << cause;
            }
        }
        EXPECT_EQ(State(), before);
        EXPECT_EQ(CallJson("redo", Json::object()), undoBefore) << "nothing was recorded";
    }
}

// What a road takes, a save writes and a reopen gives back as it was.
TEST_F(CharacterRule, WhatARoadTakesOpensAgainAsItWasSaved)
{
    const fs::path folder = installation_.Folder() / "files";
    fs::create_directories(folder);
    const std::size_t roads = Roads().size();
    for (std::size_t r = 0; r < roads; ++r) {
        for (const std::string& value : TakenCharacters()) {
            // The roads of the sample opened anew: their paths name its elements.
            const Road road = Roads()[r];
            SCOPED_TRACE(road.name + " " + Json(value).dump());
            const Answer taken = Posted(Function(road), road.arguments("W" + value + "GE"));
            ASSERT_EQ(taken.status, 200) << taken.body.substr(0, 300);
            const std::vector<std::string> values = TreeValues();
            const std::string text = Download();
            ASSERT_NE(text.find(value), std::string::npos) << text;
            for (const char* file : {"c.ad3", "c.xml"}) {
                ASSERT_EQ(Call("writeMessageToFile", {{"path", folder.string()}, {"file", file}}).status,
                          200);
                Open("k05.1-valid.txt");
                const Answer reopened = Call(
                    "loadMessageFromFile",
                    {{"path", folder.string()}, {"file", file}, {"bestMatch", true}, {"importFile", false}});
                ASSERT_EQ(reopened.status, 200) << file << ": " << reopened.body.substr(0, 300);
                EXPECT_EQ(TreeValues(), values) << file;
            }
        }
    }
}

// A template's field properties (a default value, a custom name, an alternative's name) go into
// every document made from it: one holding a character the rule refuses is refused naming it, and
// none of the properties of the call is taken, those given before it included.
TEST_F(CharacterRule, ATemplatePropertyRefusedChangesNoProperty)
{
    Open("opgen-valid.txt");
    constexpr int kPosit = 9;
    const Json field = {{"prodNo", kPosit}, {"fieldPos", 1}, {"compNo", 0}};
    const auto properties = [&] {
        Json arguments = field;
        arguments["fieldNo"] = {1, 2};
        return CallJson("getFieldProperties", arguments).dump();
    };
    const std::string before = properties();
    const std::string c1 = "\xC2\x85";
    const struct
    {
        const char* member;
        Json value;
        const char* named;
    } cases[] = {
        {"DefaultValue", {{"Value", "KES" + c1 + "TREL"}, {"IsVariable", false}}, "Value"},
        {"FieldCustomName", "PO" + c1 + "S", "FieldCustomName"},
        {"CustomAlternativeNames", {{{"index", 2}, {"name", "PL" + c1}}}, "name"},
        {"LegalValues", {{"LegalValueDesc", {{{"index", 1}, {"description", c1 + "ONE"}}}}}, "description"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        Json arguments = field;
        arguments["altNo"] = 2;
        arguments["HideField"] = true;
        arguments["DefaultAlternative"] = 2;
        arguments[c.member] = c.value;
        const Answer answer = Posted("setFieldProperties", arguments);
        ASSERT_EQ(answer.status, 472) << answer.body.substr(0, 300);
        const Json error = Json::parse(answer.body);
        EXPECT_EQ(error.value("errorCode", 0), 50006);
        EXPECT_EQ(error.value("argument", ""), c.named) << answer.body;
        EXPECT_EQ(properties(), before);
    }
    // A section's custom name alike.
    constexpr int kGeodatum = 5;
    const std::string section = CallJson("getSectionProperties", {{"prodNo", kGeodatum}}).dump();
    const Answer named =
        Posted("setSectionProperties",
               Json{{"prodNo", kGeodatum}, {"HideSection", true}, {"CustomSectionName", "DA" + c1}});
    EXPECT_EQ(named.status, 472) << named.body.substr(0, 300);
    EXPECT_EQ(CallJson("getSectionProperties", {{"prodNo", kGeodatum}}).dump(), section);
}

// A name holding a tab or a line end is refused on every road that takes a file name, in a console
// as in a server: a carriage return would otherwise reach the disk as a line feed, under a name the
// browser never sent (and over a file of that name).
TEST_F(CharacterRule, AFileNameHoldingALineEndOrATabIsRefused)
{
    Open("opgen-valid.txt");
    const fs::path folder = installation_.Folder() / "files";
    fs::create_directories(folder);
    std::ofstream(folder / "a\nb.ad3") << "kept";
    for (const std::string name : {"a\rb.ad3", "a\nb.ad3", "a\tb.ad3", "a\r\nb.ad3"}) {
        for (const char* function : {"writeMessageToFile", "loadMessageFromFile"}) {
            SCOPED_TRACE(std::string(function) + " " + Json(name).dump());
            const Answer answer = Posted(
                function,
                {{"path", folder.string()}, {"file", name}, {"bestMatch", true}, {"importFile", false}});
            ASSERT_EQ(answer.status, 472) << answer.body.substr(0, 300);
            const Json error = Json::parse(answer.body);
            EXPECT_EQ(error.value("errorCode", 0), 50028) << answer.body;
            EXPECT_NE(error.value("cause", "").find("control character U+00"), std::string::npos)
                << answer.body;
        }
    }
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(files, std::vector<std::string>{"a\nb.ad3"});
    std::ifstream kept(folder / "a\nb.ad3");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

// A name or a path holding a character the rule refuses is refused naming it: a NUL never cuts the
// name short, and nothing is written or read under the cut name.
TEST_F(CharacterRule, NamesAndPathsAreRefusedNeverCut)
{
    Open("opgen-valid.txt");
    const fs::path folder = installation_.Folder() / "files";
    fs::create_directories(folder);
    ASSERT_EQ(Call("writeMessageToFile", {{"path", folder.string()}, {"file", "a"}}).status, 200);
    const std::string nul(1, '\0');
    const struct
    {
        const char* function;
        Json arguments;
        const char* named;
    } cases[] = {
        {"writeMessageToFile", {{"path", folder.string()}, {"file", "a" + nul + "b.txt"}}, "file"},
        {"writeMessageToFile",
         {{"path", folder.string()},
          {"file", "a\xC2\x85"
                   "b.ad3"}},
         "file"},
        {"writeMessageToFile", {{"path", folder.string() + nul + "x"}, {"file", "b.ad3"}}, "path"},
        {"loadMessageFromFile",
         {{"path", folder.string()},
          {"file", "a" + nul + ".ad3"},
          {"bestMatch", true},
          {"importFile", false}},
         "file"},
        {"doesFileExist",
         {{"path", folder.string()}, {"fileName", "a" + nul + "x"}, {"defaultExt", "ad3"}},
         "fileName"},
        {"listFiles", {{"path", {folder.string() + nul + "x"}}}, "path"},
        {"exportUserTemplate",
         {{"path", folder.string()}, {"file", "t" + nul + ".tlt"}, {"template", Json::object()}},
         "file"},
        {"exportConfigPackage", {{"path", folder.string()}, {"file", "p" + nul + ".cpk"}}, "file"},
    };
    const std::string text = Download();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + c.arguments.dump());
        const Answer answer = Posted(c.function, c.arguments);
        ASSERT_EQ(answer.status, 472) << answer.body.substr(0, 300);
        const Json error = Json::parse(answer.body);
        EXPECT_EQ(error.value("errorCode", 0), 50006);
        EXPECT_EQ(error.value("argument", ""), c.named) << answer.body;
    }
    EXPECT_EQ(Download(), text);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(files, std::vector<std::string>{"a"}) << "a file was written under a cut name";
}

// One text through every site that takes a message text over the API: the characters nobody sees
// before its first set go on each (a line separator, a mark, a zero-width space), and a character
// no text holds is refused on each with the same words.
TEST_F(CharacterRule, OneTextAnswersAlikeOnEverySiteThatTakesAMessageText)
{
    const std::string sample = SampleText("opgen-valid.txt");
    const Json opgen = {
        {"basicTemplate", "OPGEN"}, {"baseline", "APP-11(C) CHANGE01"}, {"identifier", "OPGEN"}};
    const std::vector<std::pair<std::string, std::function<Json(const std::string&)>>> sites = {
        {"loadMessage",
         [](const std::string& t) {
             return Json{{"message", t}, {"bestMatch", true}};
         }},
        {"identify",
         [](const std::string& t) {
             return Json{{"message", t}, {"bestMatch", true}};
         }},
        {"convert",
         [opgen](const std::string& t) {
             return Json{{"message", t}, {"format", "xml"}, {"template", opgen}};
         }},
        {"locateFormattedMessage",
         [](const std::string& t) {
             return Json{{"message", t}};
         }},
        {"setMTFMessage",
         [](const std::string& t) {
             return Json{{"message", t}};
         }},
        {"changeFieldValue",
         [](const std::string& t) {
             return Json{{"path", {"SOURCE"}}, {"newValue", t}};
         }},
        {"loadContents",
         [](const std::string& t) {
             return Json{{"pn", 0}, {"content", t}};
         }},
        {"createMessage",
         [opgen](const std::string& t) {
             Json a = opgen;
             a["message"] = t;
             return a;
         }},
    };
    for (const std::string lead : {"\xE2\x80\xA8", "\xEF\xBB\xBF", "\xE2\x80\x8B\n"}) {
        for (const auto& [site, arguments] : sites) {
            SCOPED_TRACE(site + " after " + Json(lead).dump());
            Open("opgen-valid.txt");
            const Answer answer = Posted(site, arguments(lead + sample));
            EXPECT_EQ(answer.status, 200) << answer.body.substr(0, 300);
        }
    }
    const std::string line2 = sample.substr(0, sample.find('\n') + 1) + "REF/A/\xC2\x85/X//\n" +
                              sample.substr(sample.find('\n') + 1);
    std::string first;
    for (const auto& [site, arguments] : sites) {
        SCOPED_TRACE(site);
        Open("opgen-valid.txt");
        const Answer answer = Posted(site, arguments(line2));
        ASSERT_EQ(answer.status, 472) << answer.body.substr(0, 300);
        const Json error = Json::parse(answer.body);
        EXPECT_EQ(error.value("errorCode", 0), 50008);
        const std::string cause = error.value("cause", "");
        EXPECT_EQ(cause, "line 2: the control character U+0085, which no text holds");
    }
}

} // namespace
