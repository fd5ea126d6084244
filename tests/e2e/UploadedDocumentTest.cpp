// A browser's upload and the document it may become, with the real program: the upload gives the
// document its name (and so the form of its download and its next save) only when it opens, and
// the download answers what a save of the document would, also while an upload waits for its
// template.
#include "tests/e2e/RealEngineSession.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace E2e;

class UploadedDocument : public RealEngineSession
{
protected:
    // The file name the download's Content-Disposition gives ("" when none).
    static std::string DownloadName(const Answer& download)
    {
        const std::string disposition = download.Header("content-disposition");
        const std::string start = "filename=\"";
        const std::size_t from = disposition.find(start);
        if (from == std::string::npos) {
            return {};
        }
        const std::size_t to = disposition.find('"', from + start.size());
        return disposition.substr(from + start.size(), to - from - start.size());
    }
    Answer DownloadAnswer() const { return Get(port_, "/zul/download?" + session_); }
};

// The open document keeps its name and form through uploads that do not open: right after the
// upload, and after an open of it that is refused or finds no template.
TEST_F(UploadedDocument, NamesTheDocumentOnlyOnceItOpens)
{
    OpenSample("opgen-valid.txt");
    const Answer before = DownloadAnswer();
    ASSERT_EQ(before.status, 200) << before.body;
    ASSERT_EQ(DownloadName(before), "OPGEN.tlx");

    const struct
    {
        const char* file;
        std::string content;
        Json arguments;
    } unopened[] = {
        // No template matches, and the best match is asked for.
        {"notes.xml", "<notes>not a message</notes>\n", {{"bestMatch", true}, {"importFile", false}}},
        // Nothing identifies the text.
        {"notes.ad3", "SOME WORDS\n", {{"bestMatch", false}, {"importFile", false}}},
        // Bytes that are no text: the open is refused.
        {"bytes.ad3", "\x80\x81\x82 no text\n", {{"bestMatch", true}, {"importFile", false}}},
    };
    for (const auto& c : unopened) {
        SCOPED_TRACE(c.file);
        Upload(c.file, c.content);
        const Answer uploaded = DownloadAnswer();
        EXPECT_EQ(uploaded.status, 200);
        EXPECT_EQ(DownloadName(uploaded), "OPGEN.tlx");
        EXPECT_EQ(uploaded.body, before.body);

        const Answer open = Call("loadMessageFromFile", c.arguments);
        const bool unopened = open.status == 472 ||
                              open.body.find("\"selectTemplate\":true") != std::string::npos ||
                              open.body.find("\"unableToParseMessage\":true") != std::string::npos;
        ASSERT_TRUE(unopened) << open.status << " " << open.body;
        const Answer after = DownloadAnswer();
        EXPECT_EQ(after.status, 200);
        EXPECT_EQ(DownloadName(after), "OPGEN.tlx");
        EXPECT_EQ(after.body, before.body);
        EXPECT_EQ(Identifier(), "OPGEN");
    }

    // An upload that opens names the document: its download is the new message in the form its
    // extension says.
    const Json opened = OpenUpload("report.xml", SampleText("sitrep-valid.txt"));
    ASSERT_FALSE(opened.contains("selectTemplate") || opened.contains("unableToParseMessage"))
        << opened.dump();
    EXPECT_EQ(Identifier(), "SITREP");
    const Answer download = DownloadAnswer();
    EXPECT_EQ(DownloadName(download), "report.xml");
    EXPECT_EQ(download.body.rfind("<?xml", 0), 0u) << download.body.substr(0, 80);
}

