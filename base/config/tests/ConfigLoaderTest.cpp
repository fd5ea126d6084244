/*
 * Checks each step the loader takes from a configuration file to a loaded plug-in. It parses the
 * two lines "DLL: <library>" and "Options: <text>", finds the file, resolves the library beside it
 * and loads it. When files must be trusted, it refuses a file that group or others can write. Each
 * test works in a fresh scratch folder with its own system log, and TearDown switches trust off
 * and removes the folder, so neither outlasts the test.
 */
#include "base/config/ConfigLoader.h"

#include "base/errors/Exception.h"
#include "base/log/SystemLog.h"
#include "platform/ModulePath.h"
#include "platform/SharedLibrary.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using Platform::GetModuleFilePath;
using Platform::LoadSharedLibrary;
using Platform::SharedLibraryReference;
using SystemLog::syslog_set_path;
using TealConfig::FindConfigurationFile;
using TealConfig::GetConfig;
using TealConfig::LoadConfiguration;
using TealConfig::ParseConfigurationFile;
using TealConfig::ResolvePluginPath;
using TealConfig::SetConfigurationFilesMustBeTrusted;

namespace {

class ConfigLoader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = TestSupport::MakeScratchFolder("config-loader");
        syslog_set_path((folder_ / "teal.syslog").string());
    }
    void TearDown() override
    {
        SetConfigurationFilesMustBeTrusted(false);
        std::filesystem::remove_all(folder_);
    }

    // Written in binary so that "\r\n" endings and a byte-order mark reach the parser exactly as
    // given.
    std::string Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(folder_ / name, std::ios::binary) << text;
        return (folder_ / name).string();
    }

    std::filesystem::path folder_;
};

// Gives the message of the IOException the parse throws, or empty when the file parses; any other
// exception escapes and fails the test.
std::string ParseError(const std::string& path)
{
    std::string library;
    std::string options;
    try {
        ParseConfigurationFile(path, library, options);
    } catch (const TEAL::IOException& error) {
        EXPECT_STREQ(error.Head()->File(), "ConfigLoader");
        return error.what();
    }
    return "";
}

} // namespace

TEST_F(ConfigLoader, ConfigurationFileLines)
{
    struct Case
    {
        std::string text;
        std::string error;
        std::string library;
        std::string options;
    };
    // 259 characters a line, whatever their bytes: "é" is two.
    const std::string longest = "DLL: " + std::string(253, 'a') + "\xC3\xA9";
    // longest holds 5 + 253 + 1 = 259 characters in 260 bytes and passes; one more 'a' makes 260
    // characters, the count this message reports.
    const std::string longLine = "its line 1 holds 260 characters, more than the 259 a line may hold";
    // Each says what to write.
    const std::string noLibrary =
        "its first line must name the configuration plug-in, as in \"DLL: libtealconfig.so\"";
    const std::string noOptions =
        "its second line must give the plug-in's options, as in \"Options: Shared=config\"";
    // Spaces after each prefix and at line ends are trimmed, a "\r" is dropped and lines after the
    // second are ignored; each prefix needs its space, so "DLL:lib.so" is refused; Options may be
    // empty, even at the end of the file. With "\r\n", "Options: Shared=" plus 243 slashes is 9 +
    // 7 + 243 = 259 characters and passes, while 248 slashes plus ";SharedReadOnly=1" make 9 + 7 +
    // 248 + 17 = 281.
    const Case cases[] = {
        {"DLL: lib.so\nOptions: Shared=/s\n", "", "lib.so", "Shared=/s"},
        {"DLL:   /opt/lib.so  \r\nOptions:  a b \r\nignored\n", "", "/opt/lib.so", "a b"},
        {"DLL: lib.so\nOptions: \n", "", "lib.so", ""},
        {"DLL: lib.so\nOptions: ", "", "lib.so", ""},
        {"DLL:lib.so\nOptions: x\n", noLibrary, "", ""},
        {"", noLibrary, "", ""},
        {"DLL: lib.so", noOptions, "", ""},
        {"DLL: lib.so\nOptions:x\n", noOptions, "", ""},
        {"DLL: lib.so\n", noOptions, "", ""},
        {longest + "\nOptions: x\n", "", longest.substr(5), "x"},
        {longest + "a\nOptions: x\n", longLine, "", ""},
        {"DLL: lib.so\r\nOptions: Shared=" + std::string(243, '/') + "\r\n", "", "lib.so",
         "Shared=" + std::string(243, '/')},
        {"DLL: lib.so\nOptions: Shared=" + std::string(248, '/') + ";SharedReadOnly=1\n",
         "its line 2 holds 281 characters, more than the 259 a line may hold", "", ""},
        // A byte-order mark before the first line, as editors on other systems write it.
        {"\xEF\xBB\xBF"
         "DLL: lib.so\r\nOptions: x\r\n",
         "", "lib.so", "x"},
    };
    for (const auto& c : cases) {
        std::string path = Write("configuration.txt", c.text);
        if (!c.error.empty()) {
            EXPECT_EQ(ParseError(path), c.error) << c.text;
            continue;
        }
        std::string library;
        std::string options;
        ParseConfigurationFile(path, library, options);
        EXPECT_EQ(library, c.library) << c.text;
        EXPECT_EQ(options, c.options) << c.text;
    }
    // A file that cannot be opened is reported through the same exception, which names the path.
    EXPECT_EQ(ParseError((folder_ / "none.txt").string()),
              "Error opening file: " + (folder_ / "none.txt").string());
}

