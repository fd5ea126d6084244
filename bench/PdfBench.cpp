// generatePdf of an OPGEN message of about ten printed pages, and of messages of 1 MB and 5 MB,
// through HTTP, side by side with the HTML-to-PDF program alone on the same page (the one
// generatePdf wrote), in one run. The pages are caught by a converter that copies them and then
// runs the real program (or, for the large messages, stops there). The growth of generatePdf's
// time with a free text in English, Arabic and Hebrew, each at two sizes.
#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/config/ConfigLoader.h"
#include "bench/BenchProgram.h"
#include "bench/EnginePeak.h"
#include "platform/ChildProcess.h"

#include <benchmark/benchmark.h>

namespace {

using namespace Bench;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kConverter = "/usr/bin/wkhtmltopdf";

std::string TenPageMessage()
{
    std::string t = "EXER/NORTHERN LANTERN 26/NL26//\n"
                    "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471/0042/MAR/NATO/UNCLASSIFIED//\n"
                    "GEODATUM/WGE//\nGENTEXT/SITUATION/SURFACE GROUP ASSEMBLES WEST OF POINT KESTREL.//\n";
    for (int n = 1; n <= 540; ++n) {
        t += "UNIT/FFG " + std::to_string(n) + "/FFG//\nPOSIT/5412N00315W/171200ZMAR2026/095/012//\n";
    }
    t += "TASKORG/TF 471/SURFACE ACTION FORCE/CTF 471//\n"
         "TASKORG/TG 471.1/ESCORT GROUP/CTG 471.1/FFG 1/FFG 2/FFG 3//\n"
         "TASKORG/TG 471.2/SUPPORT GROUP/CTG 471.2/AOR BRAMBLE//\nAMPN/BRAMBLE JOINS AT POINT KESTREL.//\n";
    for (int n = 1; n <= 30; ++n) {
        t += "DUTY/FFG " + std::to_string(n) + "/AAW/ASWS/EW/ASUW//\n";
    }
    return t + "GENTEXT/COMMANDERS INTENT/MAINTAIN A CONTINUOUS SURFACE PICTURE.//\n";
}

void SetConverter(const Program& program, const std::string& path)
{
    TealConfig::LoadConfiguration((program.Folder() / "configuration.txt").string());
    TealConfig::SetConfigString(ConfigKeys::PdfConverter, path);
    TealConfig::UnloadConfiguration();
}

// A converter that copies the page and its resources into the folder, then runs the real program
// (or, unless convert, ends as if it had converted).
fs::path PageCatcher(const Program& program, const fs::path& pages, bool convert)
{
    const fs::path catcher = program.Folder() / "catch-pages.sh";
    std::ofstream(catcher) << "#!/bin/sh\nfor a; do case \"$a\" in */page.html) mkdir -p '" << pages.string()
                           << "' && cp \"${a%/page.html}\"/* '" << pages.string() << "'/"
                           << (convert ? "" : " && exit 0") << ";; esac; done\nexec " << kConverter
                           << " \"$@\"\n";
    fs::permissions(catcher, fs::perms::owner_all);
    return catcher;
}

// The converter alone on the caught page, as generatePdf runs it for the page (with bandRoom, room
// for the bands at the top and bottom), with the run's environment.
Platform::ProgramRun ConverterAlone(const Program& program, const fs::path& pages, const fs::path& out,
                                    bool bandRoom)
{
    Platform::ProgramRun converter;
    converter.words = {kConverter, "--log-level",  "warn", "--disable-local-file-access",
                       "--allow",  pages.string(), "-p",   "http://127.0.0.1:9",
                       "-L",       "0cm",          "-R",   "0cm"};
    if (bandRoom) {
        converter.words.insert(converter.words.end(), {"-T", "20mm", "-B", "30mm"});
    }
    converter.words.insert(converter.words.end(), {(pages / "page.html").string(), out.string()});
    converter.environment = std::vector<std::string>{
        "QT_QPA_PLATFORM=offscreen", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin",
        "HOME=" + program.Folder().string(), "XDG_RUNTIME_DIR=" + program.Folder().string()};
    converter.captureOutput = true;
    return converter;
}

int PageCount(const fs::path& pdf)
{
    const Platform::ChildOutcome counted =
        Platform::RunProgram({{"/usr/bin/qpdf", "--show-npages", pdf.string()}, std::nullopt, true}, 60s);
    return counted.Succeeded() ? std::stoi(counted.output) : 0;
}

void BM_GeneratePdfBesideTheConverter(benchmark::State& state)
{
    if (!fs::exists(kConverter) || !fs::exists("/usr/bin/qpdf")) {
        state.SkipWithError("the HTML-to-PDF program or the PDF tool is not installed");
        return;
    }
    const Program program;
    const fs::path pages = program.Folder() / "pages";
    const fs::path catcher = PageCatcher(program, pages, true);

    // One session with the catching converter leaves the pages; the timed one runs the real program.
    SetConverter(program, catcher.string());
    std::string session = program.SessionWithMessage(TenPageMessage());
    if (session.empty() || Get(program.Port(), ApiTarget(session, "generatePdf", "%7B%7D")).status != 200 ||
        !fs::exists(pages / "page.html")) {
        state.SkipWithError("the pages were not caught");
        return;
    }
    SetConverter(program, kConverter);
    session = program.SessionWithMessage(TenPageMessage());
    if (session.empty()) {
        state.SkipWithError("upload or open failed");
        return;
    }
    const std::string generate = ApiTarget(session, "generatePdf", "%7B%7D");
    const fs::path alone = program.Folder() / "alone.pdf";
    const Platform::ProgramRun converter = ConverterAlone(program, pages, alone, false);
    fs::permissions(program.Folder(), fs::perms::owner_all, fs::perm_options::replace);

    std::vector<double> generated;
    std::vector<double> converted;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        auto start = Clock::now();
        const HttpAnswer answer = Get(program.Port(), generate);
        generated.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (answer.status != 200 || answer.body.find("zul/pdf/") == std::string::npos) {
            state.SkipWithError("generatePdf failed");
            return;
        }
        start = Clock::now();
        const Platform::ChildOutcome outcome = Platform::RunProgram(converter, 120s);
        converted.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!outcome.Succeeded()) {
            state.SkipWithError(("the converter alone failed: " + outcome.errors).c_str());
            return;
        }
    }
    state.counters["generatePdf_ms"] = Median(generated);
    state.counters["converter_ms"] = Median(converted);
    state.counters["ratio"] = Median(generated) / Median(converted);
    // The session's first PDF also asks the converter for its build, loads the PDF library and
    // converts the stamp of the header and footer bands; later ones with the same bands reuse it.
    state.counters["first_generatePdf_ms"] = generated.front();
    state.counters["pages"] = PageCount(alone);
}
BENCHMARK(BM_GeneratePdfBesideTheConverter)->Iterations(7)->Unit(benchmark::kMillisecond);