// An upload that waits for the browser's template pick takes its name when applyTemplate opens it;
// until then the open document keeps its own.
TEST_F(UploadedDocument, WaitingForItsTemplateItTakesItsNameWhenThePickOpensIt)
{
    OpenSample("opgen-valid.txt");
    Upload("report.ad3", SampleText("sitrep-valid.txt"));
    const Json waiting = CallJson("loadMessageFromFile", {{"bestMatch", false}, {"importFile", false}});
    ASSERT_EQ(waiting.value("selectTemplate", false), true) << waiting.dump();
    EXPECT_EQ(DownloadName(DownloadAnswer()), "OPGEN.tlx");

    const Json matching = CallJson("getMatchingTemplates");
    ASSERT_TRUE(matching.is_array() && !matching.empty()) << matching.dump();
    const Json& pick = matching[0];
    const Json applied = CallJson("applyTemplate", {{"identifier", pick["identifier"]},
                                                    {"baseline", pick["baseline"]},
                                                    {"basicTemplate", pick["basicTemplate"]}});
    ASSERT_FALSE(applied.contains("selectTemplate") || applied.contains("unableToParseMessage"))
        << applied.dump();
    EXPECT_EQ(Identifier(), "SITREP");
    const Answer download = DownloadAnswer();
    EXPECT_EQ(DownloadName(download), "report.ad3");
    EXPECT_EQ(download.body, CallJson("getMessageAsText", {{"format", "text"}})["message"]);
}