TEST_F(ConfigLoader, FileIsFoundInTheCurrentFolderThenBesideTheExecutable)
{
    // The working folder is moved into the scratch folder so files written there are found in the
    // working folder; the old one is put back at the end.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    const std::string name = "h5-loader-probe.txt";
    const auto beside = std::filesystem::path(GetModuleFilePath()).parent_path() / name;
    std::ofstream(beside) << "x";
    // With the file only beside the program, the path beside the program is returned.
    EXPECT_EQ(FindConfigurationFile(name), beside.string());
    Write(name, "y");
    // Once a file of that name is in the working folder it wins, and the name comes back as given,
    // not made absolute.
    EXPECT_EQ(FindConfigurationFile(name), name);
    std::filesystem::remove(beside);
    // A folder with the file's name is not taken as the file in either place.
    std::filesystem::create_directories(folder_ / "folder.txt");
    try {
        FindConfigurationFile("folder.txt");
        ADD_FAILURE();
    } catch (const TEAL::Exception& error) {
        // It says where it looked: the working folder and the program's folder.
        EXPECT_EQ(std::string(error.what()),
                  "Could not find the configuration file folder.txt in \"" +
                      std::filesystem::current_path().string() + "\" or beside the program in \"" +
                      std::filesystem::path(GetModuleFilePath()).parent_path().string() + "\"");
        EXPECT_EQ(error.Head()->Line(), 222);
    }
    std::filesystem::current_path(previous);
}

TEST_F(ConfigLoader, RelativeLibraryPathsResolveBesideTheConfigurationFile)
{
    std::string configuration = Write("configuration.txt", "");
    Write("plugin.so", "");
    // A relative name that exists beside the configuration file becomes that full path; an
    // absolute one is kept, and a relative one not found there is returned as written.
    EXPECT_EQ(ResolvePluginPath("plugin.so", configuration), (folder_ / "plugin.so").string());
    EXPECT_EQ(ResolvePluginPath("/abs/p.so", configuration), "/abs/p.so");
    EXPECT_EQ(ResolvePluginPath("libnothing.so", configuration), "libnothing.so");
}

TEST_F(ConfigLoader, ALibraryWithoutTheTableIsReleasedAndLoadingIsRetried)
{
    const std::string libm = "libm.so.6";
    Write("configuration.txt", "DLL: " + libm + "\nOptions: \n");
    // libm.so.6 loads but does not export Forms_Config_Module_V1, so the load is refused; the
    // second attempt fails the same way, and GetConfig stays null both times.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            LoadConfiguration((folder_ / "configuration.txt").string());
            FAIL();
        } catch (const TEAL::IOException& error) {
            EXPECT_EQ(std::string(error.what()),
                      "The DLL 'libm.so.6' does not export the capsule: Forms_Config_Module_V1");
        }
        EXPECT_EQ(GetConfig(), nullptr);
    }
    const SharedLibraryReference probe(LoadSharedLibrary(libm));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->ReferenceCount(), 1); // no reference left behind by the failed loads

    Write("configuration.txt", "DLL: /nonexistent/lib.so\nOptions: \n");
    try {
        LoadConfiguration((folder_ / "configuration.txt").string());
        FAIL();
    } catch (const TEAL::IOException& error) {
        // The loader's own reason follows this text and varies, so only the start of the message
        // is checked.
        EXPECT_EQ(std::string(error.what())
                      .rfind("Failed to load configuration dll '/nonexistent/lib.so' due to: ", 0),
                  0u)
            << error.what();
    }
}

TEST_F(ConfigLoader, FilesOthersCanChangeAreRefusedInServerMode)
{
    // The library does not exist, so once the permission check passes the load fails at the
    // library instead, which shows the check ran first.
    std::string path = Write("configuration.txt", "DLL: /nonexistent/lib.so\nOptions: \n");
    ::chmod(path.c_str(), 0666);
    SetConfigurationFilesMustBeTrusted(true);
    try {
        LoadConfiguration(path);
        FAIL();
    } catch (const TEAL::IOException& error) {
        EXPECT_NE(std::string(error.what()).find("writable by group or others"), std::string::npos)
            << error.what();
    }
    const std::string logged = TestSupport::ReadFile(folder_ / "teal.syslog");
    EXPECT_NE(logged.find("Refusing the configuration file"), std::string::npos);

    // Without group or other write access the file is accepted and the next step runs.
    ::chmod(path.c_str(), 0644);
    try {
        LoadConfiguration(path);
        FAIL();
    } catch (const TEAL::IOException& error) {
        EXPECT_NE(std::string(error.what()).find("Failed to load configuration dll"), std::string::npos);
    }
}
