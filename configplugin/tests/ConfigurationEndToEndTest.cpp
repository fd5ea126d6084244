// The whole configuration path as the program uses it: "configuration.txt", the plug-in loaded
// by dlopen, the store and the typed facade, with several processes sharing the files.
#include "base/config/ConfigAfresh.h"
#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/config/ConfigLoader.h"
#include "base/log/SystemLog.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using SystemLog::syslog_set_path;
using TealConfig::ConfigKey;
using TealConfig::ConfigKeyExists;
using TealConfig::CreateConfigKey;
using TealConfig::DeleteConfigKey;
using TealConfig::FindConfigurationFile;
using TealConfig::GetConfigBool;
using TealConfig::GetConfigBoolAfresh;
using TealConfig::GetConfigInt;
using TealConfig::GetConfigIterator;
using TealConfig::GetConfigPath;
using TealConfig::GetConfigString;
using TealConfig::LoadConfiguration;
using TealConfig::ParseConfigurationFile;
using TealConfig::ResolvePluginPath;
using TealConfig::SetConfigBool;
using TealConfig::SetConfigInt;
using TealConfig::SetConfigString;
using TealConfig::UnloadConfiguration;

namespace {

using TestSupport::ReadFile;

// Each test gets its own scratch folder holding a "configuration.txt" whose Options send the
// Shared and Personal scopes to subfolders, plus a system log that Logged() reads back.
class Configuration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = TestSupport::MakeScratchFolder("teal-configuration");
        // The log path is set before Reload, so any warning written while the store loads lands in
        // this test's log file.
        syslog_set_path((folder_ / "teal.syslog").string());
        // The library is named by its bare file name: it is found beside the executable.
        std::ofstream(folder_ / "configuration.txt")
            << "DLL: libtealconfig.so\nOptions: Shared=" << Shared().string()
            << ";Personal=" << Personal().string() << "\n";
        // The ofstream temporary is destroyed at the end of the previous statement, which flushes
        // and closes it, so the file is complete when Reload reads it.
        Reload();
    }
    void TearDown() override
    {
        // Unloading comes before removing the folder, so the plug-in has finished with the folder
        // before it is deleted, and the next test starts from an empty store.
        UnloadConfiguration();
        std::filesystem::remove_all(folder_);
    }

    // A store with nothing cached, as a newly started process has.
    void Reload() const
    {
        // Dropping the loaded store first means every later read comes from the files on disk, not
        // from values already cached in this process.
        UnloadConfiguration();
        LoadConfiguration((folder_ / "configuration.txt").string());
    }

    std::filesystem::path Shared() const { return folder_ / "shared"; }
    std::filesystem::path Personal() const { return folder_ / "personal"; }
    std::string Logged() const { return ReadFile(folder_ / "teal.syslog"); }

    // Runs body in a child process with a freshly loaded configuration; true when body answered true.
    bool InChild(const std::function<bool()>& body) const
    {
        // The child inherits the parent's loaded store, so it reloads to see only what the files
        // hold. _exit ends the child without running static destructors, atexit handlers or the
        // test framework's shutdown, which belong to the parent.
        pid_t pid = fork();
        if (pid == 0) {
            Reload();
            _exit(body() ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A child that crashes or is killed has not exited normally, so it counts as false;
        // otherwise only exit code 0, meaning body returned true, counts as true.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::filesystem::path folder_;
};

} // namespace

TEST_F(Configuration, MissingKeysGiveTheCatalogueDefaultsWithoutLogging)
{
    // Each key here is absent from the fresh folder, so the default passed in is returned. The
    // empty log shows that a missing key is not reported.
    EXPECT_EQ(GetConfigInt(ConfigKeys::LogFileMaxSize, ConfigKeys::kLogFileMaxSize), 5000000);
    EXPECT_EQ(GetConfigInt(ConfigKeys::AutoRecoverInterval, ConfigKeys::kAutoRecoverInterval), 15);
    EXPECT_TRUE(GetConfigBool(ConfigKeys::UseCentralFileStore, ConfigKeys::kUseCentralFileStore));
    EXPECT_EQ(GetConfigPath(ConfigKeys::TEALHome, ""), "");
    EXPECT_EQ(Logged(), "");
}

TEST_F(Configuration, KeysLandInTheirScopesFilesAndReachOtherProcesses)
{
    ASSERT_TRUE(SetConfigString(ConfigKeys::TEALHome, "/opt/teal"));
    ASSERT_TRUE(SetConfigBool(ConfigKeys::AutoValidate, false));
    // A Volatile key lives only in this process's store.
    const ConfigKey session(ConfigKey::Volatile, "Editor/SessionOnly");
    ASSERT_TRUE(SetConfigInt(session, 42));
    EXPECT_EQ(GetConfigInt(session, 0), 42);

    // The reloaded child sees the two stored keys but not the Volatile one, which falls back to
    // its -1 default.
    EXPECT_TRUE(InChild([] {
        return GetConfigPath(ConfigKeys::TEALHome, "") == "/opt/teal" &&
               !GetConfigBool(ConfigKeys::AutoValidate, true) &&
               GetConfigInt(ConfigKey(ConfigKey::Volatile, "Editor/SessionOnly"), -1) == -1;
    }));
    // The stored flag goes to the Personal scope's file and never appears in the Shared file.
    EXPECT_NE(ReadFile(Personal() / "Personal.Editor.xml").find("AutoValidate"), std::string::npos);
    EXPECT_EQ(ReadFile(Shared() / "Shared.Editor.xml").find("AutoValidate"), std::string::npos);
    // Every file under the scratch folder is scanned, the log included, to show that the Volatile
    // key's name was never written anywhere.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
        EXPECT_EQ(ReadFile(entry.path()).find("SessionOnly"), std::string::npos) << entry.path();
    }
}

