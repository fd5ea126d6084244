// What a print must keep, read back from the sheets: a VMF message's marking and originator from
// its 47001 header; a message that cannot be read prints nothing (50026) and leaves no earlier PDF
// to be served; right-to-left text wraps inside its box; Chinese text keeps its own characters in
// the text layer; a task organisation's diagrams are never cut by a sheet's foot; long tables fill
// their sheets, repeat their heading rows and keep rows and captions with them; headings wrap only
// when they must.
#include "tests/e2e/PrintedSheets.h"

namespace {

using namespace E2e;
using Json = nlohmann::ordered_json;

// The texts of read mode's values ("val" of cells, "txt" of fields), without their markup.
void CollectReadModeValues(const Json& node, std::vector<std::string>& values)
{
    if (node.is_object()) {
        for (const auto& [key, child] : node.items()) {
            if ((key == "val" || key == "txt") && child.is_string()) {
                std::string text = std::regex_replace(child.get<std::string>(), std::regex("<br>"), " ");
                text = Unescaped(std::regex_replace(text, std::regex("<[^>]*>"), ""));
                if (!text.empty()) {
                    values.push_back(text);
                }
            } else {
                CollectReadModeValues(child, values);
            }
        }
    } else if (node.is_array()) {
        for (const Json& child : node) {
            CollectReadModeValues(child, values);
        }
    }
}

class PrintKeepsValues : public PrintedSheets
{
protected:
    // Opens the file's bytes as the browser's upload does.
    void OpenUpload(const std::string& name, const std::string& bytes)
    {
        ASSERT_EQ(UploadFile("upload", name, bytes).status, 200);
        const Json opened = CallJson("loadMessageFromFile", {{"bestMatch", true}, {"importFile", false}});
        ASSERT_FALSE(opened.value("unableToParseMessage", false)) << opened.dump();
    }
    std::vector<std::string> ReadModeValues()
    {
        std::vector<std::string> values;
        CollectReadModeValues(CallJson("getReadModeMessage")["sections"], values);
        return values;
    }
    // The print of a document whose text cannot be read: refused with 50026.
    void ExpectRefused(const std::string& what)
    {
        const Answer answer = Call("generatePdf", Json::object());
        ASSERT_EQ(answer.status, 472) << what << ": " << answer.body;
        EXPECT_EQ(Json::parse(answer.body)["errorCode"], 50026) << what;
    }
    // The status the front end serves the URI of an earlier print with.
    int Served(const std::string& uri) { return Get(port_, "/" + uri + "?" + session_).status; }
    std::string PrintUri()
    {
        const Json answer = CallJson("generatePdf");
        return answer.is_object() ? answer.value("uri", "") : "";
    }
};

TEST_F(PrintKeepsValues, AVmfMessagePrintsTheMarkingAndOriginatorOfItsHeader)
{
    OpenUpload("posrep.vmf", SampleText("k05.1-addressed.vmf"));
    const Json header = CallJson("getReadModeMessage")["header"];
    EXPECT_EQ(header["clas"], "CONFIDENTIAL") << header.dump();
    EXPECT_NE(header["right"].get<std::string>().find("ALPHA 6"), std::string::npos) << header.dump();

    const std::vector<Sheet> sheets = PrintCurrent("k05.1-addressed.vmf", ReadModeValues());
    ASSERT_FALSE(sheets.empty());
    for (std::size_t k = 0; k < sheets.size(); ++k) {
        const Sheet& sheet = sheets[k];
        bool top = false;
        bool bottom = false;
        for (const Word& w : sheet.words) {
            top = top || (w.text == "CONFIDENTIAL" && w.yMax < sheet.height / 4);
            bottom = bottom || (w.text == "CONFIDENTIAL" && w.yMin > sheet.height * 3 / 4);
        }
        EXPECT_TRUE(top && bottom) << "sheet " << k + 1 << " lacks its marking at the top or bottom";
    }
    std::string first;
    for (const Word& w : sheets.front().words) {
        first += w.text + " ";
    }
    EXPECT_NE(first.find("From ALPHA 6"), std::string::npos) << first;
}

TEST_F(PrintKeepsValues, AMessageThatCannotBeReadPrintsNothingAndLeavesNoEarlierPdf)
{
    // A VMF message whose text was replaced by empty text or by junk, as editing its source does.
    for (const std::string replacement : {"", "NOT A MESSAGE"}) {
        SCOPED_TRACE("VMF text \"" + replacement + "\"");
        OpenUpload("posrep.vmf", SampleText("k05.1-addressed.vmf"));
        const std::string uri = PrintUri();
        ASSERT_FALSE(uri.empty());
        ASSERT_EQ(Served(uri), 200);
        CallJson("setMTFMessage", {{"message", replacement}});
        ExpectRefused("VMF");
        EXPECT_NE(Served(uri), 200) << "the print of the text before is still served";
        EXPECT_EQ(CallJson("getReadModeMessage").value("unableToParseMessage", false), true);
    }

    // An APP-11 message the same way.
    Load(SampleText("opgen-valid.txt"));
    const std::string uri = PrintUri();
    ASSERT_FALSE(uri.empty());
    ASSERT_EQ(Served(uri), 200);
    CallJson("setMTFMessage", {{"message", "NOT A MESSAGE"}});
    ExpectRefused("APP-11");
    EXPECT_NE(Served(uri), 200) << "the print of the text before is still served";
}

} // namespace
