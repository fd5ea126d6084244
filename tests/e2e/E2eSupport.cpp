/*
 * Test helpers for running the program as a server or console run inside a scratch installation
 * and talking to it over loopback. An Installation creates the folder and its configuration.txt,
 * and SetConfig* change settings there before a Program or RunToEnd starts the binary with words
 * from ServerWords or ConsoleWords. Http builds an HTTP/1.0 request and RawHttp sends it, reads
 * until the connection ends and hands the bytes to ParseAnswer. NewSession, CallApi and
 * Answer::Header build the session calls on top of that. The /proc readers find engine children of
 * a program and report their state and peak memory.
 */
#include "tests/e2e/E2eSupport.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigLoader.h"
#include "base/log/SystemLog.h"
#include "base/text/PercentEncode.h"
#include "platform/FileRead.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using SystemLog::syslog_set_path;
using TealConfig::ConfigKey;
using TealConfig::LoadConfiguration;
using TealConfig::SetConfigBool;
using TealConfig::SetConfigInt;
using TealConfig::SetConfigString;
using TealConfig::UnloadConfiguration;
using TextConversion::percentEncode;

namespace E2e {
namespace {

// kTestEngine reaches the program only through TEAL_TEST_ENGINE, for Program::Engine::StandIn.
// kPlugin is written as the DLL line of each installation's configuration.txt.
constexpr const char* kProgram = TEAL_BINARY_DIR "/bin/tealproxy";
constexpr const char* kTestEngine = TEAL_BINARY_DIR "/bin/teal_test_engine";
constexpr const char* kPlugin = TEAL_BINARY_DIR "/bin/libtealconfig.so";

// An argument as a query's value: percentEncode leaves "&" and "=", which would end the value.
std::string QueryValue(const std::string& text)
{
    // Only "&" and "=" are re-encoded after percentEncode, so "x&y" becomes "x%26y" and the value
    // no longer splits the query at that point.
    std::string encoded;
    for (const char c : percentEncode(text)) {
        encoded += c == '&' ? std::string("%26") : c == '=' ? std::string("%3d") : std::string(1, c);
    }
    return encoded;
}

// Each char goes through unsigned char so that bytes above 127 never reach std::tolower as
// negative values. Header names are stored and looked up in this lowercased form.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

using TestSupport::ReadFile;

// Returns a connected descriptor that the caller must close, or -1 when either the socket or the
// connect fails. SOCK_CLOEXEC keeps the descriptor out of child programs started later.
int ConnectLoopback(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return fd;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return -1;
}

// Without the blank line that ends the head, the default Answer comes back unchanged. Lines in the
// head without a colon are skipped.
Answer ParseAnswer(const std::string& raw)
{
    Answer answer;
    const std::size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) {
        return answer;
    }
    std::istringstream head(raw.substr(0, end));
    std::string line;
    std::getline(head, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    answer.statusLine = line;
    std::istringstream statusLine(line);
    std::string protocol;
    // For "HTTP/1.0 472 Refused", protocol takes "HTTP/1.0" and status takes 472; a status line
    // that is not a number leaves status as it was.
    statusLine >> protocol >> answer.status;
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string value = line.substr(colon + 1);
        // Only leading blanks are cut, so "Zul-SessionId:  abc" is stored under "zul-sessionid" as
        // "abc".
        value.erase(0, value.find_first_not_of(' '));
        answer.headers.emplace(Lower(line.substr(0, colon)), value);
    }
    // Skips the four bytes of "\r\n\r\n", so the body is everything after the head, byte for byte.
    answer.body = raw.substr(end + 4);
    return answer;
}

} // namespace

// The name must already be lowercase, matching ParseAnswer. A missing header gives an empty string
// rather than an error.
std::string Answer::Header(const std::string& lowerCaseName) const
{
    const auto found = headers.find(lowerCaseName);
    return found == headers.end() ? std::string() : found->second;
}