// One generatePdf of a large message (KB as the argument) under the default time limit, its
// answer, the engine's peak memory during it beside its memory at rest, and the converter alone
// on the page generatePdf wrote (which may run past the limit: it is timed to its end).
void BM_GeneratePdfOfALargeMessage(benchmark::State& state)
{
    if (!fs::exists(kConverter) || !fs::exists("/usr/bin/qpdf")) {
        state.SkipWithError("the HTML-to-PDF program or the PDF tool is not installed");
        return;
    }
    const Program program;
    const fs::path pages = program.Folder() / "pages";
    const std::string text = OpgenMessage(static_cast<std::size_t>(state.range(0)) * 1024);
    SetConverter(program, PageCatcher(program, pages, false).string());
    std::string session = program.SessionWithMessage(text);
    if (session.empty()) {
        state.SkipWithError("upload or open failed");
        return;
    }
    (void)Get(program.Port(), ApiTarget(session, "generatePdf", "%7B%7D"));
    const bool caught = fs::exists(pages / "page.html");
    SetConverter(program, kConverter);
    session = program.SessionWithMessage(text);
    if (session.empty()) {
        state.SkipWithError("upload or open failed");
        return;
    }
    const std::string generate = ApiTarget(session, "generatePdf", "%7B%7D");
    const fs::path alone = program.Folder() / "alone.pdf";
    const Platform::ProgramRun converter = ConverterAlone(program, pages, alone, true);
    fs::permissions(program.Folder(), fs::perms::owner_all, fs::perm_options::replace);
    const EnginePeak engine(program.Pid());
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        state.counters["rest_kb"] = engine.Kb("VmRSS:");
        engine.Reset();
        auto start = Clock::now();
        const HttpAnswer answer = Get(program.Port(), generate);
        state.counters["generatePdf_ms"] =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.counters["peak_kb"] = engine.Kb();
        state.counters["made_pdf"] =
            answer.status == 200 && answer.body.find("zul/pdf/") != std::string::npos;
        state.SetLabel(std::string(answer.body.substr(0, 160)));
        if (!caught) {
            continue; // refused before the page was written
        }
        start = Clock::now();
        const Platform::ChildOutcome outcome = Platform::RunProgram(converter, 3600s);
        state.counters["converter_ms"] =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.counters["page_kb"] = static_cast<double>(fs::file_size(pages / "page.html")) / 1024;
        state.counters["pages"] = outcome.Succeeded() ? PageCount(alone) : 0;
    }
    state.counters["message_kb"] = static_cast<double>(text.size()) / 1024;
}
BENCHMARK(BM_GeneratePdfOfALargeMessage)->Arg(1024)->Arg(5120)->Iterations(1)->Unit(benchmark::kMillisecond);

