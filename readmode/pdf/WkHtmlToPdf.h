// One conversion of an HTML page into a PDF file by the HTML-to-PDF program, with a header page
// and a footer page printed on every sheet. Settings are named as the converter names them
// (PdfSettings); the wrapper checks that the page files exist and reports through the error
// handler it is given (not owned; it must outlive the wrapper): LogSourceAndThrow for errors,
// LogSource for warnings, naming the source "WkHtmlToPdf". One thread uses a wrapper; it
// converts once.
//
// The program runs without a shell, with a fixed environment and a time limit, may read local
// files only from the folders of the page files, and reaches no network. A build that ignores
// header and footer pages gets the page converted with room for them and a stamp of both laid
// over every sheet afterwards, so no sheet goes out without them.
#pragma once

#include "base/errors/ErrorHandler.h"
#include "readmode/pdf/ConverterRun.h"
#include "readmode/pdf/PdfTool.h"

#include <map>
#include <string>
#include <vector>

namespace TealProxy::ReadMode {

class WkHtmlToPdf
{
public:
    explicit WkHtmlToPdf(ErrorHandler::IErrorHandler& handler,
                         ConverterProgram program = ConverterProgram::Configured());

    // Stored for the conversion; names the program has no option for are logged as not passed on.
    void SetGlobalSetting(const std::string& name, const std::string& value);
    // "page", "header.htmlUrl" and "footer.htmlUrl" must name existing files: otherwise
    // "Input|Header|Footer HTML file for PDF generation does not exist: <value>" is raised and the
    // setting is not made.
    void SetObjectSetting(const std::string& name, const std::string& value);
    // Writes the PDF to the global setting "out". Raises "Input HTML file for PDF generation has not
    // been set." without an accepted page, the converter's first error text, or
    // "Failed to generate PDF.".
    void Convert();

private:
    std::string Object(const std::string& name) const;
    std::vector<std::string> Arguments(const std::vector<std::string>& sandbox, bool withBands) const;
    bool ConvertWithStamp(const std::vector<std::string>& sandbox, const std::filesystem::path& runtime,
                          VersionProbe* probe);
    int PageCount(const PdfTool& tool, const std::filesystem::path& pdf);

    ErrorHandler::IErrorHandler& handler_;
    ConverterProgram program_;
    std::map<std::string, std::string> globals_;
    std::map<std::string, std::string> objects_;
    bool inputSet_ = false;
};

} // namespace TealProxy::ReadMode