Answer Http(std::uint16_t port, const std::string& method, const std::string& target,
            const std::vector<std::string>& headers, const std::string& body)
{
    // A Host line is added only when none of the given headers starts with "host:" in any case, so
    // a test can send its own. Every POST carries Content-Length, set to 0 when the body is empty.
    std::string request = method + " " + target + " HTTP/1.0\r\n";
    const bool hostGiven = std::any_of(headers.begin(), headers.end(), [](const std::string& header) {
        return Lower(header).starts_with("host:");
    });
    if (!hostGiven) {
        request += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    }
    for (const std::string& header : headers) {
        request += header + "\r\n";
    }
    if (!body.empty() || method == "POST") {
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    request += "\r\n" + body;
    return RawHttp(port, request);
}

// A failed connect gives the default Answer. endSending shuts down the write side after the
// request, telling the server no more bytes follow.
Answer RawHttp(std::uint16_t port, const std::string& request, bool endSending)
{
    const int fd = ConnectLoopback(port);
    if (fd < 0) {
        return {};
    }
    std::size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a peer that has closed into an error here instead of a SIGPIPE that
        // would end the test process. Sending stops at the first error, and what the server has
        // answered is still read.
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    if (endSending) {
        ::shutdown(fd, SHUT_WR);
    }
    std::string raw;
    Platform::ReadToEnd(fd, raw); // after a failed read, the answer as far as it came
    ::close(fd);
    return ParseAnswer(raw);
}

Answer Get(std::uint16_t port, const std::string& target, const std::vector<std::string>& headers)
{
    return Http(port, "GET", target, headers);
}

// The result is ready to prefix a query ("SessionId=…&SessionKey=…"). It is empty when creation
// does not answer 200.
std::string NewSession(std::uint16_t port)
{
    const Answer created = Get(port, "/zul/createSession");
    if (created.status != 200) {
        return "";
    }
    return "SessionId=" + created.Header("zul-sessionid") + "&SessionKey=" + created.Header("zul-sessionkey");
}

Answer CallApi(std::uint16_t port, const std::string& session, const std::string& function,
               const std::string& arguments)
{
    // The arguments travel as JSON text in the query, so long arguments need a POST body instead.
    return Get(port, "/zul/api?" + session + "&func=" + function + "&args=" + QueryValue(arguments));
}

std::uint16_t FreePort()
{
    // Below the kernel's range of ephemeral ports (from 32768 by default): the port of a client
    // connection (the tests make many at once) is never handed out here, so a server started on
    // this port finds it still free. The start differs per process, so parallel runs seldom try
    // the same ports.
    constexpr int kLow = 20000;
    constexpr int kCount = 12000;
    std::random_device seed;
    const int start = static_cast<int>(seed() % kCount);
    for (int k = 0; k < kCount; ++k) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            break;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Ports run from 20000 to 31999 and wrap: with start 11999, k = 1 gives (12000 % 12000) =
        // 0, which is port 20000.
        const auto port = static_cast<std::uint16_t>(kLow + (start + k) % kCount);
        address.sin_port = htons(port);
        // bind without listen only tests that the port can be taken, and the socket is closed
        // again before the port is returned.
        const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (free) {
            return port;
        }
    }
    throw std::runtime_error("no free port");
}

// The port stays 0 from the zeroed address, so the kernel picks one and getsockname reads it back
// into port_. Any failed step closes the socket and throws.
LoopbackListener::LoopbackListener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 4) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        throw std::runtime_error("no listening socket");
    }
    port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener()
{
    ::close(fd_);
}

// True when a connection waits to be accepted within limit. A timeout (0) and a poll error (-1)
// both give false, and nothing is accepted here.
bool LoopbackListener::Pending(std::chrono::milliseconds limit) const
{
    pollfd ready{fd_, POLLIN, 0};
    return ::poll(&ready, 1, static_cast<int>(limit.count())) > 0;
}

