/*
 * Chooses between the in-process PDF library and the PDF tool program. The constructor tries the
 * library once and leaves library_ null when that fails. After that, CountPages and Run start the
 * program with the same arguments instead, and both paths throw PdfToolError.
 */
#include "readmode/pdf/PdfTool.h"

#include <charconv>

namespace TealProxy::ReadMode {

PdfTool::PdfTool(const ConverterProgram& program, std::filesystem::path runtime,
                 ErrorHandler::IErrorHandler& handler)
    : program_(program), runtime_(std::move(runtime))
{
    // With no library named, the program does all the work and nothing is logged.
    if (program_.pdfLibrary.empty()) {
        return;
    }
    try {
        library_ = &PdfLibrary::Loaded(program_.pdfLibrary);
    } catch (const PdfToolError& error) {
        handler.LogSource(kConverterSource, "", __LINE__,
                          "Unable to load the PDF library " + program_.pdfLibrary + " (" + error.what() +
                              "); the PDF tool program " + program_.pdfTool + " is used.");
    }
}

int PdfTool::CountPages(const std::filesystem::path& pdf) const
{
    if (library_ != nullptr) {
        const int pages = library_->CountPages(pdf);
        // A library count of zero or less becomes an error, so both paths return at least 1.
        if (pages <= 0) {
            throw PdfToolError("no pages");
        }
        return pages;
    }
    const Platform::ChildOutcome counted = RunPdfTool(program_, {"--show-npages", pdf.string()}, runtime_);
    int pages = 0;
    const std::string& text = counted.output;
    // The end pointer is not checked, so a newline after the count is allowed. Leading whitespace
    // fails the parse.
    const std::from_chars_result parsed = std::from_chars(text.data(), text.data() + text.size(), pages);
    if (!counted.Succeeded() || parsed.ec != std::errc() || pages <= 0) {
        // The program's own error text is used when it wrote any.
        throw PdfToolError(counted.errors.empty() ? "no page count" : counted.errors);
    }
    return pages;
}

void PdfTool::Run(const std::vector<std::string>& arguments) const
{
    if (library_ != nullptr) {
        library_->RunJob(arguments);
        return;
    }
    const Platform::ChildOutcome outcome = RunPdfTool(program_, arguments, runtime_);
    // 3: done, with warnings about the input.
    if (!outcome.started || outcome.timedOut || !outcome.exited ||
        (outcome.exitCode != 0 && outcome.exitCode != 3)) {
        throw PdfToolError(outcome.errors.empty() ? "the PDF tool program failed" : outcome.errors);
    }
}

} // namespace TealProxy::ReadMode
