// Engine start and the connection on both sides.
#include "WebServer/EngineLink/EngineProcess.h"

#include "base/log/ProgramLog.h"
#include "platform/ModulePath.h"

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <future>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace TealProxy {

namespace {

std::string& StoredEnginePath()
{
    static std::string path;
    return path;
}

void LogFailure(const std::string& text, int code)
{
    ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix("") + text + std::to_string(code));
}

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The outside programs an engine runs (exchange programs) lead process groups of their own; an
// engine that is killed cannot end them itself, so they are killed with what they started first.
// Only C calls: this runs where nothing may throw.
void KillChildGroups(pid_t pid) noexcept
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(pid));
    const std::unique_ptr<DIR, int (*)(DIR*)> tasks(::opendir(path), &::closedir);
    if (!tasks) {
        return;
    }
    while (const dirent* task = ::readdir(tasks.get())) {
        if (task->d_name[0] == '.' ||
            std::snprintf(path, sizeof path, "/proc/%d/task/%.16s/children", static_cast<int>(pid),
                          task->d_name) >= static_cast<int>(sizeof path)) {
            continue;
        }
        const UniqueFd children(::open(path, O_RDONLY | O_CLOEXEC));
        // An engine has a handful of children at most; their ids fit.
        char ids[4096];
        const ssize_t size = children ? ::read(children.Get(), ids, sizeof ids - 1) : -1;
        if (size <= 0) {
            continue;
        }
        ids[size] = '\0';
        char* next = ids;
        for (;;) {
            char* end = nullptr;
            const long child = std::strtol(next, &end, 10);
            if (end == next) {
                break;
            }
            next = end;
            if (child > 0 && ::getpgid(static_cast<pid_t>(child)) == child) {
                ::kill(static_cast<pid_t>(-child), SIGKILL);
            }
        }
    }
}

// Every other process of the session an engine leads: the outside programs it started, with what
// they started, also once the engine has ended and they went to another parent. The engine is not
// reaped yet, so no other process can lead a session of that id. Only C calls: this runs where
// nothing may throw.
void KillSession(pid_t leader) noexcept
{
    const std::unique_ptr<DIR, int (*)(DIR*)> processes(::opendir("/proc"), &::closedir);
    if (!processes) {
        return;
    }
    while (const dirent* entry = ::readdir(processes.get())) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || id <= 0 || id == leader) {
            continue;
        }
        if (::getsid(static_cast<pid_t>(id)) == leader) {
            ::kill(static_cast<pid_t>(id), SIGKILL);
        }
    }
}

sockaddr_in Loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// posix_spawn's attribute and file-action objects, destroyed on every path.
struct SpawnSetup
{
    posix_spawnattr_t attributes{};
    posix_spawn_file_actions_t actions{};
    bool ready = false;

    SpawnSetup()
    {
        if (posix_spawnattr_init(&attributes) != 0) {
            return;
        }
        if (posix_spawn_file_actions_init(&actions) != 0) {
            posix_spawnattr_destroy(&attributes);
            return;
        }
        ready = true;
    }
    ~SpawnSetup()
    {
        if (ready) {
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attributes);
        }
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // The engine gets only the standard streams and its end of the connection, an empty signal
    // mask and the default actions of the stop signals, whatever the spawning thread had blocked
    // or ignored. It leads a session of its own, which the programs it starts stay in, so that
    // they can be found and ended with it however it ends. engineEnd is not
    // kEngineSocketDescriptor itself, so that the copy loses its close-on-exec flag.
    int Configure(int engineEnd)
    {
        sigset_t none;
        sigset_t stopSignals;
        sigemptyset(&none);
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGTERM);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGHUP);
        if (int rc = posix_spawnattr_setsigmask(&attributes, &none); rc != 0) {
            return rc;
        }
        if (int rc = posix_spawnattr_setsigdefault(&attributes, &stopSignals); rc != 0) {
            return rc;
        }
        if (int rc = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                               POSIX_SPAWN_SETSID);
            rc != 0) {
            return rc;
        }
        if (int rc = posix_spawn_file_actions_adddup2(&actions, engineEnd, kEngineSocketDescriptor);
            rc != 0) {
            return rc;
        }
        return posix_spawn_file_actions_addclosefrom_np(&actions, kEngineSocketDescriptor + 1);
    }
};