std::vector<pid_t> EngineChildren(pid_t pid)
{
    std::vector<pid_t> children;
    std::error_code error;
    // An error while opening /proc goes into error and yields an empty list instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // "<pid> (<comm>) <state> <ppid> ...": the command may hold blanks, so read after ')'.
        const std::string stat = ReadFile(entry.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == pid &&
            ReadFile(entry.path() / "cmdline").starts_with(std::string("TealEngine\0", 11))) {
            children.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return children;
}

bool ProcessExists(pid_t pid)
{
    return std::filesystem::exists("/proc/" + std::to_string(pid));
}

// Polls every 20 ms. One last check after the limit means a condition met just at the end still
// counts.
bool Eventually(const std::function<bool()>& check, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!check()) {
        if (std::chrono::steady_clock::now() > end) {
            return check();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool ProcessRuns(pid_t pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    // The state letter sits two characters after the closing parenthesis. Zombie (Z) and dead (X)
    // processes count as not running, and a stat without ')' gives false.
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' &&
           stat[close + 2] != 'X';
}

bool Sleeping(pid_t pid)
{
    // The number of the system call the thread waits in comes first ("running" when it runs).
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    // When the thread runs, the file begins with "running", extraction fails and the result is
    // false.
    return static_cast<bool>(syscall >> number) && (number == SYS_nanosleep || number == SYS_clock_nanosleep);
}

long PeakResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            // "VmHWM:    12345 kB": stol skips the blanks and stops at the next blank, giving
            // 12345, in KiB. -1 means the line was not found.
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

Installation::Installation()
{
    // Lays out Root(), tmp, shared and personal inside the scratch folder. configuration.txt names
    // the plugin and points its Shared and Personal options at the folders made here.
    folder_ = TestSupport::MakeScratchFolder("teal-e2e");
    std::filesystem::create_directories(Root());
    std::filesystem::create_directories(folder_ / "tmp");
    std::filesystem::create_directories(folder_ / "shared");
    std::filesystem::create_directories(folder_ / "personal");
    std::ofstream(Root() / "forms.html") << "<html>forms</html>";
    std::ofstream(folder_ / "configuration.txt")
        << "DLL: " << kPlugin << "\nOptions: Shared=" << (folder_ / "shared").string()
        << ";Personal=" << (folder_ / "personal").string() << "\n";
}

Installation::~Installation()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::filesystem::path Installation::Files() const
{
    const std::filesystem::path folder = folder_ / "files";
    std::filesystem::create_directories(folder);
    return folder;
}

std::string Installation::Log() const
{
    return ReadFile(LogFile());
}

std::size_t Installation::LogCount(const std::string& text) const
{
    const std::string log = Log();
    std::size_t count = 0;
    // The search restarts one character after each hit, so overlapping hits count: "aa" occurs
    // twice in "aaa".
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
        ++count;
    }
    return count;
}

void Installation::WriteConfig(const std::function<void()>& write) const
{
    // The syslog path is set first so the configuration library logs into this folder. Unloading
    // before and after means each write starts from configuration.txt as it is on disk and leaves
    // nothing loaded in the test process.
    syslog_set_path((folder_ / "teal.syslog").string());
    UnloadConfiguration();
    LoadConfiguration((folder_ / "configuration.txt").string());
    write();
    UnloadConfiguration();
}

void Installation::SetConfig(const ConfigKey& key, const std::string& value) const
{
    WriteConfig([&] { SetConfigString(key, value); });
}

void Installation::SetConfig(const ConfigKey& key, int value) const
{
    WriteConfig([&] { SetConfigInt(key, value); });
}

void Installation::SetConfigFlag(const ConfigKey& key, bool value) const
{
    WriteConfig([&] { SetConfigBool(key, value); });
}

void Installation::SetConfigNumber(const ConfigKey& key, int value) const
{
    // Same write as SetConfig with an int.
    WriteConfig([&] { SetConfigInt(key, value); });
}

std::vector<std::string> ConsoleWords(const Installation& installation)
{
    return {"-f", installation.Root().string(), "--log", installation.LogFile().string()};
}

std::vector<std::string> ServerWords(const Installation& installation, std::uint16_t port)
{
    // The home folder is created here because the server is started with --home pointing at it;
    // the console words follow the server words.
    const std::filesystem::path home = installation.Folder() / "home";
    std::filesystem::create_directories(home);
    std::vector<std::string> words{"--server", "--home", home.string(), "-p", std::to_string(port)};
    const std::vector<std::string> console = ConsoleWords(installation);
    words.insert(words.end(), console.begin(), console.end());
    return words;
}

namespace {

TestSupport::ChildProgram::Start ProgramStart(const Installation& installation,
                                              const std::vector<std::string>& words, Program::Engine engine,
                                              const std::vector<std::string>& environment,
                                              bool errorsToOutput = false, const std::string& openFiles = {})
{
    TestSupport::ChildProgram::Start start;
    start.errorsToOutput = errorsToOutput;
    start.openFiles = openFiles;
    start.program = kProgram;
    start.words = words;
    start.folder = installation.Folder();
    // TMPDIR points at the installation's tmp folder for every run. TEAL_TEST_ENGINE is added only
    // for the StandIn engine, so the real engine runs otherwise.
    start.leftOut = {
        "TMPDIR=", "TEAL_TEST_ENGINE=", "STATE_DIRECTORY=", "LOGS_DIRECTORY=", "TEAL_SERVICE_DATA="};
    start.environment = environment;
    start.environment.push_back("TMPDIR=" + (installation.Folder() / "tmp").string());
    if (engine == Program::Engine::StandIn) {
        start.environment.push_back(std::string("TEAL_TEST_ENGINE=") + kTestEngine);
    }
    return start;
}

} // namespace

Program::Program(const Installation& installation, const std::vector<std::string>& words, Engine engine,
                 const std::vector<std::string>& environment, bool errorsToOutput,
                 const std::string& openFiles)
    : ChildProgram(ProgramStart(installation, words, engine, environment, errorsToOutput, openFiles))
{
}

EndedRun RunToEnd(const Installation& installation, const std::vector<std::string>& words,
                  const std::vector<std::string>& environment)
{
    // Always uses the StandIn engine with errors sent to the output. The exit code is whatever
    // WaitForExit reports after at most 30 seconds.
    const TestSupport::ChildProgram::Start start =
        ProgramStart(installation, words, Program::Engine::StandIn, environment, true);
    TestSupport::ChildProgram program(start);
    EndedRun run;
    run.exitCode = program.WaitForExit(std::chrono::seconds(30));
    run.output = program.Output();
    return run;
}

} // namespace E2e
