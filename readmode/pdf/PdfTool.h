// Page counts and the laying of PDF files over each other for the converter wrapper: in this
// process through the PDF library (PdfLibrary.h) when it loads, otherwise by the PDF tool program
// with the same arguments. Failures throw PdfToolError with the library's or the program's text.
#pragma once

#include "base/errors/ErrorHandler.h"
#include "readmode/pdf/ConverterRun.h"
#include "readmode/pdf/PdfLibrary.h"

#include <filesystem>
#include <string>
#include <vector>

namespace TealProxy::ReadMode {

class PdfTool
{
public:
    // Loads the program's PDF library (once per process); when that fails, the reason goes to the
    // handler's LogSource and the PDF tool program does the work. The program description must
    // outlive the tool.
    PdfTool(const ConverterProgram& program, std::filesystem::path runtime,
            ErrorHandler::IErrorHandler& handler);

    // The number of pages of the file, at least 1.
    int CountPages(const std::filesystem::path& pdf) const;

    // One job as the PDF tool program's arguments; warnings about the input do not fail it.
    void Run(const std::vector<std::string>& arguments) const;

private:
    const ConverterProgram& program_;
    std::filesystem::path runtime_;
    const PdfLibrary* library_ = nullptr;
};

} // namespace TealProxy::ReadMode
