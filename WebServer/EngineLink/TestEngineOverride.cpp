/*
 * Reads two environment variables that test runs set: one names an engine program that replaces
 * the session engine factory, the other gives a shorter auto-recover interval. A value that fails
 * its checks is logged and ignored, so the normal behaviour stays. UseTestEngineFromEnvironment
 * replaces Environment().makeEngine, so only sessions made after it runs use the test program.
 * TestAutoRecoverInterval parses its variable on the first call and returns that cached result
 * afterwards.
 */
#include "WebServer/EngineLink/TestEngineOverride.h"

#include "WebServer/EngineLink/ProxyApi.h"
#include "WebServer/EngineLink/EngineProcess.h"
#include "WebServer/Sessions/Session.h"
#include "WebServer/Sessions/SessionEnvironment.h"
#include "base/log/ProgramLog.h"

#include <charconv>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace TealProxy::HttpServer {

void UseTestEngineFromEnvironment()
{
    const char* value = std::getenv(kTestEngineVariable);
    if (value == nullptr) {
        return;
    }
    const std::string program = value;
    struct stat status
    {
    };
    // The checks run left to right and stop at the first failure, so stat never sees a relative
    // path; stat follows symbolic links, so a link to an executable regular file also passes.
    if (!program.starts_with('/') || ::stat(program.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        ::access(program.c_str(), X_OK) != 0) {
        ProgramLog::Log(std::string(kTestEngineVariable) +
                        " ignored: not an executable file given by its "
                        "absolute path: " +
                        program);
        return;
    }
    ProgramLog::Log(std::string("Sessions start the engine program ") + program);
    // The lambda copies the path so it outlives this call, and each session takes the current
    // launch settings with only the executable swapped; the progress callback holds the session by
    // reference.
    Environment().makeEngine = [program](Session& session,
                                         const Dispatcher::EngineSessionSettings& settings) {
        EngineLaunchSettings launch = CurrentEngineLaunchSettings();
        launch.executable = program;
        return std::make_unique<Dispatcher::ProxyApi>(
            spawnEngine(launch), settings,
            [&session](const std::string& text) { return session.replies().progress(text); });
    };
}

std::optional<std::int64_t> TestAutoRecoverInterval()
{
    // A function-local static is initialised once, even across threads, so a later change to the
    // variable is not seen and the log line appears once.
    static const std::optional<std::int64_t> interval = []() -> std::optional<std::int64_t> {
        const char* value = std::getenv(kTestAutoRecoverVariable);
        if (value == nullptr) {
            return std::nullopt;
        }
        const std::string_view text(value);
        int seconds = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        // The end check rejects trailing text such as "5s"; from_chars also rejects leading spaces
        // and a plus sign.
        if (error != std::errc() || end != text.data() + text.size() || seconds < 1 || seconds > 3600) {
            ProgramLog::Log(std::string(kTestAutoRecoverVariable) +
                            " ignored: not a number of seconds from 1 to 3600: " + std::string(text));
            return std::nullopt;
        }
        ProgramLog::Log("Sessions save their auto-recover copy every " + std::to_string(seconds) + " s");
        // Widening before the multiply matters: 3600 s gives 3,600,000,000 µs, beyond int; 90 s
        // gives 90,000,000.
        return static_cast<std::int64_t>(seconds) * 1000000;
    }();
    return interval;
}

} // namespace TealProxy::HttpServer
