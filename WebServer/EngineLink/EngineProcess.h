// Starting one engine process per session with the connection between it and the front end (a
// Unix socket pair whose one end the engine inherits), and the reaping of engines that have
// ended. The engine's side of the connection is RunModes/EngineMode.h.
#pragma once

#include "platform/UniqueFd.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace TealProxy {

// The longest wait for an engine's start and handshake where exchanges have no time limit.
inline constexpr std::chrono::seconds kEngineConnectTimeout{60};
// The descriptor number at which an engine finds its end of the connection.
inline constexpr int kEngineSocketDescriptor = 3;
// The program name an engine process sees as its first argument.
inline constexpr const char* kEngineProgramName = "TealEngine";

// Stores the program's own executable path for later spawns; returns 0, the value the runners
// keep as the engine-process switch.
int initEnginePath();
// The path stored by initEnginePath ("" before).
const std::string& EnginePath();

// What an engine's command line is built from.
struct EngineLaunchSettings
{
    std::string executable;            // the program that runs (the program itself)
    int debugLevel = 0;                // "--debug" when above 0
    std::string logFile;               // "--log" when not empty
    std::string documentRoot;          // "-f" when not empty
    std::string homeFolder;            // "--home" only when this is not empty ...
    std::string currentDirectory;      // ... with the current folder, or homeFolder when this is empty
    std::string configurationFile;     // "--configuration" when not empty: the file the front end loaded
    bool trustedConfiguration = false; // "--trusted-configuration": the front end's trust rule
    std::string performanceLog;        // "-e" when not empty: kept from browsers, not written
};

// The settings of this process: its executable, the debug level, the program log's and the
// performance log's file names,
// the document root and home folder, the current folder, and its configuration file with the
// rule whether such files must be trusted.
EngineLaunchSettings CurrentEngineLaunchSettings();

// The folder an engine started with these settings works in, and takes relative paths against: the
// one "--home" names (the current folder, else the home folder), else this process's current folder.
std::string EngineWorkingFolder(const EngineLaunchSettings& settings);

// argv of an engine: "TealEngine" "--connect" <descriptor> ["--debug" n] ["--log" file] ["-e" file] ["-f"
// root]
// ["--home" folder] ["--configuration" file] ["--trusted-configuration"]. Paths are whole arguments (no
// quoting, no length limit); a trailing '/' is removed from the folders.
std::vector<std::string> BuildEngineArguments(int descriptor, const EngineLaunchSettings& settings);

// A child process watched from its start: a thread of its own reaps it as soon as it ends, so it
// never stays a zombie, and Kill never reaches another process that got its id afterwards. Any
// thread may call Kill: `lock_` guards `ended_`, which the reaping thread sets before it reaps.
class WatchedChild
{
public:
    // Starts watching pid (a child of this process; -1 watches nothing).
    static std::shared_ptr<WatchedChild> Watch(pid_t pid);
    explicit WatchedChild(pid_t pid) : pid_(pid) {}

    pid_t Pid() const noexcept { return pid_; }
    // SIGKILL unless the process has already ended; first to the process groups led by its
    // children (the outside programs an engine runs, with whatever they started).
    void Kill() noexcept;

private:
    void WaitForEnd() noexcept;

    pid_t pid_;
    std::mutex lock_;
    bool ended_ = false;
};

// A started engine: its connection and its process. Destroying it closes the connection, which
// ends the engine's loop; the process is reaped whenever it ends.
class EngineProcess
{
public:
    EngineProcess() = default;
    EngineProcess(UniqueFd socket, pid_t pid) : socket_(std::move(socket)), child_(WatchedChild::Watch(pid))
    {
    }
    EngineProcess(EngineProcess&& other) noexcept = default;
    EngineProcess& operator=(EngineProcess&& other) noexcept = default;
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;
    ~EngineProcess() = default;

    // The connection, or -1 when the engine could not be started.
    int Socket() const noexcept { return socket_.Get(); }
    pid_t Pid() const noexcept { return child_ ? child_->Pid() : -1; }
    // Closes the connection.
    void Close() noexcept { socket_.Reset(); }
    // Kills the process (an engine that stopped answering) and closes the connection.
    void Kill() noexcept;
    // Kills the process and leaves the connection open to what reads or writes it (which then
    // fails); safe while another thread uses the connection.
    void End() noexcept;

private:
    UniqueFd socket_;
    std::shared_ptr<WatchedChild> child_;
};

// Starts an engine (the executable of `settings` with the arguments above, the front end's
// environment, current folder and standard streams, and its end of a new Unix socket pair as
// descriptor kEngineSocketDescriptor, no other). The front end keeps the other end: no other
// program can reach the connection, and what is sent before the engine runs waits for it there.
// The process is started from one thread that lives as long as this process, so the engine's
// parent-death signal comes with the end of the process, not of the calling thread. On failure
// the result has Socket() -1.
EngineProcess spawnEngine(const EngineLaunchSettings& settings);
// spawnEngine(CurrentEngineLaunchSettings()).
EngineProcess spawnEngine();

// A TCP connection to 127.0.0.1 at port (the launcher link). Invalid after a failure, which is
// logged.
UniqueFd connectSocket(std::uint16_t port);

} // namespace TealProxy
