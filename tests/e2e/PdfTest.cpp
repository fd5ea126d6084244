// PDF output through the real program, real engine processes and the installed HTML-to-PDF
// program: generatePdf names a file that the front end serves under "zul/pdf/", whose text holds
// the message, the classification and the page number on every sheet, and message markup as text;
// the converter's time limit, which ends what the converter started too.
#include "base/config/ConfigKeys.h"
#include "platform/ChildProcess.h"
#include "tests/e2e/ReadModeSession.h"

#include <csignal>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace E2e;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

class PdfRoad : public ReadModeSession
{
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists("/usr/bin/wkhtmltopdf") || !std::filesystem::exists("/usr/bin/qpdf") ||
            !std::filesystem::exists("/usr/bin/pdftotext")) {
            GTEST_SKIP() << "the HTML-to-PDF program, the PDF tool or pdftotext is not installed";
        }
        ReadModeSession::SetUp();
    }
    // The text of each page of the PDF the front end serves at the address.
    std::vector<std::string> Pages(const std::string& uri)
    {
        const Answer served = Get(port_, "/" + uri + "?" + session_);
        EXPECT_EQ(served.status, 200);
        EXPECT_EQ(served.body.compare(0, 5, "%PDF-"), 0);
        const std::filesystem::path file = installation_.Folder() / "served.pdf";
        std::ofstream(file, std::ios::binary) << served.body;
        const Platform::ChildOutcome count = Platform::RunProgram(
            {{"/usr/bin/qpdf", "--show-npages", file.string()}, std::nullopt, true}, 60s);
        std::vector<std::string> pages(count.Succeeded() ? std::stoul(count.output) : 0);
        for (std::size_t k = 1; k <= pages.size(); ++k) {
            const std::string number = std::to_string(k);
            pages[k - 1] =
                Platform::RunProgram({{"/usr/bin/pdftotext", "-f", number, "-l", number, file.string(), "-"},
                                      std::nullopt,
                                      true},
                                     60s)
                    .output;
        }
        return pages;
    }
};

TEST_F(PdfRoad, TheMessageComesBackAsAServedPdfWithItsMarkingOnEverySheet)
{
    // With no message open there is nothing to print, and the answer says so.
    const Answer nothing = Call("generatePdf", Json::object());
    ASSERT_EQ(nothing.status, 472) << nothing.body;
    EXPECT_EQ(Json::parse(nothing.body)["errorCode"], 50026) << nothing.body;

    std::string text = SampleText("opgen-valid.txt");
    // Enough text for several sheets, and a value holding markup.
    for (int n = 1; n <= 40; ++n) {
        text.insert(text.find("TASKORG/"),
                    "UNIT/FFG NUMBER " + std::to_string(n) + "/FFG//\nPOSIT/5412N00315W//\n");
    }
    const std::string situation = "SURFACE GROUP ASSEMBLES WEST OF POINT KESTREL FROM 171200Z.";
    text.replace(text.find(situation), situation.size(), "<b>BOLD</b> <i>KESTREL</i>");
    const Answer opened = Call("loadMessage", {{"message", text}, {"bestMatch", true}});
    ASSERT_EQ(opened.status, 200) << opened.body;

    const Answer answer = Call("generatePdf", Json::object());
    ASSERT_EQ(answer.status, 200) << answer.body;
    const Json reply = Json::parse(answer.body);
    ASSERT_TRUE(reply.contains("uri")) << answer.body;
    EXPECT_EQ(reply["uri"], "zul/pdf/OPGEN.pdf");

    const std::vector<std::string> pages = Pages(reply["uri"]);
    ASSERT_GE(pages.size(), 2u);
    std::string all;
    for (std::size_t k = 1; k <= pages.size(); ++k) {
        const std::string& page = pages[k - 1];
        EXPECT_NE(page.find("UNCLASSIFIED"), std::string::npos) << "page " << k << ":\n" << page;
        EXPECT_NE(page.find(std::to_string(k) + "/" + std::to_string(pages.size())), std::string::npos)
            << "page " << k << ":\n"
            << page;
        all += page;
    }
    EXPECT_NE(all.find("<b>BOLD</b> <i>KESTREL</i>"), std::string::npos) << all;
    EXPECT_NE(all.find("FFG NUMBER 40"), std::string::npos) << all;
    EXPECT_NE(all.find("MAINTAIN A CONTINUOUS SURFACE PICTURE."), std::string::npos) << all;

    // A file name of the session's own names the PDF; the front end serves only this session's files.
    EXPECT_EQ(Get(port_, "/zul/pdf/OPGEN.pdf?" + NewSession(port_)).status, 404);
}

// An installation whose PDF time limit is one second and whose converter is a shell script.
class ScriptedConverter : public ReadModeSession
{
protected:
    void SetUp() override
    {
        std::ofstream(Converter()) << "#!/bin/sh\n" << Script();
        std::filesystem::permissions(Converter(), std::filesystem::perms::owner_all);
        installation_.SetConfig(ConfigKeys::PdfConverter, Converter().string());
        installation_.SetConfigNumber(ConfigKeys::PdfTimeLimit, 1);
        ReadModeSession::SetUp();
    }
    // The script's lines after the interpreter line.
    virtual std::string Script() const = 0;
    std::filesystem::path Converter() const { return installation_.Folder() / "converter.sh"; }
};