// With no document open, an upload waiting for its template is nothing to save: the download
// answers the save's own refusal, not the waiting text.
TEST_F(UploadedDocument, TheDownloadAnswersWhatASaveWouldWhileAnUploadWaits)
{
    Upload("report.ad3", SampleText("sitrep-valid.txt"));
    const Json waiting = CallJson("loadMessageFromFile", {{"bestMatch", false}, {"importFile", false}});
    ASSERT_EQ(waiting.value("selectTemplate", false), true) << waiting.dump();

    const std::filesystem::path folder = installation_.Folder() / "files";
    std::filesystem::create_directories(folder);
    const Answer saved = Call("writeMessageToFile", {{"path", folder.string()}, {"file", "report.ad3"}});
    ASSERT_EQ(saved.status, 472) << saved.body;
    EXPECT_EQ(Json::parse(saved.body)["errorCode"], 50007);

    const Answer download = DownloadAnswer();
    EXPECT_EQ(download.status, 472) << download.body.substr(0, 200);
    EXPECT_EQ(download.Header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(download.body, saved.body);
    EXPECT_FALSE(download.HasHeader("content-disposition"));
}

// A pick for an upload that does not parse with the template picked opens nothing: the open
// document, its name and its undo history stay as they were, the upload waits for another pick,
// and the answer says so. A pick that opens the upload replaces the document in one undo step.
TEST_F(UploadedDocument, APickThatCannotOpenTheUploadLeavesTheDocumentAsItWas)
{
    OpenSample("opgen-valid.txt");
    CallJson("replaceAll", {{"replaceWhat", "NL26"}, {"replaceWith", "NL27"}, {"replace", true}});
    const Answer edited = DownloadAnswer();
    ASSERT_NE(edited.body.find("NL27"), std::string::npos);
    Upload("report.ad3", "Meeting at 10, bring the report.\n");
    const Json waiting = CallJson("loadMessageFromFile", {{"bestMatch", false}, {"importFile", false}});
    ASSERT_TRUE(waiting.contains("selectTemplate") || waiting.contains("unableToParseMessage"))
        << waiting.dump();

    const Json opgen = {
        {"identifier", "OPGEN"}, {"baseline", "APP-11(C) CHANGE01"}, {"basicTemplate", "OPGEN"}};
    const Json picked = CallJson("applyTemplate", opgen);
    EXPECT_EQ(picked.value("unableToParseMessage", false), true) << picked.dump();
    EXPECT_EQ(picked.value("documentKept", false), true) << picked.dump();
    const Answer after = DownloadAnswer();
    EXPECT_EQ(after.body, edited.body);
    EXPECT_EQ(DownloadName(after), "OPGEN.tlx");
    // The edit before the pick is still the one undo takes back.
    const Json undone = CallJson("undo", Json::object());
    EXPECT_FALSE(undone.contains("nothingToUndo")) << undone.dump();
    EXPECT_NE(DownloadAnswer().body.find("NL26"), std::string::npos);

    // The upload still waits: its text put right, a pick opens it, and one undo brings back the
    // document open before, with its name.
    const std::string before = DownloadAnswer().body;
    ASSERT_EQ(Call("setMTFMessage", {{"message", SampleText("sitrep-valid.txt")}}).status, 200);
    const Json sitrep = {
        {"identifier", "SITREP"}, {"baseline", "APP-11(C) CHANGE01"}, {"basicTemplate", "SITREP"}};
    const Json opened = CallJson("applyTemplate", sitrep);
    ASSERT_FALSE(opened.contains("unableToParseMessage")) << opened.dump();
    EXPECT_EQ(Identifier(), "SITREP");
    EXPECT_EQ(DownloadName(DownloadAnswer()), "report.ad3");
    const Json back = CallJson("undo", Json::object());
    EXPECT_FALSE(back.contains("nothingToUndo")) << back.dump();
    EXPECT_EQ(Identifier(), "OPGEN");
    EXPECT_EQ(DownloadAnswer().body, before);
    EXPECT_EQ(DownloadName(DownloadAnswer()), "OPGEN.tlx");
    CallJson("redo", Json::object());
    EXPECT_EQ(Identifier(), "SITREP");
    EXPECT_EQ(DownloadName(DownloadAnswer()), "report.ad3");
}

// An upload's name becomes the document's name, which saves and downloads carry: a name holding a
// character no file name holds is refused with the upload, naming it, and the open document keeps
// its name; never cut at a NUL.
TEST_F(UploadedDocument, ANameNoFileNameHoldsIsRefusedWithTheUpload)
{
    OpenSample("opgen-valid.txt");
    const std::string text = Download();
    const std::string disposition = Get(port_, "/zul/download?" + session_).Header("content-disposition");
    const std::string nul(1, '\0');
    for (const std::string& name :
         {"n" + nul + "x.ad3", std::string("n\x01x.ad3"), std::string("n\xC2\x85x.ad3"),
          std::string("n\tx.ad3"), std::string("n\xEF\xBF\xBEx.ad3")}) {
        SCOPED_TRACE(Json(name).dump(-1, ' ', true, Json::error_handler_t::replace));
        const Answer uploaded = UploadFile("upload", name, text);
        ASSERT_EQ(uploaded.status, 472) << uploaded.body;
        const Json error = Json::parse(uploaded.body);
        EXPECT_EQ(error.value("errorCode", 0), 50006) << uploaded.body;
        EXPECT_EQ(error.value("argument", ""), "filename") << uploaded.body;
        const Answer download = Get(port_, "/zul/download?" + session_);
        EXPECT_EQ(download.Header("content-disposition"), disposition);
        EXPECT_EQ(download.body, text);
    }
}

// A document, an image or an archive uploaded in place of a message text is refused saying that
// the file is no message text, and which kind of file it is; an empty
// one, that it is empty.
TEST_F(UploadedDocument, AFileThatIsNoMessageTextIsNamedSo)
{
    OpenSample("opgen-valid.txt");
    const std::string nul(1, '\0');
    const struct
    {
        const char* file;
        std::string bytes;
        int code;
        const char* said; // in the cause, or the error's text
    } files[] = {
        {"scan.pdf",
         "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Length 4 >>\nstream\n" + nul +
             "\x01\x02\x03\nendstream\n",
         50008, "the file is a PDF document, not a message text"},
        {"map.png", "\x89PNG\r\n\x1A\n" + nul + nul + nul + "\rIHDR" + nul + nul + "\x01" + nul, 50008,
         "the file is a PNG image, not a message text"},
        {"orders.docx",
         "PK\x03\x04\x14" + nul + "\x06" + nul + "\x08" + nul + nul + nul + "!" + nul + "[Content_Types].xml",
         50008, "the file is a ZIP archive"},
        // Not "no matching templates": there is nothing to match.
        {"empty.ad3", "", 50013, "The message to open is empty."},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        Upload(f.file, f.bytes);
        const Answer open = Call("loadMessageFromFile", {{"bestMatch", true}, {"importFile", false}});
        ASSERT_EQ(open.status, 472) << open.body;
        const Json error = Json::parse(open.body);
        EXPECT_EQ(error.value("errorCode", 0), f.code);
        EXPECT_NE((error.value("cause", "") + error.value("errorMessage", "")).find(f.said),
                  std::string::npos)
            << open.body;
        EXPECT_EQ(Identifier(), "OPGEN");
    }
}

} // namespace
