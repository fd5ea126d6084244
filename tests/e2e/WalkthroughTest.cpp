// The walkthrough of WebServer/README.md ("The HTTP API"), its commands run as written, under dash
// and under bash, from the root of the source tree against a server started as it starts one: only
// its first line, the server's address, names the test's port instead of 8181. Each step answers as
// its comment says; "pause" answers at once and leaves the session there for the steps after it.
#include "tests/e2e/RealEngineSession.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/FileText.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace {

using namespace E2e;
using namespace std::chrono_literals;

constexpr const char* kServerLine = "base=http://127.0.0.1:8181\n";

// The commands of the walkthrough: its sh block that starts with the server's address.
std::string WalkthroughCommands()
{
    const std::string readme = TestSupport::ReadFile(TestSupport::SourceFolder() / "WebServer" / "README.md");
    const std::size_t start = readme.find(std::string("```sh\n") + kServerLine);
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t first = start + 6;
    const std::size_t end = readme.find("\n```", first);
    return end == std::string::npos ? std::string() : readme.substr(first, end + 1 - first);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class Walkthrough : public RealEngineSession, public ::testing::WithParamInterface<const char*>
{
protected:
    std::vector<std::string> ProgramWords() override { return ServerRunWords(); }
};

INSTANTIATE_TEST_SUITE_P(Shells, Walkthrough, ::testing::Values("sh", "bash"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(Walkthrough, EveryStepAnswersAsItsCommentSays)
{
    std::string commands = WalkthroughCommands();
    ASSERT_FALSE(commands.empty()) << "no sh block starting with " << kServerLine
                                   << " in WebServer/README.md";
    commands.replace(0, std::string(kServerLine).size(),
                     "base=http://127.0.0.1:" + std::to_string(port_) + "\n");
    const std::filesystem::path script = installation_.Folder() / "walkthrough.sh";
    std::ofstream(script) << commands;

    TestSupport::ChildProgram::Start start;
    start.program = std::string("/bin/") + GetParam();
    start.words = {script.string()};
    start.folder = TestSupport::SourceFolder();
    start.leftOut = {"TMPDIR="};
    start.environment = {"TMPDIR=" + (installation_.Folder() / "tmp").string()};
    start.errorsToOutput = true;
    TestSupport::ChildProgram shell(start);
    ASSERT_EQ(shell.WaitForExit(300s), std::optional<int>(0)) << shell.Output();
    const std::vector<std::string> lines = Lines(shell.Output());
    ASSERT_GE(lines.size(), 2U) << shell.Output();

    // The files' folder, then the pause's status, at once: a poll that holds nothing open.
    EXPECT_EQ(lines[1], "200") << shell.Output();
    // Every status printed is a success, the kill at the end included: the session lasted.
    int statuses = 0;
    for (const std::string& line : lines) {
        if (line.size() == 3 &&
            std::all_of(line.begin(), line.end(), [](unsigned char c) { return std::isdigit(c); })) {
            EXPECT_EQ(line, "200") << shell.Output();
            ++statuses;
        }
    }
    EXPECT_EQ(statuses, 14) << shell.Output();
    EXPECT_EQ(lines.back(), "200") << shell.Output();
    // What the comments say the text and the files hold.
    const std::vector<std::string> shown{
        "EXER/NORTHERN LANTERN 26/NL27//",
        "EXER/NORTHERN LANTERN 26/NL26//",
        "{\"uri\":\"zul/pdf/OPGEN.pdf\"}",
        "EXER/NORTHERN LANTERN 26/NL26//",
        R"({"identifier": "SITREP", "baseline": "APP-11(C) CHANGE01", "basicTemplate": "SITREP"})",
        "OPER/SILENT HARBOUR/CTF 471 OPLAN 7//",
        "{}",
    };
    auto next = lines.begin();
    for (const std::string& line : shown) {
        next = std::find(next, lines.end(), line);
        ASSERT_NE(next, lines.end()) << "\"" << line << "\" not shown in its place:\n" << shell.Output();
    }
    EXPECT_NE(shell.Output().find("filename=\"report.ad3\""), std::string::npos) << shell.Output();
    EXPECT_TRUE(std::filesystem::is_regular_file(installation_.Folder() / "home" / "report.ad3"));
}

} // namespace
