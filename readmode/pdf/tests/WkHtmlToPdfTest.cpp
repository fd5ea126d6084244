// The converter wrapper against a stand-in program: the argument vector and environment it runs,
// how the program's error stream and exit become errors, the page-file checks; and against the
// real programs, header and footer laid over every sheet.
#include "readmode/pdf/WkHtmlToPdf.h"

#include "readmode/pdf/SettingNames.h"
#include "readmode/pdf/tests/ConverterFixture.h"

#include <algorithm>
#include <csignal>

namespace TealProxy::ReadMode::Testing {
namespace {

using namespace PdfSettings;
using namespace std::chrono_literals;

// Returns the TEAL::Exception's text, or an empty string when the call returns normally; any other
// exception passes through.
std::string MessageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const TEAL::Exception& e) {
        return e.what();
    }
    return "";
}

// SetUp writes the body page, a header page carrying the marking, and a footer page with page and
// topage spans. Each test then runs a converter against these files.
class WkHtmlToPdfTest : public ConverterFixture
{
protected:
    void SetUp() override
    {
        Write("page.html", "<html><body>page</body></html>");
        Write("header.html", "<html><head></head><body class=\"zul-pdf \">SECRET</body></html>");
        Write("footer.html",
              "<html><body><span class='page'></span>/<span class='topage'></span></body></html>");
    }
    // The settings PDF generation makes, in its order.
    void Apply(WkHtmlToPdf& converter) const
    {
        converter.SetObjectSetting(kPage, PathOf("page.html"));
        converter.SetObjectSetting(kFooterHtmlUrl, PathOf("footer.html"));
        converter.SetObjectSetting(kFooterSpacing, "5");
        converter.SetObjectSetting(kHeaderHtmlUrl, PathOf("header.html"));
        converter.SetObjectSetting(kHeaderSpacing, "0");
        converter.SetGlobalSetting(kMarginLeft, "0cm");
        converter.SetGlobalSetting(kMarginRight, "0cm");
        converter.SetGlobalSetting(kOut, PathOf("tmp.pdf"));
    }
    // A fresh converter is built and configured for each call, so no setting is carried over from
    // an earlier conversion. The result is the thrown message, or "" on success.
    std::string Convert(const ConverterProgram& program)
    {
        WkHtmlToPdf converter(handler_, program);
        Apply(converter);
        return MessageOf([&] { converter.Convert(); });
    }

    RecordingHandler handler_;
};

TEST_F(WkHtmlToPdfTest, ThePrintSettingsBecomeOneSandboxedArgumentVector)
{
    EXPECT_EQ(Convert(Fake("exit 0")), "");
    EXPECT_EQ(Lines("args"), (std::vector<std::string>{"--log-level",
                                                       "warn",
                                                       "--disable-local-file-access",
                                                       "--allow",
                                                       Dir().string(),
                                                       "-p",
                                                       "http://127.0.0.1:9",
                                                       "--load-error-handling",
                                                       "abort",
                                                       "-L",
                                                       "0cm",
                                                       "-R",
                                                       "0cm",
                                                       "--footer-html",
                                                       PathOf("footer.html"),
                                                       "--footer-spacing",
                                                       "5",
                                                       "--header-html",
                                                       PathOf("header.html"),
                                                       "--header-spacing",
                                                       "0",
                                                       PathOf("page.html"),
                                                       PathOf("tmp.pdf")}));
    // The program is expected to dump its environment to "env". The variables the shell adds for
    // itself are removed before counting, leaving exactly six.
    std::vector<std::string> environment = Lines("env");
    environment.erase(std::remove_if(environment.begin(), environment.end(),
                                     [](const std::string& line) {
                                         // What the shell adds of its own.
                                         return line.rfind("PWD=", 0) == 0 || line.rfind("SHLVL=", 0) == 0 ||
                                                line.rfind("_=", 0) == 0;
                                     }),
                      environment.end());
    // After sorting, the order is FONTCONFIG_FILE, HOME, LC_ALL, PATH, QT_QPA_PLATFORM,
    // XDG_RUNTIME_DIR. So index 1 is HOME, and substr(5) skips "HOME=" to give the runtime folder.
    std::sort(environment.begin(), environment.end());
    ASSERT_EQ(environment.size(), 6u) << ProxyTest::FileText(Dir() / "env");
    EXPECT_EQ(environment[2], "LC_ALL=C.UTF-8");
    EXPECT_EQ(environment[3], "PATH=/usr/bin:/bin");
    EXPECT_EQ(environment[4], "QT_QPA_PLATFORM=offscreen");
    // The runtime folder is private and gone afterwards; the font configuration lies in it.
    const std::string runtime = environment[1].substr(5);
    EXPECT_EQ(environment[0], "FONTCONFIG_FILE=" + runtime + "/fonts.conf");
    EXPECT_EQ(environment[5], "XDG_RUNTIME_DIR=" + runtime);
    // The runtime folder that HOME, XDG_RUNTIME_DIR and the font configuration pointed at is
    // removed once the run ends.
    EXPECT_FALSE(std::filesystem::exists(runtime));
}

