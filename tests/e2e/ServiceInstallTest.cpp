// --install and --uninstall as an operator runs them, with the unit folder moved to a scratch folder
// (TEAL_SYSTEMD_UNIT_DIR): the unit runs the program as an unprivileged account, on demand, with the
// command line it was installed with; the program says where it wrote the unit and how the service
// is started (and what it removed), and a failure says why in the system's words, and what to do where
// there is one way on, and ends with exit code 1.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace E2e;

class ServiceInstall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(Units());
        std::filesystem::create_directory(installation_.Folder() / "home");
    }
    EndedRun Run(const std::vector<std::string>& words, const std::filesystem::path& units)
    {
        return RunToEnd(installation_, words, {"TEAL_SYSTEMD_UNIT_DIR=" + units.string()});
    }
    std::filesystem::path Units() const { return installation_.Folder() / "units"; }
    std::filesystem::path Unit() const { return Units() / "TEALQuillset.service"; }

    Installation installation_;
};

TEST_F(ServiceInstall, WritesAnUnprivilegedOnDemandUnitAndSaysWhereAndHowItStarts)
{
    EndedRun run = Run({"--install", "-f", "/a b", "--debug", "1", "--home", "home"}, Units());
    ASSERT_EQ(run.exitCode, std::optional<int>(0)) << run.output;
    EXPECT_EQ(run.output, "Installed the systemd unit " + Unit().string() +
                              "\nStart the service with: systemctl start TEALQuillset\n");

    const std::string unit = ReadFile(Unit());
    const std::string program = std::filesystem::canonical(TEAL_BINARY_DIR "/bin/tealproxy").string();
    for (const std::string& line : {
             "\nExecStart=\"" + program + "\" --service -f \"/a b\" --debug 1 --home home\n",
             "\nWorkingDirectory=" + installation_.Folder().string() + "\n",
             std::string("Description=TEAL Quillset service\n"),
             std::string("\nDynamicUser=yes\nStateDirectory=tealproxy\nLogsDirectory=tealproxy\n"),
             // A descriptor for every connection its pools let in, many times over.
             std::string("\nLimitNOFILE=65536\n"),
         }) {
        EXPECT_NE(unit.find(line), std::string::npos) << line << " missing in:\n" << unit;
    }
    EXPECT_EQ(unit.find("\nUser="), std::string::npos) << unit;
    // Started on demand: nothing starts it with the system.
    EXPECT_EQ(unit.find("[Install]"), std::string::npos) << unit;

    run = Run({"--install"}, Units());
    EXPECT_EQ(run.exitCode, std::optional<int>(1));
    EXPECT_EQ(run.output, "Cannot install the service: the unit file " + Unit().string() +
                              " cannot be created (17, File exists): the service is installed already;"
                              " tealproxy --uninstall removes it\n");
    EXPECT_EQ(ReadFile(Unit()), unit);

    run = Run({"--uninstall"}, Units());
    EXPECT_EQ(run.exitCode, std::optional<int>(0)) << run.output;
    EXPECT_EQ(run.output, "Removed the systemd unit " + Unit().string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(Unit()));

    run = Run({"--uninstall"}, Units());
    EXPECT_EQ(run.exitCode, std::optional<int>(1));
    EXPECT_EQ(run.output, "Cannot remove the service: the unit file " + Unit().string() +
                              " cannot be found (2, No such file or directory)\n");

    // Nothing is left in the shared temporary folder by these runs.
    EXPECT_TRUE(!std::filesystem::exists(installation_.TemporaryBase()) ||
                std::filesystem::is_empty(installation_.TemporaryBase()));
}

TEST_F(ServiceInstall, AUnitFolderThatIsNotThereIsNamed)
{
    const std::filesystem::path missing = installation_.Folder() / "missing";
    EndedRun run = Run({"--install"}, missing);
    EXPECT_EQ(run.exitCode, std::optional<int>(1));
    EXPECT_EQ(run.output, "Cannot install the service: the unit folder " + missing.string() +
                              " cannot be written (2, No such file or directory)\n");
    run = Run({"--uninstall"}, missing);
    EXPECT_EQ(run.exitCode, std::optional<int>(1));
    EXPECT_EQ(run.output, "Cannot remove the service: the unit folder " + missing.string() +
                              " cannot be read (2, No such file or directory)\n");
}

} // namespace
