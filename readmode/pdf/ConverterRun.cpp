/*
 * Runs the external converter and the PDF tool as child processes with a fixed environment, each
 * in its own process group with output captured, under the configured time limit. ConverterRun
 * starts the converter on construction; Finish waits until the deadline fixed then, reports
 * warnings through the error handler and throws for a timeout, a failed start, the first error
 * line or an unsuccessful exit, in that order. VersionProbe likewise starts a "--version" run
 * early and reads its answer later, storing successful answers per program path in a mutex-guarded
 * process-wide map that KnownToPrintHeaderAndFooter reads.
 */
#include "readmode/pdf/ConverterRun.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/log/ProgramLog.h"
#include "readmode/pdf/FontSetup.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <sstream>

using TealConfig::GetConfigInt;
using TealConfig::GetConfigPath;

namespace TealProxy::ReadMode {
namespace {

constexpr const char* kPdfTool = "/usr/bin/qpdf";
// Passed to the converter as its proxy with -p in SandboxArguments.
constexpr const char* kDeadProxy = "http://127.0.0.1:9";

Platform::ProgramRun Described(const std::string& path, const std::vector<std::string>& arguments,
                               const std::filesystem::path& runtime)
{
    Platform::ProgramRun run;
    run.words.reserve(arguments.size() + 1);
    run.words.push_back(path);
    run.words.insert(run.words.end(), arguments.begin(), arguments.end());
    run.environment = ConverterEnvironment(runtime);
    run.captureOutput = true;
    run.ownProcessGroup = true; // what the converter starts ends with it
    return run;
}

Platform::ChildOutcome Run(const std::string& path, const std::vector<std::string>& arguments,
                           const std::filesystem::path& runtime, std::chrono::milliseconds limit)
{
    return Platform::RunProgram(Described(path, arguments, runtime), limit);
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

std::string TimeLimitRemedy(std::chrono::milliseconds limit)
{
    // Whole seconds as the setting gives them, a part of a second (a test's limit) to the millisecond.
    std::string seconds = std::to_string(limit.count() / 1000);
    if (const auto part = limit.count() % 1000; part != 0) {
        // The remainder is padded to three digits by adding 1000 and dropping the leading 1, then
        // trailing zeros are cut: 2500 ms gives "2.5", 1050 ms gives "1.05".
        std::string decimals = std::to_string(1000 + part).substr(1);
        seconds += "." + decimals.substr(0, decimals.find_last_not_of('0') + 1);
    }
    return "the time limit of " + seconds + " s: shorten it, or have the limit raised, then print it.";
}

void RaiseThrough(ErrorHandler::IErrorHandler& handler, int line, const std::string& message)
{
    // The handler is asked to log and throw; the throw after it makes sure this never returns even
    // if the handler does.
    handler.LogSourceAndThrow(kConverterSource, "", line, message);
    throw TEAL::Exception(TEAL::ExceptionContext(kConverterSource, "", line), message, TEAL::Exception());
}

ConverterProgram ConverterProgram::Configured()
{
    // A configured limit below one second is raised to one second.
    const int seconds = std::max(1, GetConfigInt(ConfigKeys::PdfTimeLimit, ConfigKeys::kPdfTimeLimit));
    return {GetConfigPath(ConfigKeys::PdfConverter, ConfigKeys::kPdfConverter), kPdfTool,
            std::chrono::seconds(seconds)};
}

std::vector<std::string> ConverterEnvironment(const std::filesystem::path& runtime)
{
    // The child sees only these variables; HOME and XDG_RUNTIME_DIR point at the runtime folder,
    // and fonts are configured from a file inside it.
    return {"QT_QPA_PLATFORM=offscreen",
            "XDG_RUNTIME_DIR=" + runtime.string(),
            "HOME=" + runtime.string(),
            "FONTCONFIG_FILE=" + (runtime / kFontConfigurationFile).string(),
            "LC_ALL=C.UTF-8",
            "PATH=/usr/bin:/bin"};
}

std::vector<std::string> SandboxArguments(const std::vector<std::filesystem::path>& allowed)
{
    // Local file access is off except for each allowed folder, and a load error aborts the
    // conversion.
    std::vector<std::string> arguments{"--log-level", "warn", "--disable-local-file-access"};
    for (const std::filesystem::path& folder : allowed) {
        arguments.insert(arguments.end(), {"--allow", folder.string()});
    }
    arguments.insert(arguments.end(), {"-p", kDeadProxy, "--load-error-handling", "abort"});
    return arguments;
}

ConverterRun::ConverterRun(const ConverterProgram& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& runtime)
    : path_(program.path), limit_(program.limit), deadline_(std::chrono::steady_clock::now() + program.limit),
      running_(Described(program.path, arguments, runtime))
{
}

void ConverterRun::Finish(ErrorHandler::IErrorHandler& handler)
{
    const Platform::ChildOutcome outcome = running_.Finish(deadline_);
    if (!outcome.started) {
        handler.LogSource(kConverterSource, "", __LINE__,
                          "Unable to start " + path_ + ": " + outcome.startError);
    }
    if (outcome.timedOut) {
        handler.LogSource(kConverterSource, "", __LINE__,
                          path_ + " ended at the time limit of " + std::to_string(limit_.count()) + " ms");
    }
    std::string firstError;
    std::istringstream lines(outcome.errors);
    // Only the first error line's text after "Error: " is kept; warnings reach the handler without
    // their prefix, and other non-empty lines are logged only at debug level 2 or above.
    for (std::string line; std::getline(lines, line);) {
        // A trailing carriage return is dropped so CRLF output still matches the prefixes.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (StartsWith(line, "Error: ")) {
            if (firstError.empty()) {
                firstError = line.substr(7);
            }
        } else if (StartsWith(line, "Warning: ")) {
            handler.LogSource(kConverterSource, "", __LINE__, line.substr(9));
        } else if (!line.empty() && ProgramLog::DebugLevel() >= 2) {
            ProgramLog::Log(path_ + ": " + line);
        }
    }
    // The timeout is checked first, so its message wins over an error line the cut-off run may
    // have printed.
    if (outcome.timedOut) {
        RaiseThrough(handler, __LINE__, "The message did not print within " + TimeLimitRemedy(limit_));
    }
    if (!outcome.started) {
        RaiseThrough(handler, __LINE__, kConversionFailed);
    }
    if (!firstError.empty()) {
        RaiseThrough(handler, __LINE__, firstError);
    }
    if (!outcome.Succeeded()) {
        RaiseThrough(handler, __LINE__, kConversionFailed);
    }
}

void RunConverter(const ConverterProgram& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& runtime, ErrorHandler::IErrorHandler& handler)
{
    // The temporary starts the run, and Finish blocks until it ends or the limit passes.
    ConverterRun(program, arguments, runtime).Finish(handler);
}

Platform::ChildOutcome RunPdfTool(const ConverterProgram& program, const std::vector<std::string>& arguments,
                                  const std::filesystem::path& runtime)
{
    // The tool's outcome goes back to the caller unchecked, under the same limit but with no error
    // handler.
    return Run(program.pdfTool, arguments, runtime, program.limit);
}

namespace {

// The answers of the version probes, per program path.
std::mutex& KnownLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::string, bool>& Known()
{
    static std::map<std::string, bool> known;
    return known;
}

} // namespace

std::optional<bool> KnownToPrintHeaderAndFooter(const std::string& path)
{
    const std::lock_guard<std::mutex> guard(KnownLock());
    const auto found = Known().find(path);
    // nullopt means no probe of that path has succeeded yet.
    return found == Known().end() ? std::nullopt : std::optional<bool>(found->second);
}

VersionProbe::VersionProbe(const ConverterProgram& program, const std::filesystem::path& runtime)
    : path_(program.path), deadline_(std::chrono::steady_clock::now() + program.limit),
      running_(Described(program.path, {"--version"}, runtime))
{
}

bool VersionProbe::PrintsHeaderAndFooter()
{
    // A later call returns the first answer without waiting on the run again.
    if (answer_) {
        return *answer_;
    }
    const Platform::ChildOutcome outcome = running_.Finish(deadline_);
    // True only when the run succeeded and its output contains the marker text; a failed run
    // answers false.
    answer_ = outcome.Succeeded() && outcome.output.find("(with patched qt)") != std::string::npos;
    if (outcome.Succeeded()) { // else asked again next time: the stamp stands in meanwhile
        const std::lock_guard<std::mutex> guard(KnownLock());
        // emplace keeps the first answer stored for a path; a later probe of the same path does
        // not overwrite it.
        Known().emplace(path_, *answer_);
    }
    return *answer_;
}

} // namespace TealProxy::ReadMode