// A message whose free text holds about the kilobytes of the sentence repeated, a line feed after
// every tenth sentence.
std::string FreeTextMessage(const std::string& sentence, std::size_t kb)
{
    std::string text;
    for (int n = 1; text.size() < kb * 1024; ++n) {
        text += sentence + (n % 10 == 0 ? "\n" : " ");
    }
    return "EXER/NORTHERN LANTERN 26/NL26//\n"
           "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471/0042/MAR/NATO/UNCLASSIFIED//\n"
           "GENTEXT/SITUATION/" +
           text + "//\nUNIT/FFG HALCYON/FFG//\n";
}

constexpr std::size_t kSmallFreeTextKb = 200;
constexpr std::size_t kLargeFreeTextKb = 800;

// generatePdf of a free text in one script at two sizes, in turn, three times: both medians, the
// sheets, and the exponent k of time ~ size^k between them (1 for time in proportion to the text).
void BM_FreeTextGrowth(benchmark::State& state)
{
    if (!fs::exists(kConverter) || !fs::exists("/usr/bin/qpdf")) {
        state.SkipWithError("the HTML-to-PDF program or the PDF tool is not installed");
        return;
    }
    static const std::pair<const char*, const char*> kScripts[] = {
        {"English", "THE UNIT REACHED THE ASSIGNED POSITION AT 0800Z AND BEGAN DEPLOYMENT OPERATIONS."},
        {"Arabic", "وصلت الوحدة إلى الموقع المحدد في الساعة الثامنة صباحا وبدأت عمليات الانتشار."},
        {"Hebrew", "היחידה הגיעה למיקום שנקבע בשעה שמונה בבוקר והחלה בפעולות הפריסה."}};
    const auto& [script, sentence] = kScripts[state.range(0)];
    state.SetLabel(script);
    const Program program;
    const std::string small = program.SessionWithMessage(FreeTextMessage(sentence, kSmallFreeTextKb));
    const std::string large = program.SessionWithMessage(FreeTextMessage(sentence, kLargeFreeTextKb));
    if (small.empty() || large.empty()) {
        state.SkipWithError("upload or open failed");
        return;
    }
    // Milliseconds of one generatePdf, the sheets of its PDF; negative when it failed.
    const auto time = [&program](const std::string& session, double& sheets) {
        const auto start = Clock::now();
        const HttpAnswer answer = Get(program.Port(), ApiTarget(session, "generatePdf", "%7B%7D"));
        const double millis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const std::size_t uri = answer.body.find("zul/pdf/");
        if (answer.status != 200 || uri == std::string::npos) {
            return -1.0;
        }
        const HttpAnswer served =
            Get(program.Port(),
                "/" + std::string(answer.body.substr(uri, answer.body.find('"', uri) - uri)) + "?" + session);
        const fs::path pdf = program.Folder() / "free-text.pdf";
        std::ofstream(pdf, std::ios::binary) << served.body;
        sheets = PageCount(pdf);
        return millis;
    };
    double smallSheets = 0;
    double largeSheets = 0;
    std::optional<Growth> growth;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        growth = MeasureGrowth(
            3, static_cast<double>(kLargeFreeTextKb) / static_cast<double>(kSmallFreeTextKb),
            [&] { return time(small, smallSheets); }, [&] { return time(large, largeSheets); });
        if (!growth) {
            state.SkipWithError("generatePdf failed");
            return;
        }
    }
    state.counters["ms_200KB"] = growth->small;
    state.counters["ms_800KB"] = growth->large;
    state.counters["sheets_200KB"] = smallSheets;
    state.counters["sheets_800KB"] = largeSheets;
    state.counters["exponent"] = growth->exponent;
}
BENCHMARK(BM_FreeTextGrowth)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
