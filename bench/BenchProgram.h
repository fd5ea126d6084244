// The program in console mode in a scratch folder, with the real engine, and a small HTTP client
// to talk to it: shared by the benchmarks that measure from outside the program.
#pragma once

#include "platform/HeapRelease.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/GeneratedMessages.h"
#include "tests/support/ScratchFolder.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace Bench {

namespace fs = std::filesystem;

struct HttpAnswer
{
    int status = 0;
    std::string head;
    // Points into bytes, the answer as received.
    std::string_view body;
    std::shared_ptr<char[]> bytes;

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

// The client keeps the memory it frees for its next answers. Otherwise the allocator gives a large
// answer's pages back once the answer before it is freed, and the arm that reads next pays for
// fresh pages: tens of milliseconds for a few megabytes on a machine short of free memory, charged
// to whichever floor or program happens to read after an answer still held.
inline const bool kClientKeepsFreedMemory = [] {
    Platform::KeepFreedMemoryUntilReleased();
    return true;
}();

// Reads an answer as a browser does: large receives, and once the head has come, the rest straight
// into a buffer sized from its Content-Length (to the connection's end without one).
inline HttpAnswer Receive(int fd)
{
    constexpr std::size_t kReceive = std::size_t{256} << 10;
    std::size_t capacity = kReceive;
    std::shared_ptr<char[]> data(new char[capacity]);
    std::size_t have = 0;
    std::size_t bodyStart = std::string::npos;
    std::size_t total = std::string::npos;
    const auto moveTo = [&](std::size_t size) {
        std::shared_ptr<char[]> larger(new char[size]);
        std::memcpy(larger.get(), data.get(), have);
        data = std::move(larger);
        capacity = size;
    };
    HttpAnswer answer;
    while (have < total) {
        if (have == capacity) {
            moveTo(capacity * 2);
        }
        const ssize_t n = ::recv(fd, data.get() + have, capacity - have, 0);
        if (n <= 0) {
            break;
        }
        have += static_cast<std::size_t>(n);
        if (bodyStart == std::string::npos) {
            const std::string_view received(data.get(), have);
            const auto split = received.find("\r\n\r\n");
            if (split == std::string_view::npos) {
                continue;
            }
            bodyStart = split + 4;
            answer.head = std::string(received.substr(0, split));
            const std::string length = answer.Header("Content-Length");
            if (!length.empty()) {
                total = bodyStart + std::stoul(length);
                if (total > capacity) {
                    moveTo(total);
                }
            }
        }
    }
    if (have > 12) {
        answer.status = static_cast<int>(std::strtol(data.get() + 9, nullptr, 10));
    }
    if (bodyStart != std::string::npos) {
        answer.body = std::string_view(data.get() + bodyStart, have - bodyStart);
    }
    answer.bytes = std::move(data);
    return answer;
}

inline HttpAnswer Send(std::uint16_t port, const std::string& request)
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
        answer = Receive(fd);
    }
    ::close(fd);
    return answer;
}

inline HttpAnswer Get(std::uint16_t port, const std::string& target)
{
    return Send(port, "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
}

using TestSupport::OpgenMessage;

// The address of the session's API call with argument text already percent-encoded.
inline std::string ApiTarget(const std::string& session, const std::string& function,
                             const std::string& encoded)
{
    return "/zul/api?" + session + "&func=" + function + "&args=" + encoded;
}

// The address that opens the file uploaded last as the session's document.
inline std::string OpenUploadTarget(const std::string& session)
{
    return ApiTarget(session, "loadMessageFromFile",
                     "%7B%22bestMatch%22%3Atrue%2C%22importFile%22%3Afalse%7D");
}

// Uploads the content under the file name into the session, as the browser does.
inline HttpAnswer Upload(std::uint16_t port, const std::string& session, const std::string& name,
                         const std::string& content)
{
    const std::string body = "--b0\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
                             "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content +
                             "\r\n--b0--\r\n";
    return Send(port, "POST /zul/upload?" + session +
                          " HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                          "Content-Type: multipart/form-data; boundary=b0\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body);
}

// Resident kilobytes of the program's first engine child, found by its parent id.
inline double EngineResidentKb(pid_t program)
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

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// How the time of a step grows with its size: the medians of a small and a large case timed in turn,
// and the exponent k of time ~ size^k between them (1 for time in proportion to the size, 2 for a
// quadratic step).
struct Growth
{
    double small = 0;
    double large = 0;
    double exponent = 0;
};

// Times the small case, then the large one, rounds times (each timing in milliseconds, negative for
// a failure); nothing when one failed. sizeRatio is the large case's size over the small one's.
template <typename TimeSmall, typename TimeLarge>
std::optional<Growth> MeasureGrowth(int rounds, double sizeRatio, TimeSmall smallCase, TimeLarge largeCase)
{
    std::vector<double> small;
    std::vector<double> large;
    for (int round = 0; round < rounds; ++round) {
        small.push_back(smallCase());
        large.push_back(largeCase());
        if (small.back() < 0 || large.back() < 0) {
            return std::nullopt;
        }
    }
    Growth growth{Median(small), Median(large), 0};
    growth.exponent = std::log(growth.large / growth.small) / std::log(sizeRatio);
    return growth;
}

// The program in console mode in a scratch folder; killed at the end.
class Program
{
public:
    Program() : program_(Start(folder_)) { port_ = program_.WaitForUrlPort(std::chrono::seconds(10)); }

    std::uint16_t Port() const { return port_; }
    // The scratch folder: "configuration.txt", "root", "tmp".
    const fs::path& Folder() const { return folder_.Path(); }
    pid_t Pid() const { return program_.Pid(); }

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

    // A new session with the text uploaded as a message file and opened as its document, as the
    // browser does; "" when the upload or the opening failed.
    std::string SessionWithMessage(const std::string& text) const
    {
        std::string session = CreateSession();
        if (Upload(port_, session, "big.tlx", text).status != 200 ||
            Get(port_, OpenUploadTarget(session)).status != 200) {
            return "";
        }
        return session;
    }

private:
    // Writes the configuration into the folder and answers how the program starts there.
    static TestSupport::ChildProgram::Start Start(const TestSupport::ScratchFolder& folder)
    {
        const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
        fs::create_directories(folder / "root");
        fs::create_directories(folder / "tmp");
        std::ofstream(folder / "configuration.txt") << "DLL: " << (bin / "libtealconfig.so").string()
                                                    << "\nOptions: Shared=" << (folder / "shared").string()
                                                    << ";Personal=" << (folder / "personal").string() << "\n";
        TestSupport::ChildProgram::Start start;
        start.program = bin / "tealproxy";
        start.words = {"-f", (folder / "root").string(), "--log", (folder / "teal.log").string()};
        start.folder = folder.Path();
        start.leftOut = {"TMPDIR=", "TEAL_TEST_ENGINE="};
        start.environment = {"TMPDIR=" + (folder / "tmp").string()};
        return start;
    }

    TestSupport::ScratchFolder folder_{"teal-bench"};
    TestSupport::ChildProgram program_; // ends before its folder goes
    std::uint16_t port_ = 0;
};

} // namespace Bench