TEST_F(Configuration, TwoProcessesSavingOptionsKeepBothSetsOfKeys)
{
    constexpr int kKeys = 30;
    // Each writer stores 30 keys under the shared editor options with its own name as prefix, so
    // the two sets never collide by name.
    auto writer = [](const std::string& name) {
        return [name] {
            bool ok = true;
            for (int i = 0; i < kKeys; ++i) {
                ok = SetConfigInt(ConfigKey(ConfigKeys::SharedEditorOptions, name + std::to_string(i)), i) &&
                     ok;
            }
            return ok;
        };
    };
    // Process A runs in a forked child that itself forks, while B runs from this process, so both
    // save to the same Shared file at the same time. The outer child's exit code carries A's
    // result.
    pid_t first = fork();
    if (first == 0) {
        _exit(InChild(writer("A")) ? 0 : 1);
    }
    EXPECT_TRUE(InChild(writer("B")));
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // This process wrote none of these keys, and reloading makes it read them from the files. It
    // checks that neither save dropped the other's keys.
    Reload();
    for (const char* name : {"A", "B"}) {
        for (int i = 0; i < kKeys; ++i) {
            EXPECT_EQ(GetConfigInt(ConfigKey(ConfigKeys::SharedEditorOptions, name + std::to_string(i)), -1),
                      i)
                << name << i;
        }
    }
}

TEST_F(Configuration, ARightIsReadAsTheFilesHoldItNowAndOtherSettingsAsFirstRead)
{
    // Reading EngineTimeout here caches 100 in this process. The Afresh read of the right starts
    // out false because the key does not exist yet.
    ASSERT_TRUE(SetConfigInt(ConfigKeys::EngineTimeout, 100));
    EXPECT_EQ(GetConfigInt(ConfigKeys::EngineTimeout, 0), 100);
    EXPECT_FALSE(GetConfigBoolAfresh(ConfigKeys::BrowsersAdminister, false));
    // Other processes give the right, take it back and remove the setting; one changes a limit.
    const struct
    {
        std::function<bool()> change;
        bool seen; // with the default false
    } steps[] = {
        {[] { return SetConfigBool(ConfigKeys::BrowsersAdminister, true); }, true},
        {[] { return SetConfigBool(ConfigKeys::BrowsersAdminister, false); }, false},
        {[] { return SetConfigBool(ConfigKeys::BrowsersAdminister, true); }, true},
        {[] {
             DeleteConfigKey(ConfigKeys::BrowsersAdminister);
             return SetConfigInt(ConfigKeys::EngineTimeout, 200);
         },
         false},
    };
    // Each change is made by another process. GetConfigBoolAfresh rereads the files every time, so
    // it follows each change, and after the key is deleted it returns the default false.
    for (const auto& step : steps) {
        ASSERT_TRUE(InChild(step.change));
        EXPECT_EQ(GetConfigBoolAfresh(ConfigKeys::BrowsersAdminister, false), step.seen);
    }
    // The plain read still gives the 100 cached at the start, although another process has since
    // stored 200.
    EXPECT_EQ(GetConfigInt(ConfigKeys::EngineTimeout, 0), 100);
}

TEST_F(Configuration, ATextReadAsANumberGivesTheDefaultAndAWarning)
{
    ASSERT_TRUE(SetConfigString(ConfigKeys::LogFileMaxNumber, "many"));
    // The text is written as a string, and the reload forces the integer read to come from the
    // file. The type mismatch yields the default 5 and a warning naming the key with its scope
    // prefix.
    Reload();
    EXPECT_EQ(GetConfigInt(ConfigKeys::LogFileMaxNumber, 5), 5);
    EXPECT_NE(
        Logged().find("Warning failed to read integer: Shared:Shared/LogFileMaxNumber (Wrong type of key: "
                      "Shared:Shared/LogFileMaxNumber, expected 1, but got 2)"),
        std::string::npos)
        << Logged();
}

