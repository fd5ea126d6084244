// From outside the program: opening a message of 100 KB to 1 MB through HTTP (upload, then
// loadMessageFromFile) and answering its whole browser JSON tree (getMessageTree).
#include <algorithm>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct HttpAnswer
{
    int status = 0;
    std::string head;
    std::string body;

    std::string Header(const std::string& name) const
    {
        std::istringstream lines(head);
        for (std::string line; std::getline(lines, line);) {
            if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
                line[name.size()] == ':') {
                std::string value = line.substr(name.size() + 1);
                value.erase(0, value.find_first_not_of(' '));
                while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) {
                    value.pop_back();
                }
                return value;
            }
        }
        return "";
    }
};

HttpAnswer Send(std::uint16_t port, const std::string& request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    HttpAnswer answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        for (std::size_t sent = 0; sent < request.size();) {
            const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
        std::string all;
        char buffer[8192];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            all.append(buffer, static_cast<std::size_t>(n));
        }
        const auto split = all.find("\r\n\r\n");
        answer.head = all.substr(0, split);
        answer.body = split == std::string::npos ? "" : all.substr(split + 4);
        if (all.size() > 12) {
            answer.status = static_cast<int>(std::strtol(all.c_str() + 9, nullptr, 10));
        }
    }
    ::close(fd);
    return answer;
}

HttpAnswer Get(std::uint16_t port, const std::string& target)
{
    return Send(port, "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
}

// The program in console mode in a scratch folder; killed at the end.
class Program
{
public:
    Program()
    {
        const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
        char pattern[] = "/tmp/teal-bench-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        fs::create_directories(folder_ / "root");
        fs::create_directories(folder_ / "tmp");
        std::ofstream(folder_ / "configuration.txt")
            << "DLL: " << (bin / "libtealconfig.so").string()
            << "\nOptions: Shared=" << (folder_ / "shared").string()
            << ";Personal=" << (folder_ / "personal").string() << "\n";
        const std::string program = (bin / "tealproxy").string();
        std::vector<std::string> arguments{program, "-f", (folder_ / "root").string(), "--log",
                                           (folder_ / "teal.log").string()};
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (std::string& word : arguments) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (!text.starts_with("TMPDIR=") && !text.starts_with("TEAL_TEST_ENGINE=")) {
                environment.push_back(text);
            }
        }
        environment.push_back("TMPDIR=" + (folder_ / "tmp").string());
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
        posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
            throw std::runtime_error("cannot start " + program);
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
        std::string line;
        while (line.find('\n') == std::string::npos) {
            pollfd ready{output_, POLLIN, 0};
            char c = 0;
            if (::poll(&ready, 1, 10000) <= 0 || ::read(output_, &c, 1) != 1) {
                throw std::runtime_error("no start URL");
            }
            line += c;
        }
        port_ = static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program()
    {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(input_);
        ::close(output_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::uint16_t Port() const { return port_; }
    pid_t Pid() const { return pid_; }

    // "SessionId=..&SessionKey=.." of a new session.
    std::string CreateSession() const
    {
        const HttpAnswer created = Get(port_, "/zul/createSession");
        if (created.status != 200) {
            throw std::runtime_error("createSession failed");
        }
        return "SessionId=" + created.Header("Zul-SessionId") +
               "&SessionKey=" + created.Header("Zul-SessionKey");
    }

private:
    fs::path folder_;
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::uint16_t port_ = 0;
};

// An OPGEN message of about the size: header sets, unit reports with positions, then duties.
std::string Message(std::size_t bytes)
{
    std::string t = "EXER/NORTHERN LANTERN 26/NL26//\n"
                    "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471/0042/MAR/NATO/UNCLASSIFIED//\n"
                    "REF/A/MSG/CTF 471/151800ZMAR2026//\n"
                    "GEODATUM/WGE//\nGENTEXT/SITUATION/SURFACE GROUP ASSEMBLES WEST OF POINT KESTREL.//\n";
    int n = 0;
    while (t.size() < bytes * 7 / 10) {
        t += "UNIT/FFG UNIT " + std::to_string(++n) + "/FFG//\n";
        t += "POSIT/5412N00315W/171200ZMAR2026/095/012//\n";
    }
    while (t.size() < bytes) {
        t += "DUTY/FFG UNIT " + std::to_string(++n) + "/AAW/ASWS/EW/ASUW//\n";
    }
    t += "GENTEXT/COMMANDERS INTENT/MAINTAIN A CONTINUOUS SURFACE PICTURE.//\n";
    return t;
}

HttpAnswer Upload(std::uint16_t port, const std::string& session, const std::string& content)
{
    const std::string body = "--b0\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.tlx\"\r\n"
                             "Content-Type: application/octet-stream\r\n\r\n" +
                             content + "\r\n--b0--\r\n";
    return Send(port, "POST /zul/upload?" + session +
                          " HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                          "Content-Type: multipart/form-data; boundary=b0\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body);
}

void BM_OpenAndWholeTree(benchmark::State& state)
{
    const Program program;
    const std::string session = program.CreateSession();
    const std::string text = Message(static_cast<std::size_t>(state.range(0)) * 1024);
    const std::string open =
        "/zul/api?" + session +
        "&func=loadMessageFromFile&args=%7B%22bestMatch%22%3Atrue%2C%22importFile%22%3Afalse%7D";
    const std::string tree = "/zul/api?" + session + "&func=getMessageTree&args=%7B%7D";
    std::vector<double> millis;
    std::vector<double> openMillis;
    std::size_t treeBytes = 0;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        state.PauseTiming();
        if (Upload(program.Port(), session, text).status != 200) {
            state.SkipWithError("upload failed");
            break;
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        const HttpAnswer opened = Get(program.Port(), open);
        openMillis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        const HttpAnswer answer = Get(program.Port(), tree);
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (opened.status != 200 || answer.status != 200 ||
            answer.body.find("\"message\"") == std::string::npos) {
            state.SkipWithError("open or tree failed");
            break;
        }
        treeBytes = answer.body.size();
    }
    if (!millis.empty()) {
        std::sort(millis.begin(), millis.end());
        std::sort(openMillis.begin(), openMillis.end());
        state.counters["median_ms"] = millis[millis.size() / 2];
        state.counters["open_median_ms"] = openMillis[openMillis.size() / 2];
        state.counters["message_kb"] = static_cast<double>(text.size()) / 1024;
        state.counters["tree_kb"] = static_cast<double>(treeBytes) / 1024;
    }
}
BENCHMARK(BM_OpenAndWholeTree)
    ->Arg(100)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1024)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
