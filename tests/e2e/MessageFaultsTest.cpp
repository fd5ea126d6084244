// Faulty messages opened over HTTP with the real program and engine: the errors a user is shown
// (the same for text, XML and binary forms, at the line and columns of the value, blaming the set
// that moved, naming whole characters) and binary data that must be refused instead of opened.
#include "tests/e2e/RealEngineSession.h"

#include <algorithm>
#include <random>
#include <sstream>
#include <tuple>

namespace {

using namespace E2e;

// What identifies an error for the user: number, set, field place, line and columns.
using ErrorKey = std::tuple<int, std::string, int>;

// Takes errorNumber, setSfi and fieldNumber from each entry of the reply's "error" array and sorts
// them, so the order the engine reports errors in does not matter. A reply without "error" gives
// an empty list, which matches an expectation of no errors.
std::vector<ErrorKey> Keys(const Json& reply)
{
    std::vector<ErrorKey> keys;
    if (reply.contains("error")) {
        for (const Json& e : reply["error"]) {
            keys.emplace_back(e["errorNumber"], e["setSfi"], e["fieldNumber"]);
        }
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

class MessageFaults : public RealEngineSession
{
protected:
    // Opens the text straight through loadMessage with bestMatch, with no upload and no template,
    // so the engine finds the message's form itself.
    Json Load(const std::string& text)
    {
        return CallJson("loadMessage", {{"message", text}, {"bestMatch", true}});
    }
};

TEST_F(MessageFaults, TextXmlAndBinaryOfOneMessageGiveTheSameErrors)
{
    const struct
    {
        std::string text;
        std::vector<ErrorKey> expected;
    } cases[] = {// A course of 370 and minute 60.
                 {"UNITID/204117/ALPHA 6//\nLOCATION/541200N/0031500W/370/012//\nOBSTIME/142460//\n",
                  {{1, "LOCATION", 3}, {11, "OBSTIME", 1}}},
                 // The mandatory LOCATION left out.
                 {"UNITID/204117/ALPHA 6//\nOBSTIME/141230//\n", {{3, "LOCATION", 0}}}};
    // Each case goes through four ways in: upload as .txt, upload as .xml, reload of the XML
    // download, and reopen of the .vmf packet download. Every one of them must yield the same
    // sorted keys.
    for (const auto& c : cases) {
        EXPECT_EQ(Keys(OpenUpload("fix.txt", c.text, VmfTemplate())), c.expected);
        EXPECT_EQ(Keys(OpenUpload("fix.xml", c.text, VmfTemplate())), c.expected);
        const std::string xml = Download();
        // Stops here if the download is not XML, since reloading it would then not test the XML
        // form.
        ASSERT_EQ(xml.rfind("<?xml", 0), 0u) << xml;
        EXPECT_EQ(Keys(Load(xml)), c.expected);

        OpenUpload("fix.vmf", c.text, VmfTemplate());
        const std::string packet = Download();
        // The packet is reopened once without and once with the template, and both must blame the
        // same fields.
        EXPECT_EQ(Keys(OpenUpload("back.vmf", packet)), c.expected);
        EXPECT_EQ(Keys(OpenUpload("back.vmf", packet, VmfTemplate())), c.expected);
    }
}

TEST_F(MessageFaults, BytesThatAreNoBinaryMessageAreRefused)
{
    // A fixed seed gives the same noise on every run, so a failure repeats.
    std::mt19937 random(14);
    std::string noise(64, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random() & 0xFF);
    }
    static constexpr char kPngHeader[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0";
    // The length drops the null the literal adds at its end, but keeps the nulls inside the
    // header.
    const std::string png(kPngHeader, sizeof kPngHeader - 1);
    // Random bytes, the start of a PNG file and all zeros: each must be refused and leave the tree
    // empty.
    for (const std::string& bytes : {noise, png, std::string(32, '\0')}) {
        const Json reply = OpenUpload("data.vmf", bytes, VmfTemplate());
        EXPECT_EQ(reply.value("unableToParseMessage", false), true) << reply.dump();
        EXPECT_TRUE(TreeValues().empty());
    }
}

TEST_F(MessageFaults, ErrorsCarryTheLineAndColumnsOfTheValueInTheOpenedText)
{
    const std::string text = "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471/0042/MAR//\n"
                             "GENTEXT/SITUATION/FIRST LINE OF THE SITUATION\n"
                             "SECOND LINE OF THE SITUATION.//\n"
                             "UNIT/FFG HALCYON/FFG//\n"
                             "POSIT/5412N00315W/171200ZMAR2026/370/012//\n";
    const Json reply = Load(text);
    ASSERT_TRUE(reply.contains("error")) << reply.dump();
    ASSERT_EQ(reply["error"].size(), 1u) << reply.dump();
    const Json& error = reply["error"][0];
    EXPECT_EQ(error["setSfi"], "POSIT");
    EXPECT_EQ(error["lineNumber"], 5);
    EXPECT_EQ(error["startColumnNumber"], 34);
    EXPECT_EQ(error["endColumnNumber"], 37);
}

TEST_F(MessageFaults, AMovedSetIsTheOneBlamedOnce)
{
    const struct
    {
        const char* sample;
        const char* moved;
        const char* before;
    } cases[] = {{"optask-comms-valid.txt", "CCTPRI/", "MSGID/"}, {"genadmin-d-valid.txt", "SUBJ/", "REF/"}};
    for (const auto& c : cases) {
        std::string text = SampleText(c.sample);
        // The moved line runs from the set's name through its newline, so the erase and insert
        // move a whole line.
        const std::size_t from = text.find(c.moved);
        const std::size_t end = text.find('\n', from) + 1;
        const std::string line = text.substr(from, end - from);
        text.erase(from, end - from);
        // The line is put in front of the first occurrence of `before`, for example CCTPRI ahead
        // of MSGID.
        text.insert(text.find(c.before), line);
        const Json reply = Load(text);
        // Drops the trailing '/', so "CCTPRI/" gives the set name "CCTPRI".
        const std::string key(c.moved, std::string(c.moved).size() - 1);
        EXPECT_EQ(Keys(reply), (std::vector<ErrorKey>{{6, key, 0}})) << c.sample << reply.dump();
    }
}

TEST_F(MessageFaults, AForbiddenCharacterIsNamedWhole)
{
    std::string text = SampleText("opgen-valid.txt");
    // Replaces the 11 characters of "FFG HALCYON" with a name holding a two-byte UTF-8 character.
    // The error must quote both bytes together and never the U+FFFD replacement character.
    text.replace(text.find("FFG HALCYON/FFG"), 11, "FGS B\xC3\x84RENSTEIN");
    const Json reply = Load(text);
    ASSERT_TRUE(reply.contains("error")) << reply.dump();
    const std::string desc = reply["error"][0]["errorDesc"];
    EXPECT_NE(desc.find("character '\xC3\x84'"), std::string::npos) << desc;
    EXPECT_EQ(desc.find("\xEF\xBF\xBD"), std::string::npos) << desc;
}

TEST_F(MessageFaults, NoDataInTheMandatoryMsgidStandardAndVersionIsReported)
{
    const Json opened = Load("MSGID/GENADMIN/-/-/NATO HQ/7/JUL//\nSUBJ/FUEL//\n");
    // "-" marks no data in MSGID fields 2 and 3, and each is reported on its own with error 2.
    EXPECT_EQ(Keys(opened), (std::vector<ErrorKey>{{2, "MSGID", 2}, {2, "MSGID", 3}})) << opened.dump();
}

class Max69Lines : public MessageFaults
{
protected:
    void Configure() override { installation_.SetConfigFlag(ConfigKeys::Max69CharacterLines, true); }
};

TEST_F(Max69Lines, DownloadsKeepToSixtyNineColumnsAndReadBack)
{
    // Each long value is 40+1+40+1+40 = 122 characters plus its set prefix, well past 69 columns,
    // so the download must break it.
    const std::string longText(40, 'A');
    const std::string text =
        "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471/0042/MAR//\n"
        "GENTEXT/SITUATION/" +
        longText + " " + longText + " " + longText +
        ".//\n"
        "AMPN/" +
        longText + " " + longText + " " + longText +
        "//\n"
        "DUTY/FFG HALCYON TASK UNIT 471.1.2/AAW/ASWS/EW/ASUW/AAW/ASWS/EW/ASUW/AAW/ASWS//\n"
        "GENTEXT/COMMANDERS INTENT/MAINTAIN A CONTINUOUS SURFACE PICTURE.//\n";
    Load(text);
    const std::vector<std::string> values = TreeValues();
    const std::string download = Download();
    std::istringstream lines(download);
    for (std::string line; std::getline(lines, line);) {
        // A CR from CRLF line ends is dropped so it does not count toward the 69 columns.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        EXPECT_LE(line.size(), 69u) << line;
    }
    // The wrapped download must reload without errors and with the same values.
    const Json back = Load(download);
    EXPECT_FALSE(back.contains("error")) << back.dump();
    EXPECT_EQ(TreeValues(), values);
}

} // namespace
