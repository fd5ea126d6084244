// The console front end started by a launcher: the start URL goes over a local connection, and the
// launcher closing it ends the front end.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <regex>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace E2e;
using namespace std::chrono_literals;

// The launcher's end of the link: a loopback listener and the one connection it accepts.
class Launcher
{
public:
    Launcher() = default;
    ~Launcher() { CloseLink(); }
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    std::uint16_t Port() const { return listener_.Port(); }

    // Accepts the front end's connection and reads what it sends within the time.
    std::string Receive(std::chrono::milliseconds limit)
    {
        if (!listener_.Pending(limit)) {
            return {};
        }
        link_ = ::accept4(listener_.Descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
        std::string bytes;
        pollfd data{link_, POLLIN, 0};
        while (::poll(&data, 1, 300) > 0) {
            char buffer[512];
            const ssize_t n = ::recv(link_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    }
    void CloseLink()
    {
        if (link_ >= 0) {
            ::close(link_);
            link_ = -1;
        }
    }

private:
    LoopbackListener listener_;
    int link_ = -1;
};

TEST(LauncherLink, TheLauncherGetsTheUrlAloneAndItsCloseEndsTheProgram)
{
    const Installation installation;
    Launcher launcher;
    Program program(installation,
                    {"-f", installation.Root().string(), "--log", installation.LogFile().string(),
                     "--standalone", std::to_string(launcher.Port())});
    const std::string url = launcher.Receive(10s);
    ASSERT_TRUE(std::regex_match(url, std::regex(R"(http://127\.0\.0\.1:\d+/forms\.html)"))) << url;
    const auto port = static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
    EXPECT_EQ(Get(port, "/forms.html").status, 200);
    EXPECT_EQ(Get(port, "/zul/createSession").status, 200);

    launcher.CloseLink();
    EXPECT_EQ(program.WaitForExit(5s), std::optional<int>(0));
    EXPECT_EQ(program.Output().find("http://"), std::string::npos) << program.Output();
}

TEST(LauncherLink, ListeningOnEveryInterfaceStillPrintsTheLoopbackUrl)
{
    const Installation installation;
    Program program(installation, {"-g", "-n", "-f", installation.Root().string(), "--log",
                                   installation.LogFile().string()});
    program.WaitForUrlPort();
    EXPECT_TRUE(std::regex_match(program.FirstLine(), std::regex(R"(http://127\.0\.0\.1:\d+/forms\.html)")))
        << program.FirstLine();
}

} // namespace
