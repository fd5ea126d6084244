/*
 * Checks how service units are written for systemd. QuoteExecArgument escapes one command word,
 * and RenderServiceUnit builds unit text from a UnitDescription. UnitFolderStore creates, finds
 * and removes unit files in one folder and answers with errno values. UnitFolder takes that folder
 * from an environment variable, with a default. Folder tests run in a scratch folder removed on
 * tear down.
 */
#include "platform/service/SystemdUnit.h"

#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Platform::Service;

struct QuoteCase
{
    std::string word;
    std::string quoted;
};

TEST(SystemdUnitTest, QuotesWordsTheWayTheManagerReadsThem)
{
    // Plain words stay bare, with % and $ doubled. A space, quote, backslash, control character,
    // semicolon or the empty word brings double quotes, with quote, backslash, newline and tab
    // escaped inside. For example, "50% of $x y" becomes "50%% of $$x y" in quotes.
    const QuoteCase cases[] = {
        {"--service", "--service"},
        {"-f", "-f"},
        {"/a b", "\"/a b\""},
        {"", "\"\""},
        {"100%", "100%%"},
        {"$HOME", "$$HOME"},
        {"a \"q\"", "\"a \\\"q\\\"\""},
        {"c:\\x", "\"c:\\\\x\""},
        {"50% of $x y", "\"50%% of $$x y\""},
        {"line\nbreak", "\"line\\nbreak\""},
        {"tab\there", "\"tab\\there\""},
        {";", "\";\""},
        {"it's", "\"it's\""},
    };
    for (const QuoteCase& c : cases) {
        EXPECT_EQ(QuoteExecArgument(c.word), c.quoted) << c.word;
    }
    // The second argument quotes a word even when it needs no quotes.
    EXPECT_EQ(QuoteExecArgument("/usr/bin/tealproxy", true), "\"/usr/bin/tealproxy\"");
}

TEST(SystemdUnitTest, RendersAnOnDemandSimpleService)
{
    // user and both folders start empty, and openFiles and startAutomatically keep their defaults,
    // which render no LimitNOFILE line and no [Install] section.
    UnitDescription unit{.description = "TEAL Quillset service",
                         .command = {"/opt/my app/tealproxy", "--service", "-f", "/a b"},
                         .workingDirectory = "/srv/100%",
                         .user = {},
                         .stateDirectory = {},
                         .logsDirectory = {}};
    const std::string text = RenderServiceUnit(unit);
    EXPECT_NE(text.find("[Unit]\nDescription=TEAL Quillset service\n"), std::string::npos);
    EXPECT_NE(text.find("\nType=simple\n"), std::string::npos);
    EXPECT_NE(text.find("\nExecStart=\"/opt/my app/tealproxy\" --service -f \"/a b\"\n"), std::string::npos);
    // A working directory is escaped like ExecStart words, so /srv/100% is written as /srv/100%%.
    EXPECT_NE(text.find("\nWorkingDirectory=/srv/100%%\n"), std::string::npos);
    EXPECT_NE(text.find("\nKillMode=control-group\n"), std::string::npos);
    EXPECT_EQ(text.find("[Install]"), std::string::npos);
    // Empty state and log folders write no StateDirectory or LogsDirectory line.
    EXPECT_EQ(text.find("Directory=tealproxy"), std::string::npos);
    // Without an account named, the service runs as an unprivileged one of its own.
    EXPECT_NE(text.find("\nDynamicUser=yes\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\nUser="), std::string::npos) << text;

    unit.stateDirectory = "tealproxy";
    unit.logsDirectory = "teal%logs";
    const std::string withFolders = RenderServiceUnit(unit);
    EXPECT_NE(withFolders.find("\nStateDirectory=tealproxy\nLogsDirectory=teal%%logs\n"), std::string::npos)
        << withFolders;

    unit.user = "teal";
    const std::string withUser = RenderServiceUnit(unit);
    EXPECT_NE(withUser.find("\nUser=teal\n"), std::string::npos) << withUser;
    // Naming an account replaces DynamicUser with a User line.
    EXPECT_EQ(withUser.find("DynamicUser"), std::string::npos) << withUser;
    EXPECT_EQ(withUser.find("LimitNOFILE"), std::string::npos) << withUser;

    unit.openFiles = 65536;
    EXPECT_NE(RenderServiceUnit(unit).find("\nLimitNOFILE=65536\n"), std::string::npos);

    unit.startAutomatically = true;
    EXPECT_NE(RenderServiceUnit(unit).find("\n[Install]\nWantedBy=multi-user.target\n"), std::string::npos);

    unit.workingDirectory = "/srv/a\nb";
    // A newline inside a value cannot be written as one unit line, so rendering throws instead.
    EXPECT_THROW(RenderServiceUnit(unit), std::invalid_argument);
}

class UnitFolderStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { folder_ = TestSupport::MakeScratchFolder("unitstore"); }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
};

TEST_F(UnitFolderStoreTest, CreatesOnceFindsAndRemoves)
{
    UnitFolderStore store(folder_);
    // CheckFolder, Find, Create and Remove answer 0 on success or an errno value, as in ENOENT for
    // an absent unit and EEXIST for one already there.
    EXPECT_EQ(store.CheckFolder(true), 0);
    EXPECT_FALSE(store.IsManagerFolder());
    EXPECT_EQ(store.Find("svc"), ENOENT);
    EXPECT_EQ(store.Create("svc", "text\n"), 0);
    EXPECT_EQ(store.Find("svc"), 0);
    // The unit is stored as its name plus ".service" inside the folder.
    EXPECT_EQ(TestSupport::ReadFile(folder_ / "svc.service"), "text\n");

    // An existing unit is never overwritten.
    EXPECT_EQ(store.Create("svc", "other\n"), EEXIST);
    EXPECT_EQ(store.Remove("svc"), 0);
    EXPECT_EQ(store.Remove("svc"), ENOENT);
}

TEST_F(UnitFolderStoreTest, ReportsAMissingOrPlainFileFolder)
{
    EXPECT_EQ(UnitFolderStore(folder_ / "missing").CheckFolder(true), ENOENT);
    std::ofstream(folder_ / "plain") << "x";
    EXPECT_EQ(UnitFolderStore(folder_ / "plain").CheckFolder(true), ENOTDIR);
    // The manager's own folder is recognised even with a trailing slash.
    EXPECT_TRUE(UnitFolderStore("/etc/systemd/system/").IsManagerFolder());
}

TEST(SystemdUnitTest, FolderComesFromTheEnvironment)
{
    ::setenv(kUnitFolderVariable, "/tmp/units", 1);
    EXPECT_EQ(UnitFolder(), "/tmp/units");
    ::setenv(kUnitFolderVariable, "", 1);
    EXPECT_EQ(UnitFolder(), kDefaultUnitFolder);
    ::unsetenv(kUnitFolderVariable);
    EXPECT_EQ(UnitFolder(), kDefaultUnitFolder);
}

} // namespace
