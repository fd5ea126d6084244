/*
 * Checks the TealConfig read and write helpers over a Forms::ConfigImpl built on the fake plug-in
 * table, looking at both the value returned and the system log. A missing key gives the caller's
 * default and logs nothing. A stored value of another kind gives the default and a warning. A
 * refused write returns false, logs a warning and leaves the earlier value readable. Path reads
 * resolve relative stored text against the executable's folder.
 */
#include "base/config/ConfigFacade.h"

#include "base/config/ConfigImpl.h"
#include "base/config/ConfigKeys.h"
#include "base/config/tests/FakeConfigModule.h"
#include "base/log/SystemLog.h"
#include "platform/ModulePath.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

using FakeConfig::Entry;
using FakeConfig::Fake;
using SystemLog::syslog_set_path;
using TealConfig::ConfigKey;
using TealConfig::GetFileName;
using TealConfig::PathFileName;
using TealConfig::ReadConfigBool;
using TealConfig::ReadConfigInt;
using TealConfig::ReadConfigPath;
using TealConfig::ReadConfigString;
using TealConfig::WriteConfigBool;
using TealConfig::WriteConfigInt;
using TealConfig::WriteConfigString;

namespace {

class ConfigFacade : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Reset must come before the store is built: building it calls the table's Init, which the
        // fake records, and a later Reset would wipe that record along with the keys.
        FakeConfig::Reset();
        // Pointing the log at this test's scratch file before any read keeps each test's warnings
        // apart.
        syslog_set_path(log_.string());
        store_ = std::make_unique<Forms::ConfigImpl>(&FakeConfig::kTable, "");
    }
    std::string Logged() const { return TestSupport::ReadFile(log_); }

    // The system log locks its file through a companion ".lock" file: both go with the folder.
    const TestSupport::ScratchFolder scratch_{"config-facade"};
    const std::filesystem::path log_ = scratch_ / "facade.syslog";
    std::unique_ptr<Forms::ConfigImpl> store_;
};

} // namespace

TEST_F(ConfigFacade, MissingKeysGiveTheDefaultQuietly)
{
    EXPECT_EQ(ReadConfigInt(*store_, ConfigKeys::LogFileMaxSize, ConfigKeys::kLogFileMaxSize), 5000000);
    // The default travels to the plug-in inside the key record: the fake keeps the last record it
    // was asked to read, and its type and integer show the 5000000 that was passed.
    EXPECT_EQ(Fake().lastReadKey.valueType, FCFG_TYPE_INT);
    EXPECT_EQ(Fake().lastReadKey.intValue, 5000000);
    EXPECT_TRUE(ReadConfigBool(*store_, ConfigKeys::AutoValidate, true));
    EXPECT_FALSE(ReadConfigBool(*store_, ConfigKeys::HelpFollow, false));
    EXPECT_EQ(ReadConfigString(*store_, ConfigKeys::CentralSchemaRepository, "repo"), "repo");
    // A string default is sent as the record's text, which the fake notes as a "default repo"
    // call.
    EXPECT_EQ(Fake().calls.back(), "default repo");
    // The catalogue keys themselves never carry a caller's default.
    EXPECT_EQ(ConfigKeys::LogFileMaxSize.GetValueType(), ConfigKey::NoValue);
    EXPECT_FALSE(ConfigKeys::CentralSchemaRepository.GetTextValue().has_value());
    EXPECT_EQ(Logged(), "");
}

TEST_F(ConfigFacade, StoredValuesAreReturned)
{
    // The store already exists, but the fake looks its keys up at each call and nothing has been
    // read yet, so these are the keys the reads find; the integer 0 under AutoValidate reads as
    // false.
    FakeConfig::Reset({{"Personal:Editor/Options/AutoValidate", Entry{FCFG_TYPE_INT, 0}},
                       {"Shared:Editor/AutoRecoverInterval", Entry{FCFG_TYPE_INT, 30}},
                       {"Shared:Editor/CentralSchemaRepository", Entry{FCFG_TYPE_TEXT, 0, "/srv/schemas"}}});
    EXPECT_FALSE(ReadConfigBool(*store_, ConfigKeys::AutoValidate, true));
    EXPECT_EQ(ReadConfigInt(*store_, ConfigKeys::AutoRecoverInterval, 15), 30);
    EXPECT_EQ(ReadConfigString(*store_, ConfigKeys::CentralSchemaRepository, ""), "/srv/schemas");
}

