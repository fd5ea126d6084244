// From outside the program: one API call through HTTP, the front end and the engine process;
// creating a session (engine start and handshake); the resident size of an idle engine.
// The program runs from the folder of this benchmark, with a scratch configuration and no
// stand-in engine.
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

HttpAnswer Get(std::uint16_t port, const std::string& target)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    HttpAnswer answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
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

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()))];
}

void SetLatencyCounters(benchmark::State& state, const std::vector<double>& micros)
{
    state.counters["median_us"] = Percentile(micros, 0.5);
    state.counters["p99_us"] = Percentile(micros, 0.99);
}

// Resident kilobytes of the program's first engine child, found by its parent id.
double EngineResidentKb(pid_t program)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream status(entry.path() / "status");
        std::string name;
        double rss = 0;
        pid_t parent = 0;
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("PPid:")) {
                parent = std::stoi(line.substr(5));
            } else if (line.starts_with("VmRSS:")) {
                rss = std::stod(line.substr(6));
            }
        }
        if (parent == program && rss > 0) {
            return rss;
        }
    }
    return 0;
}

void BM_ApiCallThroughHttpAndEngine(benchmark::State& state)
{
    const Program program;
    const std::string session = program.CreateSession();
    const std::string target = "/zul/api?" + session + "&func=resetUndoStack&args=%7B%7D";
    std::vector<double> micros;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        const auto start = Clock::now();
        const HttpAnswer answer = Get(program.Port(), target);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (answer.status != 200) {
            state.SkipWithError("call failed");
            break;
        }
    }
    if (!micros.empty()) {
        SetLatencyCounters(state, micros);
    }
    state.counters["idle_engine_rss_kb"] = EngineResidentKb(program.Pid());
}
BENCHMARK(BM_ApiCallThroughHttpAndEngine)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_CreateSession(benchmark::State& state)
{
    const Program program;
    std::vector<double> micros;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::string session = program.CreateSession();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        state.PauseTiming();
        Get(program.Port(), "/zul/killSession?" + session);
        state.ResumeTiming();
    }
    SetLatencyCounters(state, micros);
}
BENCHMARK(BM_CreateSession)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace
