// What the end-to-end tests need: the real program started in a folder of its own (console or
// service mode, with the stand-in engine), a plain HTTP/1.0 client, and a look at the program's
// engine processes.
#pragma once

#include "base/config/ConfigKey.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/FileText.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace E2e {

// One HTTP answer; header names in lower case.
struct Answer
{
    int status = 0;
    std::string statusLine; // without CR LF
    std::multimap<std::string, std::string> headers;
    std::string body;

    std::string Header(const std::string& lowerCaseName) const;
    bool HasHeader(const std::string& lowerCaseName) const { return headers.count(lowerCaseName) > 0; }
};

// A request on a new loopback connection (the server answers one request per connection).
// Extra headers are complete lines without CR LF. A connection that fails gives status 0.
Answer Http(std::uint16_t port, const std::string& method, const std::string& target,
            const std::vector<std::string>& headers = {}, const std::string& body = {});
Answer Get(std::uint16_t port, const std::string& target, const std::vector<std::string>& headers = {});
// Sends the request text as it is (a malformed one too) on a new loopback connection, with
// endSending also the end of sending (a half-close), and reads the answer until the server closes.
Answer RawHttp(std::uint16_t port, const std::string& request, bool endSending = false);

// The text of a shipped sample message (formsengine/data/samples).
using TestSupport::SampleText;
// The whole file's bytes ("" when it cannot be read).
using TestSupport::ReadFile;

// "SessionId=..&SessionKey=.." of a new session of the program on the port ("" when refused).
std::string NewSession(std::uint16_t port);
// Calls the API operation in that session with the argument text (JSON).
Answer CallApi(std::uint16_t port, const std::string& session, const std::string& function,
               const std::string& arguments);

// A free loopback TCP port at the time of the call, outside the range the system hands to client
// connections.
std::uint16_t FreePort();

// A listening loopback TCP socket on a port the system chose; it never accepts by itself, so a
// connection attempt stays pending until someone takes it.
class LoopbackListener
{
public:
    LoopbackListener(); // throws std::runtime_error when no socket can be made
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t Port() const { return port_; }
    int Descriptor() const { return fd_; }
    // Whether a connection waits to be accepted, waiting for one at most the time given.
    bool Pending(std::chrono::milliseconds limit) const;

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Process ids of the direct children of pid whose command line starts with "TealEngine".
std::vector<pid_t> EngineChildren(pid_t pid);
// Whether a process with that id still exists (a zombie counts as existing).
bool ProcessExists(pid_t pid);
// Whether a process with that id exists and has not ended (an orphan's zombie has ended).
bool ProcessRuns(pid_t pid);
// Whether the process's main thread is asleep in a timed wait (nanosleep, clock_nanosleep), as the
// stand-in engine is while it runs its "sleep" operation and at no other time.
bool Sleeping(pid_t pid);
// The most resident memory the process has had so far (VmHWM), in KiB; -1 when unknown.
long PeakResidentKiB(pid_t pid);

// Repeats check every 20 ms until it holds or the time is up; answers the last result.
bool Eventually(const std::function<bool()>& check,
                std::chrono::milliseconds limit = std::chrono::seconds(5));

// A folder with a document root ("root" holding forms.html), a configuration of its own
// ("configuration.txt" naming the built plug-in and "shared"/"personal" folders), a log file
// and the program's temporary folders ("tmp", given as TMPDIR). Removed at the end.
class Installation
{
public:
    Installation();
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path Root() const { return folder_ / "root"; }
    std::filesystem::path LogFile() const { return folder_ / "teal.log"; }
    std::filesystem::path TemporaryBase() const { return folder_ / "tmp" / "TealProxy"; }
    std::string Log() const;
    // How often the log holds the text.
    std::size_t LogCount(const std::string& text) const;
    // A folder for the message files a test saves and opens ("files"), made when first asked for.
    std::filesystem::path Files() const;

    // Writes a path or text value into this installation's configuration.
    void SetConfig(const TealConfig::ConfigKey& key, const std::string& value) const;
    // Writes a number value.
    void SetConfig(const TealConfig::ConfigKey& key, int value) const;
    // Writes a boolean value, as the program reads it.
    void SetConfigFlag(const TealConfig::ConfigKey& key, bool value) const;
    // Writes an integer value.
    void SetConfigNumber(const TealConfig::ConfigKey& key, int value) const;

private:
    // Runs write with this installation's configuration loaded, and saves it.
    void WriteConfig(const std::function<void()>& write) const;

    std::filesystem::path folder_;
};

// The words of a console run on the installation: its document root and its log file.
std::vector<std::string> ConsoleWords(const Installation& installation);
// The words of a server run (--server) on the installation at the port, with a home folder of its
// own ("home" in the installation, made here), its document root and its log file.
std::vector<std::string> ServerWords(const Installation& installation, std::uint16_t port);

// The program running in an installation (its working folder, TMPDIR its "tmp"), with its standard
// input as a pipe and its standard output collected. Ended with SIGKILL at destruction if it still
// runs.
class Program : public TestSupport::ChildProgram
{
public:
    enum class Engine
    {
        StandIn, // the sessions start the stand-in test engine
        Real     // the sessions start the program itself as their engine
    };
    // words: the arguments after the program name; environment: "NAME=value" entries beyond the
    // test's own environment (whose service-manager folders are left out); errorsToOutput: standard
    // error goes where standard output goes, as in a terminal; openFiles: its open-file limits as
    // ChildProgram takes them ("soft:hard"; empty: the test's).
    Program(const Installation& installation, const std::vector<std::string>& words,
            Engine engine = Engine::StandIn, const std::vector<std::string>& environment = {},
            bool errorsToOutput = false, const std::string& openFiles = {});
};

// A run of the program that ends by itself (a refused start, the help text, a service command):
// its exit code (nothing when it still ran after the time-out, and was killed) and everything it
// wrote to standard output and standard error, in the order written.
struct EndedRun
{
    std::optional<int> exitCode;
    std::string output;
};
EndedRun RunToEnd(const Installation& installation, const std::vector<std::string>& words,
                  const std::vector<std::string>& environment = {});

} // namespace E2e
