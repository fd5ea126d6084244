// The reverse proxy of README.md ("Running as a server"), run as written: Debian's nginx terminates
// TLS in front of a server that listens on 127.0.0.1 only and names the proxy in
// Server/TrustedProxies (the settings file the README shows). Only the ports and the certificate's
// files are the test's own. Browsers reach it over HTTPS from addresses of 127.0.0.0/8 of their own.
#include "base/config/ConfigKeys.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/FileText.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using namespace E2e;
namespace fs = std::filesystem;

constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr const char* kSite = "teal.example.org";

// The README's block of that kind that follows the text ("" when there is none).
std::string ReadmeBlock(const std::string& after, const std::string& kind)
{
    const std::string readme = TestSupport::ReadFile(TestSupport::SourceFolder() / "README.md");
    const std::size_t place = readme.find(after);
    const std::size_t start = place == std::string::npos ? place : readme.find("```" + kind + "\n", place);
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t first = start + 4 + kind.size();
    const std::size_t end = readme.find("\n```", first);
    return end == std::string::npos ? std::string() : readme.substr(first, end + 1 - first);
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with)
{
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

// What the command writes to its standard output.
std::string Output(const std::string& command)
{
    std::string text;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    std::array<char, 4096> buffer{};
    for (std::size_t read = 0;
         pipe && (read = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;) {
        text.append(buffer.data(), read);
    }
    return text;
}

class ReverseProxy : public ::testing::Test
{
protected:
    // An HTTPS request through the proxy from the browser's address: the answer's head, then its
    // status alone on the last line.
    std::string Https(const std::string& browser, const std::string& target, const std::string& headers = {})
    {
        return Output("curl -sk -D - -o /dev/null -w '%{http_code}' --interface " + browser + " --resolve " +
                      kSite + ":" + std::to_string(proxyPort_) + ":127.0.0.1 " + headers + " 'https://" +
                      kSite + ":" + std::to_string(proxyPort_) + target + "'");
    }
    static std::string Status(const std::string& answer) { return answer.substr(answer.size() - 3); }
    static std::string Session(const std::string& answer)
    {
        const auto header = [&](const std::string& name) {
            const std::size_t at = answer.find(name + ": ");
            return at == std::string::npos
                       ? std::string()
                       : answer.substr(at + name.size() + 2, answer.find('\r', at) - at - name.size() - 2);
        };
        return "SessionId=" + header("Zul-SessionId") + "&SessionKey=" + header("Zul-SessionKey");
    }

    Installation installation_;
    std::uint16_t proxyPort_ = 0;
};

TEST_F(ReverseProxy, TheReadmesConfigurationServesBrowsersOverHttpsEachAsItself)
{
    ASSERT_TRUE(fs::exists(kNginx)) << "nginx is not installed: scripts/setup installs it";
    const std::string settings = ReadmeBlock("Server/TrustedProxies` names", "xml");
    std::string site = ReadmeBlock("/etc/nginx/conf.d/teal.conf", "nginx");
    ASSERT_FALSE(settings.empty() || site.empty()) << "no xml and nginx blocks in README.md's reverse proxy";
    std::ofstream(installation_.Folder() / "shared" / "Shared.Server.xml") << settings;
    // One session for each browser: the browsers behind the proxy count apart.
    installation_.SetConfigNumber(ConfigKeys::MaxSessionsPerClient, 1);

    const fs::path proxy = installation_.Folder() / "nginx";
    fs::create_directories(proxy);
    ASSERT_EQ(
        std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                     "-subj /CN=" +
                     std::string(kSite) + " -keyout " + (proxy / "site.key").string() + " -out " +
                     (proxy / "site.pem").string() + " 2>/dev/null")
                        .c_str()),
        0);
    const std::uint16_t serverPort = FreePort();
    proxyPort_ = FreePort();
    ReplaceAll(site, "listen 443", "listen 127.0.0.1:" + std::to_string(proxyPort_));
    ReplaceAll(site, "8181", std::to_string(serverPort));
    ReplaceAll(site, "/etc/ssl/certs/" + std::string(kSite) + ".pem", (proxy / "site.pem").string());
    ReplaceAll(site, "/etc/ssl/private/" + std::string(kSite) + ".key", (proxy / "site.key").string());
    std::string temporary;
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
        temporary += std::string(kind) + "_temp_path " + (proxy / kind).string() + ";\n";
    }
    std::ofstream(proxy / "nginx.conf")
        << "daemon off;\nmaster_process off;\npid " << (proxy / "nginx.pid").string()
        << ";\nevents {}\nhttp {\naccess_log off;\n"
        << temporary << site << "}\n";

    Program server(installation_, ServerWords(installation_, serverPort));
    ASSERT_EQ(server.WaitForUrlPort(), serverPort);
    TestSupport::ChildProgram::Start start;
    start.program = kNginx;
    start.words = {
        "-p", proxy.string(), "-c", (proxy / "nginx.conf").string(), "-e", (proxy / "error.log").string()};
    start.folder = proxy;
    start.errorsToOutput = true;
    TestSupport::ChildProgram nginx(start);
    ASSERT_TRUE(Eventually([&] { return Get(proxyPort_, "/").status != 0; }))
        << TestSupport::ReadFile(proxy / "error.log");

    const std::string first = Https("127.0.0.2", "/zul/createSession");
    ASSERT_EQ(Status(first), "200") << first << TestSupport::ReadFile(proxy / "error.log");
    EXPECT_EQ(Status(Https("127.0.0.3", "/zul/createSession")), "200");
    EXPECT_EQ(Status(Https("127.0.0.2", "/zul/createSession")), "503");

    // The editor's own pages call from their https origin; another site's page changes nothing.
    const std::string call = "/zul/api?" + Session(first) + "&func=echo&args=%7B%7D";
    const std::string own =
        "-H 'Origin: https://" + std::string(kSite) + "' -H 'Sec-Fetch-Site: same-origin'";
    EXPECT_EQ(Status(Https("127.0.0.2", call, "-d '' " + own)), "200");
    EXPECT_EQ(Status(Https("127.0.0.2", call, "-d '' -H 'Origin: https://elsewhere.example'")), "403");
}

} // namespace