// A converter that only notes that it ran.
class PdfTimeLimit : public ScriptedConverter
{
protected:
    std::string Script() const override { return "touch '" + Ran().string() + "'\nexit 1\n"; }
    std::filesystem::path Ran() const { return installation_.Folder() / "converter-ran"; }
};

TEST_F(PdfTimeLimit, AMessageTooLargeForTheLimitIsRefusedBeforeTheConverterRuns)
{
    // A small message goes to the converter, which fails here.
    std::string text = SampleText("opgen-valid.txt");
    Load(text);
    const Answer small = Call("generatePdf", Json::object());
    ASSERT_EQ(small.status, 472) << small.body;
    EXPECT_EQ(Json::parse(small.body)["cause"], "Failed to generate PDF.") << small.body;
    EXPECT_TRUE(std::filesystem::exists(Ran()));
    std::filesystem::remove(Ran());

    std::string units;
    for (int n = 1; n <= 12000; ++n) {
        units += "UNIT/FFG NUMBER " + std::to_string(n) + "/FFG//\nPOSIT/5412N00315W//\n";
    }
    text.insert(text.find("TASKORG/"), units);
    // Too long for the address: uploaded, then opened.
    ASSERT_EQ(UploadFile("upload", "big.txt", text).status, 200);
    const Json opened = CallJson("loadMessageFromFile", {{"bestMatch", true}, {"importFile", false}});
    ASSERT_FALSE(opened.contains("unableToParseMessage")) << opened.dump();

    const Answer answer = Call("generatePdf", Json::object());
    ASSERT_EQ(answer.status, 472) << answer.body;
    const Json error = Json::parse(answer.body);
    EXPECT_EQ(error["errorCode"], 50026);
    EXPECT_EQ(error["cause"],
              "The message is too large to print within the time limit of 1 s: shorten it, or "
              "have the limit raised, then print it.")
        << answer.body;
    EXPECT_FALSE(std::filesystem::exists(Ran()));
}

// An installation whose converter notes the runtime folder it was given, then waits to be ended.
class PdfStop : public ReadModeSession
{
protected:
    void SetUp() override
    {
        const std::string noted = Noted().string();
        std::ofstream(Converter()) << "#!/bin/sh\necho \"$XDG_RUNTIME_DIR\" > '" << noted << ".part'\nmv '"
                                   << noted << ".part' '" << noted << "'\nexec sleep 20\n";
        std::filesystem::permissions(Converter(), std::filesystem::perms::owner_all);
        installation_.SetConfig(ConfigKeys::PdfConverter, Converter().string());
        ReadModeSession::SetUp();
    }
    std::filesystem::path Converter() const { return installation_.Folder() / "converter.sh"; }
    std::filesystem::path Noted() const { return installation_.Folder() / "converter-runtime"; }
};

// The converter's runtime folder lies inside the program's temporary folder, which a stop removes:
// a stop during a print leaves nothing behind.
TEST_F(PdfStop, AStopDuringAPrintLeavesNoRuntimeFolder)
{
    Load(SampleText("opgen-valid.txt"));
    auto print = std::async(std::launch::async, [&] { return Call("generatePdf", Json::object()); });
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(Noted()); }, 60s));
    std::string noted = ReadFile(Noted());
    noted.erase(noted.find_last_not_of('\n') + 1);
    const std::filesystem::path runtime = noted;
    ASSERT_TRUE(std::filesystem::is_directory(runtime)) << noted;

    program_->Signal(SIGTERM);
    ASSERT_TRUE(program_->WaitForExit(10s).has_value());
    print.get();
    EXPECT_FALSE(std::filesystem::exists(runtime)) << noted;
}

// A converter that leaves a process of its own running and hangs.
class PdfConverterLeavingAProcess : public ScriptedConverter
{
protected:
    std::string Script() const override
    {
        return "[ \"$1\" = --version ] && exit 0\nsleep 60 & echo $! > '" + Left().string() +
               "'\nexec sleep 60\n";
    }
    std::filesystem::path Left() const { return installation_.Folder() / "left"; }
};

TEST_F(PdfConverterLeavingAProcess, WhatTheConverterStartedEndsWithItAtTheLimit)
{
    Load(SampleText("opgen-valid.txt"));
    const Answer answer = Call("generatePdf", Json::object());
    ASSERT_EQ(answer.status, 472) << answer.body;
    // The answer says it was the time limit, and what to do.
    EXPECT_EQ(Json::parse(answer.body)["cause"],
              "The message did not print within the time limit of 1 s: shorten it, or have the limit raised, "
              "then print it.")
        << answer.body;
    const std::string text = ReadFile(Left());
    ASSERT_FALSE(text.empty());
    const pid_t left = static_cast<pid_t>(std::stol(text));
    EXPECT_TRUE(Eventually([left] { return !ProcessRuns(left); })) << left;
    if (ProcessRuns(left)) {
        ::kill(left, SIGKILL); // not to outlive the test
    }
}

} // namespace