TEST_F(Configuration, DataPickersAreWalkedInFileOrderWithTheirOwnValues)
{
    // The file is written by hand so that the walk sees repeated sibling names: two DataPicker
    // keys and two Field keys.
    std::filesystem::create_directories(Shared());
    std::ofstream(Shared() / "Shared.Editor.DataPickers.xml") << R"(<config><key name="DataPickers">
  <key name="DataPicker"><key name="Picker" type="string" value="MAP"/>
    <key name="Fields"><key name="Field" type="string" value="a.b.c.d.1.2"/>
                       <key name="Field" type="string" value="a.b.c.d.3.4"/></key></key>
  <key name="DataPicker"><key name="Picker" type="string" value="CLOCK"/></key>
</key></config>)";
    std::vector<std::string> seen;
    auto pickers = GetConfigIterator(ConfigKeys::DataPickers);
    // Next advances the iterator and GetChildren opens a nested one. The expected list shows file
    // order is kept and that the CLOCK picker, having no Fields, adds only its picker line.
    while (pickers->Next()) {
        ASSERT_TRUE(pickers->GetKey() == ConfigKeys::DataPicker);
        ASSERT_TRUE(pickers->HasChildren());
        auto parts = pickers->GetChildren();
        while (parts->Next()) {
            ConfigKey part = parts->GetKey();
            if (part == ConfigKeys::DataPickerPicker) {
                // "?" marks a key that has no text value.
                seen.push_back("picker " + part.GetTextValue().value_or("?"));
            } else if (part == ConfigKeys::DataPickerFields && parts->HasChildren()) {
                auto fields = parts->GetChildren();
                while (fields->Next()) {
                    if (fields->GetKey() == ConfigKeys::DataPickerField) {
                        seen.push_back("field " + fields->GetKey().GetTextValue().value_or("?"));
                    }
                }
            }
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"picker MAP", "field a.b.c.d.1.2", "field a.b.c.d.3.4",
                                              "picker CLOCK"}));
}

TEST_F(Configuration, RecentFileListIsReplacedAsAWhole)
{
    // RecentFileList does not exist yet here, so deleting it has no effect.
    DeleteConfigKey(ConfigKeys::RecentFileList); // not there: nothing happens
    EXPECT_FALSE(ConfigKeyExists(ConfigKeys::RecentFileList));
    CreateConfigKey(ConfigKeys::RecentFileList);
    EXPECT_TRUE(ConfigKeyExists(ConfigKeys::RecentFileList));
    ASSERT_TRUE(SetConfigString(ConfigKey(ConfigKeys::RecentFileList, "File1"), "a.txt"));
    ASSERT_TRUE(SetConfigString(ConfigKey(ConfigKeys::RecentFileList, "Path1"), "/data"));
    ASSERT_TRUE(SetConfigInt(ConfigKeys::RecentFileListListSize, 6));
    // Deleting the parent also removes File1, Path1 and the list size: each later read gives its
    // default, and after Reload the deletion is shown to be on disk.
    DeleteConfigKey(ConfigKeys::RecentFileList);
    EXPECT_FALSE(ConfigKeyExists(ConfigKeys::RecentFileList));
    EXPECT_EQ(GetConfigString(ConfigKey(ConfigKeys::RecentFileList, "File1"), "none"), "none");
    EXPECT_EQ(GetConfigInt(ConfigKeys::RecentFileListListSize, 4), 4);
    Reload();
    EXPECT_FALSE(ConfigKeyExists(ConfigKeys::RecentFileList));
}

TEST_F(Configuration, TheShippedConfigurationLoadsTheShippedPlugin)
{
    // This test only finds, parses and resolves the shipped file; it needs no loaded store.
    UnloadConfiguration();
    std::string path = FindConfigurationFile(TEAL_BINARY_DIR "/bin/configuration.txt");
    std::string library;
    std::string options;
    ParseConfigurationFile(path, library, options);
    // The bare library name in the file resolves to the folder that holds the configuration file.
    EXPECT_EQ(ResolvePluginPath(library, path), TEAL_BINARY_DIR "/bin/libtealconfig.so");
    // The shipped options name only a Shared scope, with a relative folder "config", which holds
    // the shipped DataPickers file.
    EXPECT_EQ(options, "Shared=config");
    EXPECT_TRUE(std::filesystem::exists(TEAL_BINARY_DIR "/bin/config/Shared.Editor.DataPickers.xml"));
}
