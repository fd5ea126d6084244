// Who a console server answers: only the user who started it, only under this machine's own
// names, and only with files that lie inside their folders once links are resolved.
#include "base/config/ConfigKeys.h"
#include "tests/e2e/ConsoleFixture.h"

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace E2e {
namespace {

namespace fs = std::filesystem;

// The status of a GET sent from a child process running as another user; -1 when it failed.
int StatusAsOtherUser(std::uint16_t port, const std::string& target, uid_t uid, gid_t gid)
{
    const std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    int result[2];
    if (::pipe(result) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        char answer[16] = {};
        if (::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
            ::setresuid(uid, uid, uid) == 0) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(request.size())) {
                ssize_t got = 0;
                while (got < 12) {
                    const ssize_t n = ::recv(fd, answer + got, 12 - static_cast<std::size_t>(got), 0);
                    if (n <= 0) {
                        break;
                    }
                    got += n;
                }
            }
        }
        (void)::write(result[1], answer, 12);
        ::_exit(0);
    }
    ::close(result[1]);
    char answer[13] = {};
    const ssize_t got = ::read(result[0], answer, 12);
    ::close(result[0]);
    ::waitpid(child, nullptr, 0);
    // "HTTP/1.0 403"
    return got == 12 ? std::atoi(answer + 9) : -1;
}

TEST_F(ConsoleProgram, AnotherUserOfThisMachineIsRefused)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    EXPECT_EQ(Get(port_, "/zul/custom//etc/hostname").status, 200);
    EXPECT_EQ(StatusAsOtherUser(port_, "/zul/custom//etc/shadow", 65534, 65534), 403);
    EXPECT_EQ(StatusAsOtherUser(port_, "/zul/createSession", 65534, 65534), 403);
}

TEST_F(ConsoleProgram, SymbolicLinksOutOfTheirFolderAreNotFollowed)
{
    fs::create_symlink("/etc/hostname", installation_.Root() / "link-to-secret.txt");
    fs::create_symlink("forms.html", installation_.Root() / "inside.html");
    EXPECT_EQ(Get(port_, "/link-to-secret.txt").status, 404);
    EXPECT_EQ(Get(port_, "/inside.html").status, 200);

    const BrowserSession session = CreateSession();
    fs::path sessionFolder;
    for (const auto& process : fs::directory_iterator(installation_.TemporaryBase())) {
        if (fs::exists(process.path() / session.key)) {
            sessionFolder = process.path() / session.key;
        }
    }
    ASSERT_FALSE(sessionFolder.empty());
    fs::create_symlink("/etc", sessionFolder / "link");
    EXPECT_EQ(Get(port_, "/zul/cpk/" + session.key + "/link/hostname").status, 404);
    EXPECT_EQ(Get(port_, "/zul/pdf/link/hostname?" + session.Query()).status, 404);
}

class GlobalConsoleProgram : public ConsoleProgram
{
protected:
    void SetUp() override { Start({"-g"}); }
};

// What names this server or a session only by halves is refused: a page of another scheme on this
// host and port, a Host that names nothing, and the session's cookie sent twice (the second one
// planted with another path by a page of another port of this host).
TEST_F(ConsoleProgram, OriginsOfAnotherSchemeEmptyHostsAndRepeatedSessionCookiesAreRefused)
{
    const BrowserSession session = CreateSession();
    const std::string own = "127.0.0.1:" + std::to_string(port_);
    const std::string call = "/zul/api?SessionId=" + session.id + "&func=echo&args=1";
    const std::string cookie = "Cookie: SessionMagic" + session.id + "=" + session.key;
    EXPECT_EQ(Get(port_, call + "&SessionKey=" + session.key, {"Origin: http://" + own}).status, 200);
    EXPECT_EQ(Get(port_, call + "&SessionKey=" + session.key, {"Origin: https://" + own}).status, 403);
    for (const std::vector<std::string>& hosts : std::vector<std::vector<std::string>>{
             {"Host:"}, {"Host: "}, {"Host:", "Host: " + own}, {"Host: " + own, "Host: "}}) {
        EXPECT_EQ(Get(port_, call + "&SessionKey=" + session.key, hosts).status, 400) << hosts.front();
    }
    // The editor's own page (same-origin) names its session by the cookie alone.
    const std::string sameOrigin = "Sec-Fetch-Site: same-origin";
    EXPECT_EQ(Get(port_, call, {cookie, sameOrigin}).status, 200);
    EXPECT_EQ(
        Get(port_, call, {cookie + "; SessionMagic" + session.id + "=Chosen0Key0By0Me", sameOrigin}).status,
        400);
}

TEST_F(GlobalConsoleProgram, ForeignHostIsRefused)
{
    EXPECT_EQ(Get(port_, "/zul/custom//etc/hostname", {"Host: attacker.example"}).status, 403);
    EXPECT_EQ(Get(port_, "/zul/createSession", {"Host: attacker.example:80"}).status, 403);
    EXPECT_EQ(Get(port_, "/zul/createSession", {"Host: localhost:" + std::to_string(port_)}).status, 200);
    // The log names the Host that was refused.
    EXPECT_NE(
        installation_.Log().find("the Host \"attacker.example:80\" is not a name this server answers to"),
        std::string::npos)
        << installation_.Log();
}

} // namespace
} // namespace E2e

namespace E2e {
namespace {

TEST(ServerModeCustomFiles, CustomFilesComeFromTheSharedDataFolder)
{
    Installation installation;
    const fs::path data = installation.Folder() / "data";
    fs::create_directories(data / "shared");
    std::ofstream(data / "shared" / "view.htm") << "SHARED VIEW";
    installation.SetConfig(ConfigKeys::TEALData, data.string());
    const std::uint16_t port = FreePort();
    Program program(installation, {"--server", "-p", std::to_string(port), "-f", installation.Root().string(),
                                   "--log", installation.LogFile().string()});
    ASSERT_EQ(program.WaitForUrlPort(), port);
    const Answer answer = Get(port, "/zul/custom/view.htm");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "SHARED VIEW");
}

} // namespace
} // namespace E2e
