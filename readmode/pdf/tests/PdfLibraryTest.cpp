// The PDF library in this process: page counts, a job laying one PDF over another, the library's
// own texts for files it cannot use, and a library that cannot be loaded.
#include "readmode/pdf/PdfLibrary.h"

#include "platform/ChildProcess.h"
#include "proxy/tests/ProxyTestSupport.h"
#include "readmode/pdf/PageNumbers.h"

#include <fstream>
#include <gtest/gtest.h>

namespace TealProxy::ReadMode {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets the library loaded under its default name, and a scratch folder for the files the
// test writes.
class PdfLibraryTest : public ::testing::Test
{
protected:
    // The stream is a temporary, so it is flushed and closed at the end of the full expression,
    // before the returned path is used.
    fs::path Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(scratch_.Path() / name, std::ios::binary) << text;
        return scratch_.Path() / name;
    }
    fs::path PathOf(const std::string& name) const { return scratch_.Path() / name; }

    const PdfLibrary& library_ = PdfLibrary::Loaded(PdfLibrary::DefaultName());
    ProxyTest::ScratchFolder scratch_;
};

// Returns the PdfToolError's text, or an empty string when the call returns normally; any other
// exception passes through to the test.
std::string FailureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const PdfToolError& error) {
        return error.what();
    }
    return "";
}

TEST_F(PdfLibraryTest, PagesAreCountedAndAJobLaysOnePdfOverAnother)
{
    // Two numbered pages, and a one-page PDF whose number sits higher up, laid over both.
    const fs::path body = Write("body.pdf", PageNumberPdf(2));
    // Raising the baseline to 400 puts the overlay's "1/1" away from the body's own number, so
    // pdftotext reads both.
    NumberPlacement higher;
    higher.baseline = 400;
    const fs::path over = Write("over.pdf", PageNumberPdf(1, higher));
    EXPECT_EQ(library_.CountPages(body), 2);
    EXPECT_EQ(library_.CountPages(over), 1);

    // The arguments follow qpdf's command line: page 1 of over.pdf is laid over the body's pages
    // and repeated, and the output path follows "--". The output keeps the body's two pages.
    library_.RunJob({body.string(), "--overlay", over.string(), "--from=1", "--repeat=1", "--",
                     PathOf("out.pdf").string()});
    EXPECT_EQ(library_.CountPages(PathOf("out.pdf")), 2);
    // The skip comes after the page count, so that part is still checked on hosts without
    // pdftotext.
    if (!fs::exists("/usr/bin/pdftotext")) {
        GTEST_SKIP() << "pdftotext is not installed";
    }
    // Each page must show its own "k/2" and also the overlay's "1/1", which proves the overlay
    // reached both pages.
    for (const std::string k : {"1", "2"}) {
        const Platform::ChildOutcome text = Platform::RunProgram(
            {{"/usr/bin/pdftotext", "-f", k, "-l", k, PathOf("out.pdf").string(), "-"}, std::nullopt, true},
            30s);
        EXPECT_NE(text.output.find(k + "/2"), std::string::npos) << text.output;
        EXPECT_NE(text.output.find("1/1"), std::string::npos) << text.output;
    }
}

// Each failure is a PdfToolError whose text names the missing file, the unreadable file or the
// unknown option.
TEST_F(PdfLibraryTest, FilesTheLibraryCannotUseFailWithItsText)
{
    const fs::path body = Write("body.pdf", PageNumberPdf(1));
    const fs::path text = Write("text.pdf", "not a PDF at all");
    const std::string missing = PathOf("missing.pdf").string();
    const struct
    {
        const char* name;
        std::function<void()> call;
        std::string expected; // a part of the library's text
    } cases[] = {
        {"missing file", [&] { library_.CountPages(missing); }, missing},
        {"not a PDF", [&] { library_.CountPages(text); }, text.string()},
        {"overlay missing",
         [&] {
             library_.RunJob({body.string(), "--overlay", missing, "--", PathOf("out.pdf").string()});
         },
         missing},
        {"unknown option",
         [&] {
             library_.RunJob({"--no-such-option", body.string()});
         },
         "--no-such-option"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string failure = FailureOf(c.call);
        EXPECT_NE(failure, "");
        EXPECT_NE(failure.find(c.expected), std::string::npos) << failure;
    }
    // The failed overlay job left no partial out.pdf behind.
    EXPECT_FALSE(fs::exists(PathOf("out.pdf")));
}

// Both ways of failing to load are errors with the loader's text. An absent file is named in the
// text, and a library that loads but lacks the PDF functions is reported by the missing qpdf_init
// symbol.
TEST(PdfLibraryLoad, ALibraryThatCannotBeLoadedFailsWithTheLoadersText)
{
    EXPECT_NE(FailureOf([] {
                  PdfLibrary::Loaded("libteal-no-such-pdf-library.so");
              }).find("libteal-no-such-pdf-library.so"),
              std::string::npos);
    // A library without the PDF functions.
    EXPECT_NE(FailureOf([] { PdfLibrary::Loaded("libz.so.1"); }).find("qpdf_init"), std::string::npos);
}

} // namespace
} // namespace TealProxy::ReadMode
