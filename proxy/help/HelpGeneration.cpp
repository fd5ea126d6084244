/*
 * Generates a message type's help pages when a message is opened, guarding each run in three ways.
 * A process-wide mutex queues this process's runs, a lock file is shared with other processes, and
 * a counter of detached threads lets WaitForBackgroundHelpGeneration block until they end.
 * StartHelpGeneration reads the policy, creates the help folder, stores the policy and empties the
 * context's help map. It then skips the run when the pages exist or the lock is held, and
 * otherwise calls GenerateHelpWorker directly or on a detached thread. The worker fills the shared
 * help map that GetHelpFile reads, and failures are logged rather than thrown.
 */
#include "proxy/help/HelpGeneration.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/lock/FileLock.h"
#include "base/log/ProgramLog.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/ProxyDocument.h"

#include <boost/format.hpp>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

using TealConfig::GetConfigString;
using TealConfig::SetConfigString;

namespace TealProxy::ProxyFunctions {

namespace fs = std::filesystem;

namespace {

// Longest wait for another holder's lock file; when it runs out, the run is skipped without a log
// line.
constexpr std::chrono::seconds kLockWait{300};

// Never destroyed: a detached generation thread may still hold it while the process ends.
std::mutex& HelpGenerationMutex()
{
    // Allocated on the heap and never freed, so a detached thread never locks a destroyed mutex
    // during static destruction.
    static auto* mutex = new std::mutex; // NOLINT(cppcoreguidelines-owning-memory): never freed
    return *mutex;
}

// Counts detached generation threads: running changes only under mutex, and ended is notified each
// time a thread finishes.
struct BackgroundRuns
{
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

BackgroundRuns& Background()
{
    // Never freed for the same reason as the mutex: a thread may decrement the count after static
    // destruction has begun.
    static auto* runs = new BackgroundRuns; // NOLINT(cppcoreguidelines-owning-memory): never freed
    return *runs;
}

void LogFailure(const std::string& what)
{
    ProgramLog::Log((boost::format("An exception occurred while generating help: %1%") % what).str());
}

} // namespace

std::string HelpGenerationLockName(const std::string& helpFolder)
{
    // Trailing "/" is stripped, keeping a root, and "helpgen" is appended directly, e.g.
    // "/d/help/x/" gives "/d/help/xhelpgen", a name beside the folder rather than inside it.
    std::string name = fs::path(helpFolder).lexically_normal().string();
    while (name.size() > 1 && name.back() == '/') {
        name.pop_back();
    }
    return name + "helpgen";
}

void GenerateHelpWorker(const std::string& helpFolder, const std::string& generationName,
                        const Forms::Engine::MsgId& id, std::shared_ptr<Forms::Engine::HelpMap> help,
                        const std::string& templateText)
{
    try {
        // The mutex comes before the file lock, so this process's threads queue on the mutex and
        // only one at a time contends for the file.
        std::lock_guard guard(HelpGenerationMutex());
        Fundus::Util::ExclusiveFileLock lock(generationName);
        if (lock.Lock(std::chrono::duration_cast<std::chrono::microseconds>(kLockWait))) {
            // The shared_ptr is moved into the engine call, but the map it points to stays shared
            // with the context.
            Forms::Engine::GenerateHelp(helpFolder.c_str(), id, std::move(help), templateText);
        }
    } catch (const std::exception& error) {
        LogFailure(error.what());
    } catch (...) {
        ProgramLog::Log("Failed to generate help");
    }
}

bool IsHelpGenerationBusy(bool helpProtected, const std::string& generationName)
{
    // With help protection the lock is never consulted, so generation always proceeds.
    if (helpProtected) {
        return false;
    }
    try {
        Fundus::Util::ExclusiveFileLock lock(generationName);
        // Taking the lock and releasing it at once shows nobody held it; the answer can be stale
        // by the time the caller acts on it.
        if (lock.TryLock()) {
            lock.Unlock();
            return false;
        }
        return true;
    } catch (const std::exception& error) {
        LogFailure(error.what());
        // A lock file that cannot be used counts as free, so the generation still tries and logs
        // its own failure.
        return false;
    }
}

void WaitForBackgroundHelpGeneration()
{
    BackgroundRuns& runs = Background();
    std::unique_lock lock(runs.mutex);
    // Returns at once when nothing runs; the predicate also guards against spurious wakeups.
    runs.ended.wait(lock, [&] { return runs.running == 0; });
}

bool WaitForBackgroundHelpGeneration(std::chrono::steady_clock::time_point deadline)
{
    BackgroundRuns& runs = Background();
    std::unique_lock lock(runs.mutex);
    // Gives true when the count reached zero before the deadline.
    return runs.ended.wait_until(lock, deadline, [&] { return runs.running == 0; });
}

void StartHelpGeneration(ProxyContext& context, const ProxyDocument& document, const std::string& identifier)
{
    try {
        const std::string policy = GetConfigString(ConfigKeys::HelpGenerate, "");
        // Only the exact "Never" stops generation; "never" or a missing value generates.
        if (policy == "Never") {
            return;
        }
        // nullptr asks for the message's own help file; its parent is the folder the pages go in.
        const fs::path helpPath = document.GetHelpFilePath(nullptr);
        const std::string helpFolder = helpPath.parent_path().string();
        if (!helpFolder.empty()) {
            // Creates the folder and its parents, so the lock file's directory exists; a failure
            // throws into the outer catch and is logged.
            fs::create_directories(helpFolder);
        }
        const std::string generationName = HelpGenerationLockName(helpFolder);
        // Any policy that generates is stored as "OnMessageCreation".
        if (policy != "OnMessageCreation") {
            SetConfigString(ConfigKeys::HelpGenerate, "OnMessageCreation");
        }
        const Forms::Engine::MsgId id = document.GetMsgId();
        const std::shared_ptr<Forms::Engine::HelpMap>& help = context.HelpMap();
        {
            // Emptied before the skip checks, so even a message whose pages already exist starts
            // with an empty map.
            std::lock_guard lock(help->mutex);
            help->pages.clear();
        }
        std::error_code error;
        const fs::file_status status = fs::status(helpPath, error);
        // The error_code overload keeps an unreadable path from throwing; with protection,
        // existing pages are generated again.
        if (!context.HelpProtected() && !error && fs::exists(status)) {
            return;
        }
        if (IsHelpGenerationBusy(context.HelpProtected(), generationName)) {
            return;
        }
        const std::string templateText = document.GetTemplateEntry().templateText;
        // A leading digit runs generation in the calling thread, e.g. "1"; an identifier such as
        // "OPGEN" gets its own thread.
        if (!identifier.empty() && identifier[0] >= '0' && identifier[0] <= '9') {
            GenerateHelpWorker(helpFolder, generationName, id, help, templateText);
            return;
        }
        BackgroundRuns& runs = Background();
        {
            std::lock_guard lock(runs.mutex);
            // Counted before the thread starts, so a waiter never sees zero while a thread is
            // being launched.
            ++runs.running;
        }
        try {
            // The strings, id and shared_ptr are captured by value so the thread can outlive this
            // call; runs is captured by reference to the never-freed object.
            std::thread([=, &runs] {
                GenerateHelpWorker(helpFolder, generationName, id, help, templateText);
                std::lock_guard lock(runs.mutex);
                --runs.running;
                runs.ended.notify_all();
            }).detach();
        } catch (...) {
            // If the thread cannot be created, the count is taken back and the error rethrown to
            // the outer catch, which logs it.
            std::lock_guard lock(runs.mutex);
            --runs.running;
            throw;
        }
    } catch (const std::exception& error) {
        LogFailure(error.what());
    }
}

std::string HelpPlaceholderMessage()
{
    std::string text;
    // If the entry is missing, text stays "" and the page holds an empty paragraph.
    ProxyContext::GetErrorText("HelpGenerationNotificationText", text);
    return "<html><p>" + text + "</p></html>";
}

} // namespace TealProxy::ProxyFunctions
