#include "readmode/pdf/PdfGeneration.h"

#include "base/errors/ErrorHandler.h"
#include "base/log/ProgramLog.h"
#include "base/text/CodePage.h"
#include "base/text/PercentEncode.h"
#include "platform/FdWrite.h"
#include "platform/PrivateFolder.h"
#include "platform/Resources.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/json/JsonUtil.h"
#include "proxy/json/ProxyError.h"
#include "proxy/json/ProxyException.h"
#include "readmode/html/HtmlGenerator.h"
#include "readmode/operation/ReadModeMessage.h"
#include "readmode/pdf/ConverterRun.h"
#include "readmode/pdf/PdfLibrary.h"
#include "readmode/pdf/SettingNames.h"
#include "readmode/pdf/TextLayer.h"
#include "readmode/pdf/WkHtmlToPdf.h"

#include <algorithm>
#include <sys/stat.h>

using TextConversion::CodePageToUtf8;
using TextConversion::percentEncode;

namespace TealProxy::ReadMode {
namespace {

namespace fs = std::filesystem;

struct PageResource
{
    int id;
    const char* file;
};

// The resources the pages link by bare name. The fonts come from the system's font configuration.
constexpr PageResource kPageResources[] = {
    {7000, "zul.mini.pdf.css"}, {7001, "readmode-select.png"}, {7007, "JSTreeGraph.js"}};

// A page that cannot be written is not reported here: the converter's check finds it missing.
void WritePage(const fs::path& path, const std::string& text)
{
    (void)Platform::WriteWholeFile(path.string(), text, 0600);
}

void ExtractResources(const fs::path& folder)
{
    for (const PageResource& resource : kPageResources) {
        const fs::path path = folder / resource.file;
        try {
            Platform::WriteResourceToFile(resource.id, path.string());
        } catch (const std::exception& e) {
            ProgramLog::Log("Unable to extract PDF generation resource with id " +
                            std::to_string(resource.id) + " for file \"" + path.string() + "\": " + e.what());
        }
    }
}

// The converter's time grows with about the square of the page's size (it lays the whole page out
// as one document): a page of 5 MiB took it 20 to 25 s, one of 27 MiB more than ten minutes, on a
// busy four-core machine. A page of right-to-left text, each word a block of its own, takes it about
// 4 s a MiB, in proportion to its size (the words go into blocks of a bounded size, wordBlocks):
// less than this bound gives wherever the bound comes near a time limit.
constexpr double kReferencePageBytes = 5.0 * 1024 * 1024;
constexpr double kReferencePageSeconds = 20;

// A page the converter cannot be expected to finish within the time limit is refused before it
// runs, rather than failing when the limit ends it.
void RefuseBeyondTheLimit(std::size_t pageBytes, std::chrono::milliseconds limit)
{
    const double share = static_cast<double>(pageBytes) / kReferencePageBytes;
    const double limitSeconds = std::chrono::duration<double>(limit).count();
    if (kReferencePageSeconds * share * share > limitSeconds) {
        ThrowProxyError(ErrorCode::kPdf,
                        "The message is too large to print within " + TimeLimitRemedy(limit));
    }
}

// Runs the converter over the pages written into the job folder; leaves "tmp.pdf" there.
void Print(Forms::Engine::MtfNode* root, MsgDefHelper& document, const ReadModeOptions& options,
           const fs::path& job)
{
    const ConverterProgram program = ConverterProgram::Configured();
    std::vector<OwnText> ownTexts;
    {
        PrintPages pages = GeneratePrintPages(root, document, options);
        ownTexts = std::move(pages.ownTexts);
        RefuseBeyondTheLimit(pages.page.size(), program.limit);
        WritePage(job / "header.html", pages.header);
        WritePage(job / "footer.html", pages.footer);
        WritePage(job / "page.html", pages.page);
    } // the pages' text is not held while the converter runs
    ExtractResources(job);

    ErrorHandler::DefaultErrorHandler handler;
    WkHtmlToPdf converter(handler, program);
    converter.SetObjectSetting(PdfSettings::kPage, (job / "page.html").string());
    converter.SetObjectSetting(PdfSettings::kFooterHtmlUrl, (job / "footer.html").string());
    converter.SetObjectSetting(PdfSettings::kFooterSpacing, "5");
    converter.SetObjectSetting(PdfSettings::kHeaderHtmlUrl, (job / "header.html").string());
    converter.SetObjectSetting(PdfSettings::kHeaderSpacing, "0");
    converter.SetGlobalSetting(PdfSettings::kMarginLeft, "0cm");
    converter.SetGlobalSetting(PdfSettings::kMarginRight, "0cm");
    converter.SetGlobalSetting(PdfSettings::kOut, (job / "tmp.pdf").string());
    converter.Convert();

    // The text layer is mended where the PDF library can be had; without it the PDF still shows
    // every character right (the marked words all but black), only some are read back wrong.
    const fs::path printed = job / "tmp.pdf";
    if (program.pdfLibrary.empty() || !fs::exists(printed)) {
        return;
    }
    try {
        UseOwnCharacters(PdfLibrary::Loaded(program.pdfLibrary), printed, ownTexts);
    } catch (const PdfToolError& error) {
        ProgramLog::Log(std::string("The PDF's text layer keeps the converter's characters: ") +
                        error.what());
    }
}

} // namespace

std::string PdfFileName(const std::string& baseName)
{
    std::string name = baseName.substr(baseName.rfind('/') + 1);
    std::replace(name.begin(), name.end(), '\\', '_');
    std::replace(name.begin(), name.end(), '\0', '_');
    name.erase(std::remove(name.begin(), name.end(), '+'), name.end());
    if (name.empty() || name == "." || name == "..") {
        return "message.pdf";
    }
    return fs::path(name).replace_extension(".pdf").string();
}

std::string generatePdfDocument(Forms::Engine::MtfNode* root, MsgDefHelper& document,
                                const ReadModeOptions& options, const fs::path& workFolder,
                                const std::string& baseName)
{
    const std::string name = PdfFileName(baseName);
    const fs::path pdf = workFolder / name;
    std::optional<Platform::PrivateFolder> job;
    try {
        fs::remove(pdf);
        job.emplace(workFolder, "pdf-");
        Print(root, document, options, job->Path());
    } catch (const ProxyException&) {
        throw;
    } catch (const std::exception& e) {
        ThrowProxyError(ErrorCode::kPdf, e.what());
    }
    const fs::path printed = job->Path() / "tmp.pdf";
    if (!fs::exists(printed)) {
        ProgramLog::Log("PDF generation reported success, but " + printed.string() + " was not written.");
        ThrowProxyError(ErrorCode::kPdf, "The converter wrote no PDF.");
    }
    fs::rename(printed, pdf);
    ::chmod(pdf.c_str(), 0600);
    JsonUtil::Value result = JsonUtil::Value::object();
    JsonUtil::SetString(result, "uri", "zul/pdf/" + percentEncode(CodePageToUtf8(name)));
    return JsonUtil::Write(result);
}

std::string GeneratePdf(ProxyFunctions::ProxyContext& context, const std::string& /*arguments*/)
{
    // Read mode's rule: a message without a tree is reparsed, and one that cannot be parsed prints
    // nothing rather than a blank sheet without its marking.
    const ReadableDocument readable = ReadCurrentDocument(context);
    const std::shared_ptr<ProxyDocument>& document = readable.document;
    if (!document) {
        // Also a message still waiting for the choice of its template: there is nothing to print.
        ThrowProxyError(ErrorCode::kPdf,
                        "No message is open: open one (and choose its template), then print it.");
    }
    const std::string& fileName = context.DocumentFileName();
    const std::string baseName = fileName.empty() ? document->GetMsgId().identifier : fileName;
    if (!readable.parsable) {
        // The print of the text before is no print of this one: it is not handed out any more.
        std::error_code ignored;
        fs::remove(context.TempSessionDir() / PdfFileName(baseName), ignored);
        ThrowProxyError(ErrorCode::kPdf,
                        "The message cannot be parsed: correct it in the editor, then print it.");
    }
    ReadModeOptions options;
    options.Fill();
    return generatePdfDocument(readable.root, *document, options, context.TempSessionDir(), baseName);
}

} // namespace TealProxy::ReadMode