// Runs the spawns of engines on one thread that lives as long as the process. An engine asks for
// SIGKILL when its parent ends, and the kernel takes the parent to be the thread that started it:
// the HTTP server ends connection threads that stay idle for a while, and with them would go every
// engine they had started.
class SpawnThread
{
public:
    static SpawnThread& Instance()
    {
        static SpawnThread instance;
        return instance;
    }
    SpawnThread(const SpawnThread&) = delete;
    SpawnThread& operator=(const SpawnThread&) = delete;
    ~SpawnThread()
    {
        {
            std::lock_guard lock(lock_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // The result of spawn, run on the spawn thread (on the caller's when that thread could not start).
    int Run(std::function<int()> spawn)
    {
        std::packaged_task<int()> task(std::move(spawn));
        std::future<int> result = task.get_future();
        {
            std::lock_guard lock(lock_);
            if (!thread_.joinable()) {
                task();
                return result.get();
            }
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
        return result.get();
    }

private:
    SpawnThread()
    {
        try {
            thread_ = std::thread([this] { Serve(); });
        } catch (const std::system_error&) {
            LogFailure("unable to start the engine spawn thread, reason: ", EAGAIN);
        }
    }

    void Serve()
    {
        std::unique_lock lock(lock_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) {
                return;
            }
            std::packaged_task<int()> task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<int()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace

int initEnginePath()
{
    StoredEnginePath() = Platform::GetModuleFilePath();
    return 0;
}

const std::string& EnginePath()
{
    return StoredEnginePath();
}

std::vector<std::string> BuildEngineArguments(int descriptor, const EngineLaunchSettings& settings)
{
    std::vector<std::string> args{kEngineProgramName, "--connect", std::to_string(descriptor)};
    if (settings.debugLevel > 0) {
        args.insert(args.end(), {"--debug", std::to_string(settings.debugLevel)});
    }
    if (!settings.logFile.empty()) {
        args.insert(args.end(), {"--log", settings.logFile});
    }
    if (!settings.performanceLog.empty()) {
        args.insert(args.end(), {"-e", settings.performanceLog});
    }
    if (!settings.documentRoot.empty()) {
        args.insert(args.end(), {"-f", WithoutTrailingSlash(settings.documentRoot)});
    }
    if (!settings.homeFolder.empty()) {
        args.insert(args.end(), {"--home", WithoutTrailingSlash(EngineWorkingFolder(settings))});
    }
    if (!settings.configurationFile.empty()) {
        args.insert(args.end(), {"--configuration", settings.configurationFile});
    }
    if (settings.trustedConfiguration) {
        args.emplace_back("--trusted-configuration");
    }
    return args;
}

std::shared_ptr<WatchedChild> WatchedChild::Watch(pid_t pid)
{
    auto child = std::make_shared<WatchedChild>(pid);
    if (pid <= 0) {
        child->ended_ = true;
        return child;
    }
    try {
        std::thread([child] { child->WaitForEnd(); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the process is reaped when it is found ended.
        LogFailure("unable to start the watcher of process " + std::to_string(pid) + ", reason: ", EAGAIN);
    }
    return child;
}

void WatchedChild::WaitForEnd() noexcept
{
    // Waits without reaping, so that the id stays this process's until Kill can no longer use it.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    // An engine that crashed or was killed from outside could not end its programs itself.
    KillSession(pid_);
    std::lock_guard lock(lock_);
    ended_ = true;
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

void WatchedChild::Kill() noexcept
{
    std::lock_guard lock(lock_);
    if (!ended_) {
        KillChildGroups(pid_);
        ::kill(pid_, SIGKILL);
    }
}

void EngineProcess::Kill() noexcept
{
    End();
    Close();
}

void EngineProcess::End() noexcept
{
    if (child_) {
        child_->Kill();
    }
}

// The two ends of a new Unix socket pair, both close-on-exec; the engine's is never
// kEngineSocketDescriptor. Both invalid after a failure, which is logged.
struct EngineLink
{
    UniqueFd frontEnd;
    UniqueFd engineEnd;
};

EngineLink EngineSocketPair()
{
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        LogFailure("unable to create the engine's socket pair, reason: ", errno);
        return {};
    }
    EngineLink link{UniqueFd(ends[0]), UniqueFd(ends[1])};
    if (link.engineEnd.Get() == kEngineSocketDescriptor) {
        link.engineEnd =
            UniqueFd(::fcntl(link.engineEnd.Get(), F_DUPFD_CLOEXEC, kEngineSocketDescriptor + 1));
        if (!link.engineEnd) {
            LogFailure("unable to create the engine's socket pair, reason: ", errno);
            return {};
        }
    }
    return link;
}

EngineProcess spawnEngine(const EngineLaunchSettings& settings)
{
    EngineLink link = EngineSocketPair();
    if (!link.frontEnd) {
        return {};
    }
    const std::vector<std::string> args = BuildEngineArguments(kEngineSocketDescriptor, settings);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    SpawnSetup setup;
    int rc = setup.ready ? setup.Configure(link.engineEnd.Get()) : ENOMEM;
    pid_t pid = -1;
    if (rc == 0) {
        rc = SpawnThread::Instance().Run([&] {
            return ::posix_spawn(&pid, settings.executable.c_str(), &setup.actions, &setup.attributes,
                                 argv.data(), environ);
        });
    }
    if (rc != 0) {
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix("") + "cannot create process: " +
                                 settings.executable + ", errno: " + std::to_string(rc));
        return {};
    }
    // Only the engine holds its end now: when it ends, the front end reads the end of input.
    link.engineEnd.Reset();
    return EngineProcess(std::move(link.frontEnd), pid);
}

UniqueFd connectSocket(std::uint16_t port)
{
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) {
        LogFailure("connectSocket: unable to create socket, reason: ", errno);
        return {};
    }
    const sockaddr_in address = Loopback(port);
    if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        if (error == EINTR) {
            // The connect goes on in the background; wait for its outcome.
            pollfd wait{socket.Get(), POLLOUT, 0};
            while (::poll(&wait, 1, -1) < 0 && errno == EINTR) {
            }
            socklen_t length = sizeof error;
            if (::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                error = errno;
            }
        }
        if (error != 0) {
            LogFailure("unable to connect socket, reason: ", error);
            return {};
        }
    }
    // What is written goes out at once, without waiting for the peer's acknowledgement.
    const int on = 1;
    ::setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return socket;
}

} // namespace TealProxy
