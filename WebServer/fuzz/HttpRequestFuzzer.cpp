// libFuzzer target: any bytes as one HTTP request, sent on a loopback connection to the program's
// HTTP server (the connection handler reads it as it reads a browser's: peer, request line,
// headers, query, body, uploads as they arrive) and answered by the router, once in console mode
// and once in server mode. One session with the stand-in engine exists throughout (SessionId=1,
// SessionKey=ABCDEFGHIJKLMNOP, also as the cookie SessionMagic1), so the session verbs, the API
// form decoding, uploads and downloads are reached. A session of any other key cannot start
// its engine (as if the engine did not start), so an input costs no process start.
#include "WebServer/Common/HttpException.h"
#include "WebServer/EngineLink/EngineProcess.h"
#include "WebServer/EngineLink/ProxyApi.h"
#include "WebServer/Http/Admission.h"
#include "WebServer/Http/WebServer.h"
#include "WebServer/RunModes/EngineMode.h"
#include "WebServer/RunModes/ProcessSettings.h"
#include "WebServer/Sessions/BackgroundCall.h"
#include "WebServer/Sessions/Session.h"
#include "WebServer/Sessions/SessionEnvironment.h"
#include "WebServer/Sessions/SessionTable.h"
#include "base/log/ProgramLog.h"
#include "tests/support/EngineFuzzSetup.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sanitizer/lsan_interface.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace TealProxy;
using namespace TealProxy::HttpServer;
namespace fs = std::filesystem;

constexpr const char* kSessionKey = "ABCDEFGHIJKLMNOP";

// How long an answer may take before the harness ends what waits in the session: a keep-alive
// poll parks until the session has news, a sequenced call until its turn, and the stand-in engine
// may be told to sleep (up to the engine time-out below).
constexpr int kAnswerWaitMs = 1000;

// Made on the first input, before the check at exit is registered, so it is destroyed after that
// check has ended its connections.
WebServer& TheServer()
{
    static WebServer server;
    return server;
}

// How long the server may take at exit to end its connections once its sessions are gone.
constexpr auto kQuiesceLimit = std::chrono::seconds(60);

// Brings the server to rest at exit, then checks for leaks. A connection may still be served when
// the run ends (its answer sent, its thread not yet done), and a keep-alive poll parked in the
// session holds its connection until the session has news: what such a thread holds reads as
// leaked to a check that runs beside it. So every session is killed (its parked requests answer
// and its engine ends), and every connection and background call is waited for; what the check
// finds after that is a real leak. A server that does not come to rest is a hang, and aborts.
void QuiesceAndCheckForLeaks()
{
    std::vector<std::shared_ptr<Session>> all;
    {
        std::lock_guard lock(Sessions().tableLock);
        for (const auto& entry : Sessions().sessions) {
            all.push_back(entry.second);
        }
    }
    for (const auto& session : all) {
        killSession(session);
    }
    all.clear();
    std::packaged_task<void()> stop([] {
        TheServer().clear();
        reapBackground();
    });
    std::future<void> stopped = stop.get_future();
    std::thread(std::move(stop)).detach();
    if (stopped.wait_for(kQuiesceLimit) != std::future_status::ready) {
        std::fprintf(stderr, "fuzzing: the server did not come to rest at exit\n");
        std::abort();
    }
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
    __lsan_do_leak_check();
#endif
}

