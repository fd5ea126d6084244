// Runs of the HTML-to-PDF program and of the PDF tool: argument vectors (no shell), a fixed
// environment, a time limit, and the converter's error stream turned into reports of the error
// handler ("Error: X" raises X, "Warning: X" logs X). Files reach the renderer only from the
// folders a caller allows, and the network not at all (a dead proxy).
#pragma once

#include "base/errors/ErrorHandler.h"
#include "platform/ChildProcess.h"
#include "readmode/pdf/PdfLibrary.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace TealProxy::ReadMode {

// The source every report of the converter wrapper names.
inline constexpr const char* kConverterSource = "WkHtmlToPdf";
inline constexpr const char* kConversionFailed = "Failed to generate PDF.";

// The end of the answer to a print that ran or would run past the time limit: the limit and what
// to do ("... within the time limit of 120 s: shorten it, or have the limit raised, then print it.").
std::string TimeLimitRemedy(std::chrono::milliseconds limit);

// Reports the message through the handler's LogSourceAndThrow and throws it should the handler
// return.
[[noreturn]] void RaiseThrough(ErrorHandler::IErrorHandler& handler, int line, const std::string& message);

struct ConverterProgram
{
    std::string path;                // the HTML-to-PDF program
    std::string pdfTool;             // the PDF tool that counts pages and overlays them
    std::chrono::milliseconds limit; // for each run of either
    // The PDF library doing the PDF tool's work in process; empty: the program does it.
    std::string pdfLibrary = PdfLibrary::DefaultName();

    // The installed programs, the time limit from the configuration (Editor/PdfConverter,
    // Editor/PdfTimeLimit).
    static ConverterProgram Configured();
};

// The environment of every run: an off-screen display, the private runtime folder as the
// runtime and home folder, the font configuration written there (WriteFontConfiguration), a UTF-8
// locale and a minimal search path.
std::vector<std::string> ConverterEnvironment(const std::filesystem::path& runtime);

// The options every conversion starts with: warnings and errors on the error stream, local files
// only from the allowed folders, every URL sent to a proxy that does not exist.
std::vector<std::string> SandboxArguments(const std::vector<std::filesystem::path>& allowed);

// A run of the converter with these arguments after the program's path, started at construction
// and ended (killed with its process group) with the object when Finish was not reached.
class ConverterRun
{
public:
    ConverterRun(const ConverterProgram& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& runtime);

    // Waits for the run within the time limit. Warning lines go to the handler's LogSource, other
    // noise to the program log at debug level 2. A run that timed out raises that it did, with
    // TimeLimitRemedy, through RaiseThrough; otherwise the first error line is raised the same way,
    // and a run that could not start or failed without one raises kConversionFailed.
    void Finish(ErrorHandler::IErrorHandler& handler);

private:
    std::string path_;
    std::chrono::milliseconds limit_;
    std::chrono::steady_clock::time_point deadline_;
    Platform::RunningProgram running_;
};

// Starts a run and finishes it.
void RunConverter(const ConverterProgram& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& runtime, ErrorHandler::IErrorHandler& handler);

// Runs the PDF tool; its output and error streams are captured. A run that timed out or did not
// start is answered as it is: the caller judges the outcome.
Platform::ChildOutcome RunPdfTool(const ConverterProgram& program, const std::vector<std::string>& arguments,
                                  const std::filesystem::path& runtime);

// Whether the converter at this path prints header and footer pages itself, when a VersionProbe of
// this process has answered it; otherwise nothing.
std::optional<bool> KnownToPrintHeaderAndFooter(const std::string& path);

// A "--version" run of the converter, started at construction (so conversions can run meanwhile)
// and ended (killed with its process group) with the object when not asked.
class VersionProbe
{
public:
    VersionProbe(const ConverterProgram& program, const std::filesystem::path& runtime);

    // Waits for the run within the time limit; true when it reports a build that prints header and
    // footer pages itself ("(with patched qt)"). The answer is kept for the program path; a run
    // that failed answers false and is not kept, so the next conversion asks again.
    bool PrintsHeaderAndFooter();

private:
    std::optional<bool> answer_;
    std::string path_;
    std::chrono::steady_clock::time_point deadline_;
    Platform::RunningProgram running_;
};

} // namespace TealProxy::ReadMode
