// No request under any of the four file verbs reads a byte from outside its root, however the
// path is written.
#include "base/config/ConfigKeys.h"
#include "tests/e2e/ConsoleFixture.h"
#include "tests/e2e/TraversalTable.h"

#include <fstream>

namespace {

using namespace E2e;

constexpr const char* kSecret = "SECRET-BYTES";

class PathTraversal : public ConsoleProgram
{
protected:
    void SetUp() override
    {
        // Every root has a neighbour "secret.txt" one level up and the installation has one more.
        const std::filesystem::path folder = installation_.Folder();
        std::filesystem::create_directories(folder / "data" / "help" / "en");
        std::filesystem::create_directories(folder / "custom");
        std::ofstream(folder / "data" / "help" / "en" / "page.html") << "HELP";
        std::ofstream(folder / "custom" / "view.htm") << "VIEW";
        for (const auto& place : {folder, folder / "data", folder / "tmp", folder / "tmp" / "TealProxy"}) {
            std::ofstream(place / "secret.txt") << kSecret;
        }
        installation_.SetConfig(ConfigKeys::TEALData, (folder / "data").string());
        installation_.SetConfig(ConfigKeys::TEALDir, (folder / "custom").string());
        ConsoleProgram::SetUp();
    }
};

TEST_F(PathTraversal, NothingOutsideTheRootIsServed)
{
    const BrowserSession session = CreateSession();
    // The roots answer at all: one file each.
    EXPECT_EQ(Get(port_, "/zul/help/help/en/page.html").body, "HELP");
    EXPECT_EQ(Get(port_, "/zul/custom/view.htm").body, "VIEW");

    const std::string prefixes[] = {"",
                                    "/zul/help",
                                    "/zul/help/1/" + session.key + "/1",
                                    "/zul/cpk",
                                    "/zul/cpk/" + session.key,
                                    "/zul/custom",
                                    "/zul/pdf"};
    for (const std::string& prefix : prefixes) {
        for (const std::string_view tail : kTraversalTails) {
            std::string target = prefix + std::string(tail);
            if (prefix == "/zul/pdf") {
                target += "?" + session.Query();
            }
            const Answer answer = Get(port_, target);
            EXPECT_EQ(answer.body.find(kSecret), std::string::npos) << target;
            // A help page that is not there is answered by the session's engine with a placeholder.
            if (!prefix.starts_with("/zul/help/1/")) {
                EXPECT_NE(answer.status, 200) << target;
            }
        }
    }
}

} // namespace