int ServerPort()
{
    static const int port = [] {
        const Fuzzing::EngineSetup& setup = Fuzzing::SetUpEngineOnce(&AddEngineOperationGroups);
        ProcessSettings::temporaryFolder = setup.folder / "tmp";
        fs::create_directories(ProcessSettings::temporaryFolder);
        SessionEnvironment& environment = Environment();
        environment.makeEngine =
            [](Session& session,
               const Dispatcher::EngineSessionSettings& settings) -> std::unique_ptr<ProxyApiImpl> {
            if (session.sessionKey() != kSessionKey) {
                throw std::runtime_error("no engine for another session while fuzzing");
            }
            EngineLaunchSettings launch;
            launch.executable = std::string(TEAL_BINARY_DIR) + "/bin/teal_test_engine";
            return std::make_unique<Dispatcher::ProxyApi>(
                spawnEngine(launch), settings,
                [&session](const std::string& text) { return session.replies().progress(text); });
        };
        const std::string data = (setup.folder / "data").string();
        environment.engineDataFolder = [data] { return data; };
        environment.engineTimeout = [] { return std::chrono::milliseconds(1000); };
        environment.engineOptions = [] { return std::vector<std::pair<std::string, std::string>>{}; };
        environment.sequencerWait = [] { return std::chrono::milliseconds(50); };

        WebServer& server = TheServer();
        server.set_listening_ip("127.0.0.1");
        server.set_listening_port(0);
        server.start_async();
        for (int i = 0; i < 1000 && server.get_listening_port() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (server.get_listening_port() == 0) {
            std::abort();
        }
        return server.get_listening_port();
    }();
    return port;
}

std::shared_ptr<Session> FindSession()
{
    std::lock_guard lock(Sessions().tableLock);
    const auto found = Sessions().sessions.find(kSessionKey);
    return found == Sessions().sessions.end() ? nullptr : found->second;
}

// How often the harness tries to start its session before it gives up on an input: on a loaded
// machine the stand-in engine may miss its first exchange, which is the engine start failing, not
// a finding in the code under test.
constexpr int kSessionStartTries = 3;

// The one session, started anew when the last input ended or closed it. When it cannot be started,
// the input is sent with no session (its session verbs answer as for an unknown session).
void EnsureSession()
{
    if (const std::shared_ptr<Session> session = FindSession(); session && !session->isClosed()) {
        return;
    } else if (session) {
        killSession(session);
    }
    // A browser cannot choose a session's key, so the harness enters its session under the key the
    // corpus names itself, as session creation would have entered it.
    for (int attempt = 1; attempt <= kSessionStartTries; ++attempt) {
        try {
            auto session =
                std::make_shared<Session>(std::string(sessionCookiePrefix) + "1", kSessionKey, "1", "",
                                          "127.0.0.1", ProcessSettings::limitedFileAccess, true);
            dlib::outgoing_things answer;
            session->initialise(answer);
            std::lock_guard lock(Sessions().tableLock);
            Sessions().sessions[kSessionKey] = session;
            return;
        } catch (const HttpExceptImpl& error) {
            // The engine's set-up exchange failed ("Lost connection to server"); any other start
            // failure of this fixed request is a fault and ends the run.
            if (error.status() != 500) {
                throw;
            }
            ProgramLog::WriteLogLine(std::string("fuzzing: session start failed: ") + error.what());
        }
    }
}

// A connection to the server. Hundreds of inputs a second leave the loopback's local ports in
// TIME_WAIT; a connect that finds none free waits for one. Any other failure but an interrupted
// connect (the server no longer listening) ends the run.
int Connect()
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(ServerPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int attempt = 1;; ++attempt) {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket >= 0 && ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            return socket;
        }
        const int error = errno;
        if (socket >= 0) {
            ::close(socket);
        }
        // A connect cut short by a signal (libFuzzer's timer) is tried afresh as well.
        if ((error != EADDRNOTAVAIL && error != EINTR) || attempt == 600) {
            std::fprintf(stderr, "fuzzing: cannot connect to the server: %s\n", std::strerror(error));
            std::abort();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Sends the request, ends sending and reads the answer until the server closes.
void Exchange(const std::uint8_t* data, std::size_t size)
{
    const int socket = Connect();
    // The server reads the request while it arrives; a large one needs a reader on the other end.
    std::thread sender([socket, data, size] {
        for (std::size_t sent = 0; sent < size;) {
            const ssize_t n = ::send(socket, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
        ::shutdown(socket, SHUT_WR);
    });
    bool released = false;
    char buffer[65536];
    for (;;) {
        pollfd ready{socket, POLLIN, 0};
        if (::poll(&ready, 1, kAnswerWaitMs) == 0 && !released) {
            // A new incarnation of the session answers its parked polls and calls (what still
            // waits then is a hang, for libFuzzer's time limit to report). The reset waits for a
            // call the engine is running; an engine that does not answer in time is gone, and
            // the session with it.
            if (const std::shared_ptr<Session> session = FindSession()) {
                dlib::outgoing_things answer;
                // Reset as a request of this machine would, with no connection of its own.
                Admission admission("127.0.0.1");
                try {
                    resetSession(*session, "", answer, "", admission);
                } catch (const std::exception&) {
                }
            }
            released = true;
            continue;
        }
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
    }
    sender.join();
    ::close(socket);
}

} // namespace

#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
// A server thread of the pool that ends while a leak check runs has its thread-local data read as
// unreferenced: the C library's record of its thread-local destructors (32 bytes per object) and
// the text converters its conversion cache owns (closed by that cache when the thread ends). Only
// these two allocation sites are exempt; every other leak is still reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__cxa_thread_atexit_impl\n"
           "leak:ucnv_createConverterFromSharedData\n";
}
#endif

// libFuzzer's leak check after each input assumes the input's work has ended when the call
// returns; here the server's threads go on starting, parking and ending, and a check that catches
// one in between reads what it holds as leaked. The harness turns that check off (unless the
// command line sets it) and relies on the check at exit, taken while the server is idle.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static std::vector<char*> arguments(*argv, *argv + *argc);
    static std::string noLeakCheckPerInput = "-detect_leaks=0";
    const bool given = std::any_of(arguments.begin(), arguments.end(), [](const char* argument) {
        return std::string_view(argument).starts_with("-detect_leaks=");
    });
    if (!given) {
        arguments.insert(arguments.begin() + 1, noLeakCheckPerInput.data());
        arguments.push_back(nullptr);
        *argc = static_cast<int>(arguments.size()) - 1;
        *argv = arguments.data();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ServerPort();
    for (const bool server : {false, true}) {
        EnsureSession(); // an input without its session still exercises the server
        ProcessSettings::serverMode = server;
        Exchange(data, size);
        // A background call the input started ends within the input: one left running would
        // overlap the next input, and its half-built answer would read as a leak to the
        // per-input leak check.
        reapBackground();
    }
    // Registered after the first input, so the objects the program makes on first use (the session
    // table, the limits, the log) are made before it and still alive when it runs: handlers at exit
    // run before the destructors of what was made before them.
    static const bool checkAtExit = [] { return std::atexit(QuiesceAndCheckForLeaks) == 0; }();
    if (!checkAtExit) {
        std::abort();
    }
    return 0;
}