// The cases fix how the outcome is chosen. The first "Error: " line wins, even when the program
// exits 0. A nonzero exit or a kill without such a line gives the fixed sentence. A "Warning: "
// line is logged and does not fail the run.
TEST_F(WkHtmlToPdfTest, TheProgramsErrorStreamAndExitBecomeTheOutcome)
{
    const struct
    {
        const char* behaviour;
        const char* thrown;
        const char* logged; // a warning the handler got
    } cases[] = {
        {"echo 'Error: boom' >&2; exit 1", "boom", nullptr},
        {"echo 'Error: first' >&2; echo 'Error: second' >&2; exit 1", "first", nullptr},
        {"echo 'Error: reported' >&2; exit 0", "reported", nullptr},
        {"echo 'Qt noise' >&2; exit 1", "Failed to generate PDF.", nullptr},
        {"exit 1", "Failed to generate PDF.", nullptr},
        {"kill -9 $$", "Failed to generate PDF.", nullptr},
        {"echo 'Warning: w' >&2; exit 0", "", "w"},
    };
    for (const auto& c : cases) {
        handler_.logged.clear();
        EXPECT_EQ(Convert(Fake(c.behaviour)), c.thrown) << c.behaviour;
        if (c.logged != nullptr) {
            EXPECT_NE(std::find(handler_.logged.begin(), handler_.logged.end(), c.logged),
                      handler_.logged.end())
                << c.behaviour;
        }
        // Every entry the handler got in the case, warnings included, names WkHtmlToPdf as its
        // source.
        EXPECT_EQ(std::count(handler_.sources.begin(), handler_.sources.end(), "WkHtmlToPdf"),
                  static_cast<long>(handler_.sources.size()));
    }
}

// The first PDF of a program starts the stamp road while the program is asked for its build; a
// build that prints header and footer pages itself still gets them as options, and nothing of the
// stamp road (its runs' errors and warnings, a header page the stamp cannot use) reaches the outcome.
TEST_F(WkHtmlToPdfTest, TheFirstPdfGetsTheConversionTheBuildReports)
{
    // The shell case pads the argument list with spaces and matches any run containing " -T ". The
    // test treats those runs as the stamp road, and each one prints a warning and an error and
    // exits 1.
    const std::string stampRoadFails = "case \" $* \" in *' -T '*) echo 'Warning: stamp road' >&2; echo "
                                       "'Error: stamp road' >&2; exit 1;; esac";
    const struct
    {
        const char* version;
        const char* header; // the header page
        const char* thrown;
    } cases[] = {
        {"0.12.6 (with patched qt)", "<html><body>SECRET</body></html>", ""},
        {"0.12.6 (with patched qt)", "<html></html>", ""},
        {"0.12.6", "<html><body>SECRET</body></html>", "stamp road"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.header);
        Write("header.html", c.header);
        handler_.logged.clear();
        EXPECT_EQ(Convert(Fake(stampRoadFails, c.version)), c.thrown);
        const std::vector<std::string> arguments = Lines("args");
        // A case is expected to succeed exactly when the build reports patched qt. That holds even
        // for a header page with no body, which the stamp cannot use.
        const bool patched = *c.thrown == '\0';
        // Only the patched build gets the header page as an option in its final run; the other
        // build gets none.
        EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "--header-html"), patched ? 1 : 0);
        // The stamp road's warning is logged only when its error also becomes the outcome; for
        // patched builds nothing is logged.
        EXPECT_EQ(handler_.logged.empty(), patched) << testing::PrintToString(handler_.logged);
    }
}

// The script records its pid and then sleeps far past the 500 ms limit. The message gives the
// limit in seconds.
TEST_F(WkHtmlToPdfTest, AProgramPastTheTimeLimitIsKilled)
{
    EXPECT_EQ(
        Convert(Fake("echo $$ > '" + PathOf("pid") + "'; exec sleep 30", "0.12.6 (with patched qt)", 500ms)),
        "The message did not print within the time limit of 0.5 s: shorten it, or have the limit raised, "
        "then "
        "print it.");
    const pid_t pid = std::stoi(ProxyTest::FileText(Dir() / "pid"));
    // kill with signal 0 only checks that the process exists; it must fail because the process is
    // gone.
    EXPECT_NE(::kill(pid, 0), 0) << "still running";
}