TEST_F(ConfigFacade, AValueOfTheWrongTypeGivesTheDefaultAndAWarning)
{
    FakeConfig::Reset({{"Shared:Shared/LogFileMaxSize", Entry{FCFG_TYPE_TEXT, 0, "big"}},
                       {"Shared:Editor/CentralSchemaRepository", Entry{FCFG_TYPE_INT, 1}}});
    // The key holds text, so the integer read fails inside the store; the helper catches that,
    // logs it and returns 5000000.
    EXPECT_EQ(ReadConfigInt(*store_, ConfigKeys::LogFileMaxSize, 5000000), 5000000);
    EXPECT_EQ(ReadConfigString(*store_, ConfigKeys::CentralSchemaRepository, "d"), "d");
    std::string logged = Logged();
    // Only part of the line is searched for, so whatever the log writes before it does not matter;
    // the text in parentheses is the store's own message, with the kinds shown as the numbers
    // GetType reports.
    EXPECT_NE(logged.find(
                  "Config $Revision: 1.3 $ 113: Warning failed to read integer: Shared:Shared/LogFileMaxSize "
                  "(Wrong type of key: Shared:Shared/LogFileMaxSize, expected 1, but got 2)"),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("139: Warning failed to read string: Shared:Editor/CentralSchemaRepository"),
              std::string::npos)
        << logged;
}

TEST_F(ConfigFacade, ARefusedWriteIsLoggedAndTheOldValueStays)
{
    FakeConfig::Reset({{"Shared:WebGui/RecentFileList/listSize", Entry{FCFG_TYPE_INT, 4}}});
    // This read caches 4, so the read after the refused writes shows the store's answer did not
    // change.
    EXPECT_EQ(ReadConfigInt(*store_, ConfigKeys::RecentFileListListSize, 4), 4);
    // From here every Write the fake sees returns this code instead of FCFG_OK, whatever the key.
    Fake().writeResult = static_cast<int>(0x82050000u);
    EXPECT_FALSE(WriteConfigInt(*store_, ConfigKeys::RecentFileListListSize, 8));
    // BestTemplate and TEALHome are not in the fake at all; their writes are refused and logged
    // just the same.
    EXPECT_FALSE(WriteConfigBool(*store_, ConfigKeys::BestTemplate, false));
    EXPECT_FALSE(WriteConfigString(*store_, ConfigKeys::TEALHome, "/x"));
    EXPECT_EQ(ReadConfigInt(*store_, ConfigKeys::RecentFileListListSize, 4), 4);
    std::string logged = Logged();
    EXPECT_NE(
        logged.find("168: Warning failed to write integer: Shared:WebGui/RecentFileList/listSize (Error "
                    "writing value to: Shared:WebGui/RecentFileList/listSize)"),
        std::string::npos)
        << logged;
    EXPECT_NE(logged.find("181: Warning failed to write boolean: Personal:Editor/Options/BestTemplate"),
              std::string::npos);
    EXPECT_NE(logged.find("194: Warning failed to write string: Shared:Shared/TEALHome"), std::string::npos);

    // With writes accepted again, the same helper returns true and the next read gives the written
    // 8.
    Fake().writeResult = FCFG_OK;
    EXPECT_TRUE(WriteConfigInt(*store_, ConfigKeys::RecentFileListListSize, 8));
    EXPECT_EQ(ReadConfigInt(*store_, ConfigKeys::RecentFileListListSize, 4), 8);
}

TEST_F(ConfigFacade, RelativePathsAreTakenAgainstTheExecutablesFolder)
{
    const std::filesystem::path exe = std::filesystem::path(Platform::GetModuleFilePath()).parent_path();
    struct Case
    {
        std::string stored;
        std::string expected;
    };
    // Relative text is joined to the executable's folder and "." and ".." are folded away, so
    // "data/../help" gives that folder's "help"; absolute text is kept, and empty text stays empty
    // instead of becoming the folder.
    const Case cases[] = {
        {"data/../help", (exe / "help").string()},
        {"./x", (exe / "x").string()},
        {"/opt/teal/data", "/opt/teal/data"},
        {"", ""},
    };
    for (const auto& c : cases) {
        FakeConfig::Reset({{"Shared:Shared/TEALData", Entry{FCFG_TYPE_TEXT, 0, c.stored}}});
        // Each case gets a new store, because the store caches what it read for a key and would
        // keep answering with the first case's path.
        Forms::ConfigImpl store(&FakeConfig::kTable, "");
        EXPECT_EQ(ReadConfigPath(store, ConfigKeys::TEALData, ""), c.expected) << c.stored;
    }
    FakeConfig::Reset();
    Forms::ConfigImpl empty(&FakeConfig::kTable, "");
    EXPECT_EQ(ReadConfigPath(empty, ConfigKeys::TEALHome, ""), "");
}

TEST(ConfigFileName, LastElementAsTheFileSystemLibraryNamesIt)
{
    // A trailing separator gives ".", the root names itself, and empty stays empty; the string
    // helper and the path helper must both give these.
    const std::pair<std::string, std::string> cases[] = {
        {"a/b.txt", "b.txt"}, {"a/b/", "."}, {"", ""}, {"b.txt", "b.txt"}, {"/", "/"},
    };
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(GetFileName(path), name) << path;
        EXPECT_EQ(PathFileName(std::filesystem::path(path)), name) << path;
    }
}
