#include "readmode/pdf/WkHtmlToPdf.h"

#include "base/text/ReadFile.h"
#include "platform/FdWrite.h"
#include "platform/PrivateFolder.h"
#include "readmode/pdf/FontSetup.h"
#include "readmode/pdf/PageNumbers.h"
#include "readmode/pdf/PageStamp.h"
#include "readmode/pdf/SettingNames.h"
#include "readmode/pdf/StampCache.h"

#include <algorithm>
#include <optional>
#include <set>

using TextConversion::ReadFileToString;

namespace TealProxy::ReadMode {
namespace {

namespace fs = std::filesystem;
using namespace PdfSettings;

// Room the converted page leaves at the top and bottom of every sheet for the header and footer
// bands of the stamp.
constexpr const char* kStampTop = "20mm";
constexpr const char* kStampBottom = "30mm";
// A stand-in for a header or footer page that was not given.
constexpr const char* kEmptyPage = "<html><head></head><body></body></html>";

bool Exists(const std::string& path)
{
    std::error_code ignored;
    return !path.empty() && fs::exists(path, ignored);
}

std::string Absolute(const std::string& path)
{
    std::error_code ignored;
    const fs::path absolute = fs::absolute(path, ignored);
    return absolute.empty() ? path : absolute.lexically_normal().string();
}

// Files made on the way, removed whatever happens.
class Leftovers
{
public:
    Leftovers() = default;
    Leftovers(const Leftovers&) = delete;
    Leftovers& operator=(const Leftovers&) = delete;
    ~Leftovers()
    {
        for (const fs::path& path : paths_) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }
    fs::path Add(fs::path path) { return paths_.emplace_back(std::move(path)); }

private:
    std::vector<fs::path> paths_;
};

std::string PageText(const std::string& path)
{
    if (path.empty()) {
        return kEmptyPage;
    }
    std::string text;
    ReadFileToString(path, std::ios::binary, text);
    return text;
}

} // namespace

WkHtmlToPdf::WkHtmlToPdf(ErrorHandler::IErrorHandler& handler, ConverterProgram program)
    : handler_(handler), program_(std::move(program))
{
}

void WkHtmlToPdf::SetGlobalSetting(const std::string& name, const std::string& value)
{
    if (name != kMarginLeft && name != kMarginRight && name != kOut) {
        handler_.LogSource(kConverterSource, "", __LINE__,
                           "Setting '" + name + "' is not passed to the HTML-to-PDF program.");
    }
    globals_[name] = value;
}

void WkHtmlToPdf::SetObjectSetting(const std::string& name, const std::string& value)
{
    if (name == kPage) {
        if (!Exists(value)) {
            RaiseThrough(handler_, __LINE__, "Input HTML file for PDF generation does not exist: " + value);
        }
        inputSet_ = true;
    } else if (name == kHeaderHtmlUrl && !Exists(value)) {
        RaiseThrough(handler_, __LINE__, "Header HTML file for PDF generation does not exist: " + value);
    } else if (name == kFooterHtmlUrl && !Exists(value)) {
        RaiseThrough(handler_, __LINE__, "Footer HTML file for PDF generation does not exist: " + value);
    } else if (name != kPage && name != kHeaderHtmlUrl && name != kHeaderSpacing && name != kFooterHtmlUrl &&
               name != kFooterSpacing) {
        handler_.LogSource(kConverterSource, "", __LINE__,
                           "Setting '" + name + "' is not passed to the HTML-to-PDF program.");
    }
    objects_[name] = value;
}

std::string WkHtmlToPdf::Object(const std::string& name) const
{
    const auto found = objects_.find(name);
    return found == objects_.end() ? std::string() : found->second;
}

// The sandbox, the margins, the header and footer pages when withBands, the page and the output.
std::vector<std::string> WkHtmlToPdf::Arguments(const std::vector<std::string>& sandbox, bool withBands) const
{
    std::vector<std::string> arguments = sandbox;
    for (const auto& [name, value] : globals_) {
        if (name == kMarginLeft) {
            arguments.insert(arguments.end(), {"-L", value});
        } else if (name == kMarginRight) {
            arguments.insert(arguments.end(), {"-R", value});
        }
    }
    for (const auto& [name, value] : withBands ? objects_ : std::map<std::string, std::string>()) {
        if (name == kHeaderHtmlUrl) {
            arguments.insert(arguments.end(), {"--header-html", Absolute(value)});
        } else if (name == kHeaderSpacing) {
            arguments.insert(arguments.end(), {"--header-spacing", value});
        } else if (name == kFooterHtmlUrl) {
            arguments.insert(arguments.end(), {"--footer-html", Absolute(value)});
        } else if (name == kFooterSpacing) {
            arguments.insert(arguments.end(), {"--footer-spacing", value});
        }
    }
    arguments.push_back(Absolute(Object(kPage)));
    const auto out = globals_.find(kOut);
    arguments.push_back(out == globals_.end() ? std::string() : Absolute(out->second));
    return arguments;
}

void WkHtmlToPdf::Convert()
{
    if (!inputSet_) {
        RaiseThrough(handler_, __LINE__, "Input HTML file for PDF generation has not been set.");
    }
    std::set<fs::path> folders;
    for (const char* name : {kPage, kHeaderHtmlUrl, kFooterHtmlUrl}) {
        if (!Object(name).empty()) {
            folders.insert(fs::path(Absolute(Object(name))).parent_path());
        }
    }
    const std::vector<std::string> sandbox = SandboxArguments({folders.begin(), folders.end()});
    // Beside the page, in the job's folder: inside the process's temporary folder, which is swept
    // even when this process is killed during the conversion.
    const Platform::PrivateFolder runtime(fs::path(Absolute(Object(kPage))).parent_path(), "teal-pdf-");
    WriteFontConfiguration(runtime.Path());
    const bool bands = !Object(kHeaderHtmlUrl).empty() || !Object(kFooterHtmlUrl).empty();
    const std::optional<bool> known = bands ? KnownToPrintHeaderAndFooter(program_.path) : std::nullopt;
    if (bands && !known.value_or(false)) {
        // Not known yet: the build most installs have (no header and footer pages) is assumed and
        // its conversions run while the program is asked.
        std::optional<VersionProbe> probe;
        if (!known) {
            probe.emplace(program_, runtime.Path());
        }
        if (ConvertWithStamp(sandbox, runtime.Path(), probe ? &*probe : nullptr)) {
            return;
        }
    }
    RunConverter(program_, Arguments(sandbox, true), runtime.Path(), handler_);
}

// The page with room at the top and bottom; a stamp sheet of the header and footer bands,
// converted meanwhile by a second run unless kept from an earlier PDF; page numbers drawn for the
// page count; the stamp laid under and the numbers over every sheet of the page into the output.
// False, with the conversions ended and their files removed, when the probe reports a build that
// prints header and footer pages itself.
bool WkHtmlToPdf::ConvertWithStamp(const std::vector<std::string>& sandbox, const fs::path& runtime,
                                   VersionProbe* probe)
{
    std::vector<std::string> arguments = Arguments(sandbox, false);
    const fs::path out = arguments.back();
    const std::string stem = out.stem().string();
    const std::string header = Object(kHeaderHtmlUrl);
    const std::string footer = Object(kFooterHtmlUrl);
    const fs::path stampFolder = fs::path(Absolute(header.empty() ? footer : header)).parent_path();

    Leftovers leftovers;
    const fs::path body = leftovers.Add(out.parent_path() / (stem + "-body.pdf"));
    const fs::path stampPdf = leftovers.Add(out.parent_path() / (stem + "-stamp.pdf"));
    const fs::path numbersPdf = leftovers.Add(out.parent_path() / (stem + "-numbers.pdf"));
    const fs::path stampHtml = leftovers.Add(stampFolder / (stem + "-stamp.html"));
    // Before the probe has answered, a failure of this road is only one when the build needs it.
    const auto failUnlessPatched = [&](int line) {
        if (probe != nullptr && probe->PrintsHeaderAndFooter()) {
            return false;
        }
        RaiseThrough(handler_, line, kConversionFailed);
    };
    const std::optional<std::string> stamp = StampDocument(PageText(header), PageText(footer));
    if (!stamp) {
        return failUnlessPatched(__LINE__);
    }
    // The stamp of an earlier PDF with the same bands is used again; any other is converted by a
    // second run beside the page's.
    const std::optional<std::string> kept = CachedStamp(program_.path, *stamp);
    std::optional<ConverterRun> stampRun;
    if (kept) {
        if (!Platform::WriteWholeFile(stampPdf.string(), *kept, 0600)) {
            return failUnlessPatched(__LINE__);
        }
    } else {
        if (!Platform::WriteWholeFile(stampHtml.string(), *stamp, 0600)) {
            return failUnlessPatched(__LINE__);
        }
        std::vector<std::string> stampArguments = sandbox;
        stampArguments.insert(stampArguments.end(),
                              {"-T", "0", "-B", "0", "-L", "0", "-R", "0", "--no-background", "-n",
                               stampHtml.string(), stampPdf.string()});
        stampRun.emplace(program_, stampArguments, runtime);
    }

    arguments.back() = body.string();
    arguments.insert(arguments.end() - 2, {"-T", kStampTop, "-B", kStampBottom});
    ConverterRun bodyRun(program_, arguments, runtime);
    if (probe != nullptr && probe->PrintsHeaderAndFooter()) {
        return false;
    }
    // The PDF library loads while the conversions run (once per process).
    const PdfTool tool(program_, runtime, handler_);
    bodyRun.Finish(handler_);
    const int pages = PageCount(tool, body);
    if (!Platform::WriteWholeFile(numbersPdf.string(), PageNumberPdf(pages), 0600)) {
        RaiseThrough(handler_, __LINE__, kConversionFailed);
    }
    if (stampRun) {
        stampRun->Finish(handler_);
        if (PageCount(tool, stampPdf) != 1) {
            handler_.LogSource(kConverterSource, "", __LINE__, "The page stamp does not fit one sheet.");
            RaiseThrough(handler_, __LINE__, kConversionFailed);
        }
        std::string converted;
        ReadFileToString(stampPdf.string(), std::ios::binary, converted);
        KeepStamp(program_.path, *stamp, std::move(converted));
    }

    // The converter paints the stamp's whole sheet white, so it goes under the page, whose margins
    // it leaves unpainted; the numbers go over it.
    try {
        tool.Run({body.string(), "--underlay", stampPdf.string(), "--from=1", "--repeat=1", "--", "--overlay",
                  numbersPdf.string(), "--", out.string()});
    } catch (const PdfToolError& error) {
        handler_.LogSource(kConverterSource, "", __LINE__,
                           std::string("Overlay of the page stamp failed: ") + error.what());
        RaiseThrough(handler_, __LINE__, kConversionFailed);
    }
    return true;
}

int WkHtmlToPdf::PageCount(const PdfTool& tool, const fs::path& pdf)
{
    try {
        return tool.CountPages(pdf);
    } catch (const PdfToolError& error) {
        handler_.LogSource(kConverterSource, "", __LINE__,
                           "Unable to count the pages of " + pdf.string() + ": " + error.what());
        RaiseThrough(handler_, __LINE__, kConversionFailed);
    }
}

} // namespace TealProxy::ReadMode
