#include "templates/customview/ViewProcess.h"

#include "base/engine/EngineException.h"
#include "base/log/LoggedText.h"
#include "base/log/ProgramLog.h"
#include "platform/ChildProcess.h"
#include "platform/FdWrite.h"
#include "platform/TemporaryFile.h"
#include "proxy/help/HelpGeneration.h"
#include "proxy/json/ProxyError.h"
#include "proxy/json/ProxyException.h"

#include <exception>
#include <new>
#include <stdexcept>

namespace TealProxy::ProxyFunctions::CustomView {

namespace {

// The child's report, one kind letter and its text.
constexpr char kView = 'V';        // the view file's name, "" for none
constexpr char kError = 'P';       // an application error's JSON object
constexpr char kOutOfMemory = 'M'; // nothing follows
constexpr char kUnexpected = 'E';  // the exception's text

// The child's whole work: the view's text into the file, and what came of it into the report.
int MakeInChild(int report, int file, const std::function<std::string()>& make)
{
    std::string answer;
    try {
        const std::string text = make();
        const std::string name = ViewFileName(text);
        if (!name.empty() && !Platform::WriteAll(file, text.data(), text.size())) {
            ThrowProxyError(ErrorCode::kWriteFile, name);
        }
        answer = kView + name;
    } catch (const ProxyException& error) {
        answer = kError + error.Json();
    } catch (const Forms::Engine::Exception& error) {
        answer = kError + MakeEngineErrorJson(error.Code(), error.Message());
    } catch (const std::bad_alloc&) {
        answer = kOutOfMemory;
    } catch (const std::exception& error) {
        answer = kUnexpected + std::string(error.what());
    }
    return Platform::WriteAll(report, answer.data(), answer.size()) ? 0 : 1;
}

// The view ended at its time limit: what happened is logged, the browser is told the stylesheet's
// error.
[[noreturn]] void EndedAtLimit(const std::string& cause, std::chrono::milliseconds limit,
                               const std::string& what)
{
    ProgramLog::Log("custom-mode view '" + ProgramLog::LoggedText(cause) + "': " + what + " of " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s");
    ThrowProxyError(ErrorCode::kCustomModeXsl, cause);
}

} // namespace

std::string ViewFileName(const std::string& text)
{
    if (text.empty()) {
        return "";
    }
    return text.starts_with("<?xml version=\"1.0\"?>") ? "index.xml" : "index.htm";
}

std::string MakeViewApart(const std::filesystem::path& folder, std::chrono::milliseconds limit,
                          const std::string& cause, const std::function<std::string()>& make)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Only the forking thread goes on in the child: no other thread of the engine may then hold a
    // lock the view takes (the forms engine's, the configuration's, the log's). Help generation is
    // the one other thread an engine runs; the view waits for it, within its limit. The child sends
    // nothing on the engine's connection to the front end, which it inherits.
    if (!WaitForBackgroundHelpGeneration(deadline)) {
        EndedAtLimit(cause, limit, "the stylesheet did not run: help generation still ran at its time limit");
    }
    Platform::TemporaryFile file((folder / ".view.").string());
    if (!file.Valid()) {
        ThrowProxyError(ErrorCode::kWriteFile, "index.htm");
    }
    Platform::RunningProgram child(
        [&make, &file](int report) { return MakeInChild(report, file.Fd(), make); });
    const Platform::ChildOutcome outcome = child.Finish(deadline);
    if (outcome.timedOut) {
        EndedAtLimit(cause, limit, "the stylesheet was stopped at its time limit");
    }
    if (!outcome.started) {
        throw std::runtime_error("the custom-mode view could not be started: " + outcome.startError);
    }
    const std::string& report = outcome.output;
    if (report.empty() || !outcome.exited || outcome.exitCode != 0) {
        ProgramLog::Log("custom-mode view '" + ProgramLog::LoggedText(cause) +
                        "': its process ended without an answer" +
                        (outcome.exited ? ", exit status " + std::to_string(outcome.exitCode) : ""));
        ThrowProxyError(ErrorCode::kCustomModeXsl, cause);
    }
    std::string text = report.substr(1);
    switch (report.front()) {
    case kError:
        throw ProxyException(text);
    case kOutOfMemory:
        throw std::bad_alloc();
    case kUnexpected:
        throw std::runtime_error(text);
    case kView:
        break;
    default:
        throw std::runtime_error("the custom-mode view's process answered what it never says");
    }
    if (!text.empty() && file.RenameTo(folder / text) != 0) {
        ThrowProxyError(ErrorCode::kWriteFile, text);
    }
    return text;
}

} // namespace TealProxy::ProxyFunctions::CustomView