TEST_F(WkHtmlToPdfTest, AMissingProgramFailsTheConversion)
{
    // A program path that does not exist fails with the same fixed sentence as a failed run.
    EXPECT_EQ(Convert({PathOf("no-such-program"), "/usr/bin/qpdf", 5s}), "Failed to generate PDF.");
}

// Page files are checked when they are set. A refused page leaves the page unset, so Convert
// reports that, and a refused header or footer page is simply not recorded. The header spacing
// value is passed through unchecked.
TEST_F(WkHtmlToPdfTest, PageFilesAreCheckedWhenTheyAreSet)
{
    WkHtmlToPdf converter(handler_, Fake("exit 0"));
    EXPECT_EQ(MessageOf([&] { converter.SetObjectSetting(kPage, PathOf("missing.html")); }),
              "Input HTML file for PDF generation does not exist: " + PathOf("missing.html"));
    EXPECT_EQ(MessageOf([&] { converter.Convert(); }),
              "Input HTML file for PDF generation has not been set.");

    converter.SetObjectSetting(kPage, PathOf("page.html"));
    EXPECT_EQ(MessageOf([&] { converter.SetObjectSetting(kHeaderHtmlUrl, PathOf("h.html")); }),
              "Header HTML file for PDF generation does not exist: " + PathOf("h.html"));
    EXPECT_EQ(MessageOf([&] { converter.SetObjectSetting(kFooterHtmlUrl, PathOf("f.html")); }),
              "Footer HTML file for PDF generation does not exist: " + PathOf("f.html"));
    converter.SetObjectSetting(kHeaderSpacing, "not checked");
    converter.SetGlobalSetting(kOut, PathOf("tmp.pdf"));
    EXPECT_EQ(MessageOf([&] { converter.Convert(); }), "");
    // The refused settings were not made: no header or footer page reached the program.
    const std::vector<std::string> arguments = Lines("args");
    EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "--header-html"), 0);
    EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "--footer-html"), 0);
    EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "not checked"), 1);
}

// dpi has no option for the program, so it is logged once and left out. The 11 arguments are the 9
// fixed options from the start, plus the page and the output path.
TEST_F(WkHtmlToPdfTest, SettingsWithoutAProgramOptionAreLoggedAndLeftOut)
{
    WkHtmlToPdf converter(handler_, Fake("exit 0"));
    converter.SetGlobalSetting(kDpi, "300");
    converter.SetObjectSetting(kPage, PathOf("page.html"));
    converter.SetGlobalSetting(kOut, PathOf("tmp.pdf"));
    converter.Convert();
    EXPECT_EQ(handler_.logged,
              std::vector<std::string>{"Setting 'dpi' is not passed to the HTML-to-PDF program."});
    EXPECT_EQ(Lines("args").size(), 11u);
}

