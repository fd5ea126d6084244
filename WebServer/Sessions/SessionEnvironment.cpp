/*
 * Builds the real session environment: each member is bound to a function that reads the
 * configuration or the command line, or that builds an engine process whose progress text goes to
 * the session's replies. Environment keeps one process-wide copy, made on first use, which tests
 * may change member by member. ResetEnvironment overwrites that copy with a fresh real one. The
 * keep-alive and sequencer readers cache their value on their first call, while the other readers
 * read on every call.
 */
#include "WebServer/Sessions/SessionEnvironment.h"

#include "WebServer/RunModes/CommandLine.h"
#include "WebServer/RunModes/ProcessSettings.h"
#include "WebServer/Sessions/Session.h"
#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/config/DataFolder.h"

#include <algorithm>

using TealConfig::EnsureConfigurationLoaded;
using TealConfig::GetConfigInt;
using TealConfig::GetDataFolderPath;

namespace TealProxy::HttpServer {
namespace {

std::unique_ptr<ProxyApiImpl> MakeEngineProcess(Session& session,
                                                const Dispatcher::EngineSessionSettings& settings)
{
    // The lambda captures the session by reference, so the session must outlive the proxy that
    // calls it.
    return std::make_unique<Dispatcher::ProxyApi>(
        settings, [&session](const std::string& text) { return session.replies().progress(text); });
}

std::string ConfiguredEngineDataFolder()
{
    EnsureConfigurationLoaded();
    return GetDataFolderPath();
}

int ConfiguredAutoRecoverMinutes()
{
    return GetConfigInt(ConfigKeys::AutoRecoverInterval, ConfigKeys::kAutoRecoverInterval);
}

// Read once: every keep-alive poll asks.
std::chrono::milliseconds ConfiguredMinKeepAlivePeriod()
{
    // A negative configured value becomes 0, meaning there is no least period.
    static const std::chrono::seconds least(
        std::max(GetConfigInt(ConfigKeys::MinKeepAlivePeriod, ConfigKeys::kMinKeepAlivePeriod), 0));
    return least;
}

// Read once: every parked call asks.
std::chrono::milliseconds ConfiguredSequencerWait()
{
    // Clamped to at least one second: a configured 0 or -5 gives 1 s.
    static const std::chrono::seconds wait(
        std::max(GetConfigInt(ConfigKeys::SequencerWait, ConfigKeys::kSequencerWait), 1));
    return wait;
}

std::chrono::milliseconds ConfiguredEngineTimeout()
{
    // Unlike the two cached readers above, this is read anew on each call.
    const int seconds = GetConfigInt(ConfigKeys::EngineTimeout, ConfigKeys::kEngineTimeout);
    return std::chrono::seconds(std::max(seconds, 1));
}

std::vector<std::pair<std::string, std::string>> CommandLineEngineOptions()
{
    std::vector<std::pair<std::string, std::string>> options;
    const CommandLine::CmdLineOptions* parser = GetCommandLineOptions();
    if (parser == nullptr) {
        return options;
    }
    // Rewinds the parser's iteration, so the walk covers every option even after an earlier walk.
    parser->reset();
    while (parser->move_next()) {
        const auto& option = parser->element();
        // Single-character names and options not given on the command line are skipped.
        if (option.name().size() <= 1 || option.count() == 0) {
            continue;
        }
        // The browser reads these values back (getOptions): a server's browsers learn none of its
        // paths.
        if (ProcessSettings::limitedFileAccess && (option.name() == "home" || option.name() == "log")) {
            continue;
        }
        // An option given without an argument maps to "1"; otherwise its value is argument(0, 0).
        options.emplace_back(option.name(), option.number_of_arguments() == 0 ? "1" : option.argument(0, 0));
    }
    return options;
}

SessionEnvironment RealEnvironment()
{
    SessionEnvironment environment;
    environment.makeEngine = MakeEngineProcess;
    environment.engineDataFolder = ConfiguredEngineDataFolder;
    environment.autoRecoverMinutes = ConfiguredAutoRecoverMinutes;
    environment.minKeepAlivePeriod = ConfiguredMinKeepAlivePeriod;
    environment.engineOptions = CommandLineEngineOptions;
    environment.engineTimeout = ConfiguredEngineTimeout;
    environment.sequencerWait = ConfiguredSequencerWait;
    return environment;
}

} // namespace

SessionEnvironment& Environment()
{
    // Initialised on the first call; C++ makes this initialisation of a local static thread-safe.
    static SessionEnvironment environment = RealEnvironment();
    return environment;
}

void ResetEnvironment()
{
    // Assigns over the same object, so references taken earlier from Environment() stay valid.
    Environment() = RealEnvironment();
}

} // namespace TealProxy::HttpServer
