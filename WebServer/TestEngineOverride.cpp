/*
 * Reads the test-engine variable and, when it names an executable regular file by an absolute
 * path, replaces the environment's engine factory so that each later session spawns that program.
 * Any other value is logged and the factory is left as it was.
 */
#include "WebServer/TestEngineOverride.h"

#include "WebServer/Dispatcher/ProxyApi.h"
#include "WebServer/EngineProcess.h"
#include "WebServer/Session.h"
#include "WebServer/SessionEnvironment.h"
#include "base/log/ProgramLog.h"

#include <cstdlib>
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
    // Relative paths are refused; stat follows links, so a link that leads to an executable
    // regular file is accepted.
    if (!program.starts_with('/') || ::stat(program.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        ::access(program.c_str(), X_OK) != 0) {
        ProgramLog::Log(std::string(kTestEngineVariable) +
                        " ignored: not an executable file given by its "
                        "absolute path: " +
                        program);
        return;
    }
    ProgramLog::Log(std::string("Sessions start the engine program ") + program);
    Environment().makeEngine = [program](Session& session,
                                         const Dispatcher::EngineSessionSettings& settings) {
        // The launch settings are read again at each session start, not when the override is
        // installed.
        EngineLaunchSettings launch = CurrentEngineLaunchSettings();
        launch.executable = program;
        return std::make_unique<Dispatcher::ProxyApi>(
            spawnEngine(launch), settings,
            [&session](const std::string& text) { return session.notifyProgress(text); });
    };
}

} // namespace TealProxy::HttpServer