// Against the real programs: three sheets of body text, the header page holding the marking.
class RealConverterTest : public WkHtmlToPdfTest
{
protected:
    // The body page breaks before its second and third divs, which gives exactly three sheets. The
    // footer puts its page-number element beside the "MARKED" text.
    void SetUp() override
    {
        if (!HasRealConverter()) {
            GTEST_SKIP() << "the HTML-to-PDF program, the PDF tool or pdftotext is not installed";
        }
        std::string page = "<html><body>";
        for (int k = 1; k <= 3; ++k) {
            page += "<div style='page-break-before:" + std::string(k > 1 ? "always" : "auto") +
                    "'>Sheet body " + std::to_string(k) + "</div>";
        }
        Write("page.html", page + "</body></html>");
        // The marking holds escaped angle brackets and a non-ASCII letter; it is expected to read
        // back as "SECRET <TEST> Ä".
        Mark("SECRET &lt;TEST&gt; Ä");
        Write("footer.html",
              "<!DOCTYPE HTML><html><head><meta charset=\"utf-8\"></head><body class=\"zul-pdf \">"
              "<div>MARKED</div><div class=\"zul-RM-footer-pagenumber\"><span class=\"page\"></span>/"
              "<span class=\"topage\"></span></div>"
              "</body></html>");
    }
    // Rewrites only the header page, so a test can change the marking between conversions.
    void Mark(const std::string& marking) const
    {
        Write("header.html",
              "<!DOCTYPE HTML><html><head><meta charset=\"utf-8\"></head><body class=\"zul-pdf \">"
              "<div>" +
                  marking + "</div></body></html>");
    }
    // The text of every sheet of the output, one entry a sheet.
    std::vector<std::string> Sheets() const
    {
        // qpdf gives the sheet count. If its output is not a number, atoi returns 0 and the vector
        // stays empty, which the size check in ExpectMarkedSheets catches.
        const Platform::ChildOutcome count = Platform::RunProgram(
            {{"/usr/bin/qpdf", "--show-npages", PathOf("tmp.pdf")}, std::nullopt, true}, 30s);
        std::vector<std::string> sheets;
        for (int k = 1; k <= std::atoi(count.output.c_str()); ++k) {
            const std::string number = std::to_string(k);
            sheets.push_back(Platform::RunProgram(
                                 {{"/usr/bin/pdftotext", "-f", number, "-l", number, PathOf("tmp.pdf"), "-"},
                                  std::nullopt,
                                  true},
                                 30s)
                                 .output);
        }
        return sheets;
    }
    // Every one of the three sheets shows its body, the marking, the footer and "k/3".
    void ExpectMarkedSheets(const std::string& marking, const std::string& absent = "") const
    {
        const std::vector<std::string> sheets = Sheets();
        ASSERT_EQ(sheets.size(), 3u);
        for (std::size_t k = 1; k <= sheets.size(); ++k) {
            const std::string& text = sheets[k - 1];
            const std::string number = std::to_string(k);
            EXPECT_NE(text.find(marking), std::string::npos) << text;
            EXPECT_NE(text.find("MARKED"), std::string::npos) << text;
            EXPECT_NE(text.find(number + "/3"), std::string::npos) << text;
            EXPECT_NE(text.find("Sheet body " + number), std::string::npos) << text;
            if (!absent.empty()) {
                EXPECT_EQ(text.find(absent), std::string::npos) << text;
            }
        }
    }
};

// The installed converter ignores header and footer pages: they come back as a stamp on every sheet.
TEST_F(RealConverterTest, EverySheetCarriesTheHeaderAndItsNumber)
{
    // The header and footer pages come back on every sheet as a stamp, with the footer's page
    // number still counting k/3.
    EXPECT_EQ(Convert(ConverterProgram::Configured()), "");
    ASSERT_TRUE(std::filesystem::exists(Dir() / "tmp.pdf")) << testing::PrintToString(handler_.logged);
    ExpectMarkedSheets("SECRET <TEST> Ä");
    // Only the output is left of the run.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"footer.html", "header.html", "page.html", "tmp.pdf"}));
}

// The stamp of one PDF serves the next only when the bands are the same; without the PDF library
// the PDF tool program does its work, and the reason is logged.
TEST_F(RealConverterTest, AStampIsUsedAgainOnlyForTheSameBandsWithOrWithoutThePdfLibrary)
{
    // Pointing the PDF library at a name that cannot be loaded makes the run fall back to the PDF
    // tool program. The single logged line gives the reason and names the program used.
    ConverterProgram withoutLibrary = ConverterProgram::Configured();
    withoutLibrary.pdfLibrary = "libteal-no-such-pdf-library.so";
    EXPECT_EQ(Convert(withoutLibrary), "");
    ExpectMarkedSheets("SECRET <TEST> Ä");
    ASSERT_EQ(handler_.logged.size(), 1u);
    EXPECT_EQ(handler_.logged[0].rfind("Unable to load the PDF library libteal-no-such-pdf-library.so (", 0),
              0u)
        << handler_.logged[0];
    EXPECT_NE(handler_.logged[0].find("); the PDF tool program /usr/bin/qpdf is used."), std::string::npos);

    // The same bands run twice, then different ones. Each run must show its own marking and not
    // the previous one, so a stamp reused for different bands would fail the absent check.
    const struct
    {
        const char* marking;
        const char* shown;
        const char* absent;
    } runs[] = {{"CONFIDENTIAL", "CONFIDENTIAL", "SECRET"},
                {"CONFIDENTIAL", "CONFIDENTIAL", "SECRET"},
                {"SECRET &lt;TEST&gt; Ä", "SECRET <TEST> Ä", "CONFIDENTIAL"}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.marking);
        Mark(run.marking);
        EXPECT_EQ(Convert(ConverterProgram::Configured()), "");
        ExpectMarkedSheets(run.shown, run.absent);
    }
}

} // namespace
} // namespace TealProxy::ReadMode::Testing
