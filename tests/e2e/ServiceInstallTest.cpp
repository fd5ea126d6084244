// --install and --uninstall as an operator runs them, with the unit folder moved to a scratch folder
// (TEAL_SYSTEMD_UNIT_DIR): the unit runs the program as an unprivileged account, on demand, with the
// command line it was installed with; the program says where it wrote the unit and how the service
// is started (and what it removed), and a failure says why in the system's words, and what to do where
// there is one way on, and ends with exit code 1. A home folder or log the service could not write
// (everything but its state and log folders is read-only to its account) is refused before any unit
// is written.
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
    // The folders the service writes lie below its state and log folders, which systemd makes at
    // its start: the installer neither enters nor writes them. A relative log lies in the home the
    // service enters.
    EndedRun run =
        Run({"--install", "-f", "/a b", "--debug", "1", "--home", "/var/lib/tealproxy/shared files", "--log",
             "/var/log/tealproxy/teal.log", "-e", "../perf.log"},
            Units());
    ASSERT_EQ(run.exitCode, std::optional<int>(0)) << run.output;
    EXPECT_EQ(run.output, "Installed the systemd unit " + Unit().string() +
                              "\nStart the service with: systemctl start TEALQuillset\n");

    const std::string unit = ReadFile(Unit());
    const std::string program = std::filesystem::canonical(TEAL_BINARY_DIR "/bin/tealproxy").string();
    for (const std::string& line : {
             "\nExecStart=\"" + program +
                 "\" --service -f \"/a b\" --debug 1 --home \"/var/lib/tealproxy/shared files\" --log "
                 "/var/log/tealproxy/teal.log -e ../perf.log\n",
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

struct UnwritableFolder
{
    const char* name;
    std::vector<std::string> words; // after --install
    std::string named;              // how the refusal names the option and its path
    std::string without;            // what the service uses without the option
};

void PrintTo(const UnwritableFolder& row, std::ostream* out)
{
    *out << row.name;
}

class ServiceInstallRefusal : public ServiceInstall, public ::testing::WithParamInterface<UnwritableFolder>
{
};

INSTANTIATE_TEST_SUITE_P(
    Folders, ServiceInstallRefusal,
    ::testing::Values(
        UnwritableFolder{
            "HomeOutside",
            {"--server", "-g", "-p", "8182", "--home", "/srv/teal/logistics", "-f", "/srv/teal/gui"},
            "--home /srv/teal/logistics",
            "; without --home the browsers' files go to /var/lib/tealproxy/home"},
        // The unit starts the service in the folder the command line was given in.
        UnwritableFolder{"HomeRelative", {"--home", "home"}, "--home home ({folder}/home)", ""},
        UnwritableFolder{
            "HomeTheStateFolderItself", {"--home", "/var/lib/tealproxy/"}, "--home /var/lib/tealproxy/", ""},
        UnwritableFolder{"HomeLeavingTheStateFolder",
                         {"--home", "/var/lib/tealproxy/../x"},
                         "--home /var/lib/tealproxy/../x",
                         ""},
        UnwritableFolder{"LogRelative",
                         {"--log", "teal.log"},
                         "--log teal.log ({folder}/teal.log)",
                         "; without --log the log goes to /var/log/tealproxy/TealProxy.log"},
        UnwritableFolder{"LogOutside", {"--log", "/var/log/teal.log"}, "--log /var/log/teal.log", ""},
        UnwritableFolder{"PerformanceLogOutside",
                         {"-e", "/var/lib/tealproxy-perf.log"},
                         "-e /var/lib/tealproxy-perf.log",
                         ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(ServiceInstallRefusal, NamesTheFoldersTheServiceMayWriteAndWritesNoUnit)
{
    std::vector<std::string> words{"--install"};
    words.insert(words.end(), GetParam().words.begin(), GetParam().words.end());
    const EndedRun run = Run(words, Units());
    EXPECT_EQ(run.exitCode, std::optional<int>(1)) << run.output;
    std::string named = GetParam().named;
    if (const auto at = named.find("{folder}"); at != std::string::npos) {
        named.replace(at, 8, installation_.Folder().string());
    }
    const std::string reason =
        "Cannot install the service: " + named +
        " lies outside the folders the service may write, below /var/lib/tealproxy (its "
        "state folder) and /var/log/tealproxy (its log folder)" +
        GetParam().without;
    EXPECT_NE(run.output.find(reason + (GetParam().without.empty() ? "" : "\n")), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
    EXPECT_FALSE(std::filesystem::exists(Unit()));
    EXPECT_FALSE(std::filesystem::exists(installation_.Folder() / "teal.log"));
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
