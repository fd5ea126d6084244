// generatePdf in a session on the shipped catalogue: the PDF's name, what is left in the session
// folder, the answer, the PDF's text with the real converter, and the errors it maps.
#include "readmode/pdf/PdfGeneration.h"

#include "proxy/output/tests/SessionFixture.h"
#include "readmode/pdf/tests/ConverterFixture.h"

#include <sys/stat.h>

using TealConfig::GetConfigString;
using TealConfig::SetConfigString;

namespace TealProxy::Testing {
namespace {

using namespace std::chrono_literals;
using ReadMode::GeneratePdf;
using ReadMode::PdfFileName;

// The cases show PdfFileName's rules. Only the part after the last slash is kept, and only the
// last extension is replaced by .pdf. A plus sign is removed and a backslash becomes an
// underscore. A name with nothing left after this ("folder/", "..", "+") becomes message.pdf.
// Bytes of UTF-8 letters pass through unchanged.
TEST(PdfFileName, TheBaseNameBecomesOneFileNameInTheFolder)
{
    const struct
    {
        const char* base;
        const char* file;
    } cases[] = {
        {"A+B message.tlx", "AB message.pdf"},
        {"OPTASK COMMS", "OPTASK COMMS.pdf"},
        {"report.v2.txt", "report.v2.pdf"},
        {"../../etc/evil.tlx", "evil.pdf"},
        {"back\\slash.tlx", "back_slash.pdf"},
        {"folder/", "message.pdf"},
        {"..", "message.pdf"},
        {"+", "message.pdf"},
        {"\xc3\x84rger.tlx", "\xc3\x84rger.pdf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PdfFileName(c.base), c.file) << c.base;
    }
}

// Each test gets an existing session folder. The configured converter is saved in SetUp and
// restored in TearDown, so a fake converter set by one test does not reach the next.
class GeneratePdfTest : public SessionFixture
{
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        std::filesystem::create_directories(Context().TempSessionDir());
        savedConverter_ = GetConfigString(ConfigKeys::PdfConverter, ConfigKeys::kPdfConverter);
    }
    void TearDown() override
    {
        SetConfigString(ConfigKeys::PdfConverter, savedConverter_);
        SessionFixture::TearDown();
    }
    // The names are sorted so that tests can compare them with a fixed vector.
    std::vector<std::string> SessionFiles() const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(context_->TempSessionDir())) {
            files.push_back(entry.path().filename().string());
        }
        std::sort(files.begin(), files.end());
        return files;
    }
    // pdftotext prints only the given page, with first and last both set to it, to standard output
    // ("-"). Its output is returned whole.
    std::string PageText(const std::string& file, int page) const
    {
        const std::string number = std::to_string(page);
        return Platform::RunProgram({{"/usr/bin/pdftotext", "-f", number, "-l", number,
                                      (context_->TempSessionDir() / file).string(), "-"},
                                     std::nullopt,
                                     true},
                                    60s)
            .output;
    }
    // qpdf prints the page count. std::stoi throws if the output is not a number, which fails the
    // test.
    int PageCount(const std::string& file) const
    {
        return std::stoi(Platform::RunProgram({{"/usr/bin/qpdf", "--show-npages",
                                                (context_->TempSessionDir() / file).string()},
                                               std::nullopt,
                                               true},
                                              60s)
                             .output);
    }

    std::string savedConverter_;
};

// Without an open message, GeneratePdf fails with 50026 and a cause naming that, and writes
// nothing into the session folder.
TEST_F(GeneratePdfTest, WithoutADocumentThereIsNoPdf)
{
    std::string cause;
    EXPECT_EQ(ErrorCodeOf([&] { GeneratePdf(Context(), "ignored"); }, &cause), 50026);
    EXPECT_NE(cause.find("No message is open"), std::string::npos) << cause;
    EXPECT_TRUE(SessionFiles().empty());
}

