#include "tests/e2e/E2eSupport.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigLoader.h"
#include "base/log/SystemLog.h"
#include "base/text/PercentEncode.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace E2e {
namespace {

constexpr const char* kProgram = TEAL_BINARY_DIR "/bin/tealproxy";
constexpr const char* kTestEngine = TEAL_BINARY_DIR "/bin/teal_test_engine";
constexpr const char* kPlugin = TEAL_BINARY_DIR "/bin/libtealconfig.so";

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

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
        value.erase(0, value.find_first_not_of(' '));
        answer.headers.emplace(Lower(line.substr(0, colon)), value);
    }
    answer.body = raw.substr(end + 4);
    return answer;
}

} // namespace

std::string Answer::Header(const std::string& lowerCaseName) const
{
    const auto found = headers.find(lowerCaseName);
    return found == headers.end() ? std::string() : found->second;
}

Answer Http(std::uint16_t port, const std::string& method, const std::string& target,
            const std::vector<std::string>& headers, const std::string& body)
{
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

Answer RawHttp(std::uint16_t port, const std::string& request, bool endSending)
{
    const int fd = ConnectLoopback(port);
    if (fd < 0) {
        return {};
    }
    std::size_t sent = 0;
    while (sent < request.size()) {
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
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        raw.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ParseAnswer(raw);
}

Answer Get(std::uint16_t port, const std::string& target, const std::vector<std::string>& headers)
{
    return Http(port, "GET", target, headers);
}

std::string SampleText(const std::string& name)
{
    std::ifstream in(std::string(TEAL_SOURCE_DIR) + "/formsengine/data/samples/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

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
    return Get(port, "/zul/api?" + session + "&func=" + function + "&args=" + percentEncode(arguments));
}

std::uint16_t FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no free port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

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

bool LoopbackListener::Pending(std::chrono::milliseconds limit) const
{
    pollfd ready{fd_, POLLIN, 0};
    return ::poll(&ready, 1, static_cast<int>(limit.count())) > 0;
}

std::vector<pid_t> EngineChildren(pid_t pid)
{
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // "<pid> (<comm>) <state> <ppid> ...": the command may hold blanks, so read after ')'.
        const std::string stat = FileText(entry.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == pid &&
            FileText(entry.path() / "cmdline").starts_with(std::string("TealEngine\0", 11))) {
            children.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return children;
}

bool ProcessExists(pid_t pid)
{
    return std::filesystem::exists("/proc/" + std::to_string(pid));
}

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
    const std::string stat = FileText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' &&
           stat[close + 2] != 'X';
}

Installation::Installation()
{
    char pattern[] = "/tmp/teal-e2e-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("no temporary folder");
    }
    folder_ = pattern;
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

std::string Installation::Log() const
{
    return FileText(LogFile());
}

void Installation::WriteConfig(const std::function<void()>& write) const
{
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
    WriteConfig([&] { SetConfigInt(key, value); });
}

Program::Program(const Installation& installation, const std::vector<std::string>& words, Engine engine,
                 const std::vector<std::string>& extraEnvironment)
{
    std::vector<std::string> arguments{kProgram};
    arguments.insert(arguments.end(), words.begin(), words.end());
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& word : arguments) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const bool own = text.starts_with("TMPDIR=") || text.starts_with("TEAL_TEST_ENGINE=") ||
                         text.starts_with("STATE_DIRECTORY=") || text.starts_with("LOGS_DIRECTORY=") ||
                         text.starts_with("TEAL_SERVICE_DATA=");
        if (!own) {
            environment.push_back(text);
        }
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    environment.push_back("TMPDIR=" + (installation.Folder() / "tmp").string());
    if (engine == Engine::StandIn) {
        environment.push_back(std::string("TEAL_TEST_ENGINE=") + kTestEngine);
    }
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (std::string& text : environment) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);

    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, installation.Folder().c_str());
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const int spawned = ::posix_spawn(&pid_, kProgram, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_fd_ = out[0];
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error(std::string("cannot start ") + kProgram);
    }
}

Program::~Program()
{
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (input_ >= 0) {
        ::close(input_);
    }
    if (output_fd_ >= 0) {
        ::close(output_fd_);
    }
}

bool Program::ReadOutput(int timeoutMs)
{
    pollfd ready{output_fd_, POLLIN, 0};
    if (::poll(&ready, 1, timeoutMs) <= 0) {
        return false;
    }
    char buffer[4096];
    const ssize_t n = ::read(output_fd_, buffer, sizeof buffer);
    if (n <= 0) {
        return false;
    }
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

std::uint16_t Program::WaitForUrlPort()
{
    while (output_.find('\n') == std::string::npos) {
        if (!ReadOutput(60000)) {
            throw std::runtime_error("the program printed no URL");
        }
    }
    firstLine_ = output_.substr(0, output_.find('\n'));
    const std::size_t colon = firstLine_.rfind(':');
    return static_cast<std::uint16_t>(std::stoi(firstLine_.substr(colon + 1)));
}

void Program::Send(const std::string& line)
{
    const std::string text = line + "\n";
    if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("cannot write to the program");
    }
}

void Program::Signal(int signalNumber)
{
    ::kill(pid_, signalNumber);
}

std::optional<int> Program::WaitForExit(std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            break;
        }
        if (std::chrono::steady_clock::now() > end) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ended_ = true;
    // Engines that outlive the program would hold the pipe open: read only what is there.
    while (ReadOutput(100)) {
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

} // namespace E2e