TEST_F(GeneratePdfTest, TheMessageIsPrintedWithItsMarkingOnEverySheet)
{
    if (!ReadMode::Testing::HasRealConverter()) {
        GTEST_SKIP() << "the HTML-to-PDF program, the PDF tool or pdftotext is not installed";
    }
    OpenDocument(Opgen(), ReadSample("opgen-valid.txt"));
    Context().DocumentFileName() = "A+B message.tlx";
    // The answer's uri is the file name under zul/pdf/ with the space percent-encoded, while the
    // file on disk keeps the space.
    EXPECT_EQ(GeneratePdf(Context(), "{}"), R"({"uri":"zul/pdf/AB%20message.pdf"})");
    EXPECT_EQ(SessionFiles(), std::vector<std::string>{"AB message.pdf"});
    struct stat status = {};
    ASSERT_EQ(::stat((Context().TempSessionDir() / "AB message.pdf").c_str(), &status), 0);
    // The PDF is expected to be readable and writable by its owner only.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    const int pages = PageCount("AB message.pdf");
    ASSERT_GE(pages, 1);
    // Every page, not just the first, must show the marking and its own "k/pages" number.
    for (int k = 1; k <= pages; ++k) {
        const std::string text = PageText("AB message.pdf", k);
        EXPECT_NE(text.find("UNCLASSIFIED"), std::string::npos) << "page " << k << ":\n" << text;
        EXPECT_NE(text.find(std::to_string(k) + "/" + std::to_string(pages)), std::string::npos)
            << "page " << k << ":\n"
            << text;
    }
    std::string all;
    for (int k = 1; k <= pages; ++k) {
        all += PageText("AB message.pdf", k);
    }
    EXPECT_NE(all.find("SURFACE GROUP ASSEMBLES WEST OF POINT KESTREL"), std::string::npos) << all;
    // The task organisation's script drew its boxes.
    EXPECT_NE(all.find("ESCORT GROUP"), std::string::npos) << all;

    // Without a file name the PDF is named after the message; a second run replaces the file.
    Context().DocumentFileName().clear();
    // Two runs with no file name give the same name, and the folder still holds just two files, so
    // the second run replaced OPGEN.pdf instead of adding one beside it.
    EXPECT_EQ(GeneratePdf(Context(), ""), R"({"uri":"zul/pdf/OPGEN.pdf"})");
    EXPECT_EQ(GeneratePdf(Context(), ""), R"({"uri":"zul/pdf/OPGEN.pdf"})");
    EXPECT_EQ(SessionFiles(), (std::vector<std::string>{"AB message.pdf", "OPGEN.pdf"}));

    Context().DocumentFileName() = "\xc3\x84rger+.tlx";
    // The plus sign is dropped as in PdfFileName, and the two UTF-8 bytes of the first letter are
    // percent-encoded with lowercase hex digits.
    EXPECT_EQ(GeneratePdf(Context(), ""), R"({"uri":"zul/pdf/%c3%84rger.pdf"})");
}

// For each failing converter, the cause is the text after its first "Error: " line, or a fixed
// sentence when it printed none. The session folder is left empty either way.
TEST_F(GeneratePdfTest, ConverterFailuresAreError50026AndLeaveNothingBehind)
{
    const ReadMode::Testing::ConverterScratch fakes;
    OpenDocument(Opgen(), ReadSample("opgen-valid.txt"));
    const struct
    {
        const char* behaviour;
        const char* cause;
    } cases[] = {
        {"echo 'Error: boom' >&2; exit 1", "boom"},
        {"exit 1", "Failed to generate PDF."},
    };
    for (const auto& c : cases) {
        SetConfigString(ConfigKeys::PdfConverter, fakes.Fake(c.behaviour).path);
        std::string cause;
        EXPECT_EQ(ErrorCodeOf([&] { GeneratePdf(Context(), ""); }, &cause), 50026) << c.behaviour;
        EXPECT_EQ(cause, c.cause);
        EXPECT_TRUE(SessionFiles().empty()) << testing::PrintToString(SessionFiles());
    }
    // A converter that reports success without writing the file gives no PDF, and says so.
    SetConfigString(ConfigKeys::PdfConverter, fakes.Fake("exit 0").path);
    std::string cause;
    EXPECT_EQ(ErrorCodeOf([&] { GeneratePdf(Context(), ""); }, &cause), 50026);
    EXPECT_EQ(cause, "The converter wrote no PDF.");
    EXPECT_TRUE(SessionFiles().empty());
}

} // namespace
} // namespace TealProxy::Testing
