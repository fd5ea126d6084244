/*
 * Tests the splitting of data-picker field identifiers and how CustomDataPickerRegistry reads
 * picker assignments from the shared configuration written by WriteDataPickers. It covers the
 * first assignment winning, wildcard names, numeric field positions, and the logging of bad
 * entries and of an unreadable file. The fixture empties the configuration after each test so that
 * no assignment leaks into the next one.
 */
#include "proxy/definition/CustomDataPickerRegistry.h"

#include "base/log/SystemLog.h"
#include "proxy/definition/tests/DefinitionTestSupport.h"

#include <gtest/gtest.h>

using TealProxy::CustomDataPickerRegistry;
using namespace DefinitionTest;

TEST(CustomDataPickerIdentifier, SplitsAtUnescapedDotsAndKeepsEmptyParts)
{
    struct Case
    {
        std::string id;
        std::vector<std::string> parts;
    };
    // A backslash escapes the next character, a dot or another backslash. Dots at either end or
    // doubled dots give empty parts, and an empty identifier gives one empty part.
    const Case cases[] = {
        {R"(a.b\.c.d.e.007.10)", {"a", "b.c", "d", "e", "007", "10"}},
        {"a..b", {"a", "", "b"}},
        {".x.", {"", "x", ""}},
        {R"(a\\b.c)", {R"(a\b)", "c"}},
        {"", {""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CustomDataPickerRegistry::SplitIdentifier(c.id), c.parts) << c.id;
    }
}

class CustomDataPickers : public ::testing::Test
{
protected:
    void TearDown() override { WriteDataPickers(""); }
};

TEST_F(CustomDataPickers, FirstAssignmentWinsAndBadEntriesAreLoggedWithoutStoppingOthers)
{
    // "a.b.c.d.5" has five parts instead of six, so it is logged and skipped. The OPGEN identifier
    // appears in both assignments and keeps the first one's picker.
    WriteDataPickers(
        PickerEntry("MAP", "DDMM", {"OPGEN.B1.OPGEN.POSIT.0014.001", "a.b.c.d.5", "X.Y.Z.W.007.10"}) +
        PickerEntry("", "IGNORED", {"K.L.M.N.1.1"}) +
        PickerEntry("LIST", "OTHER", {"OPGEN.B1.OPGEN.POSIT.0014.001", "*.*.*.*.15.1"}));
    LogWatch log;
    CustomDataPickerRegistry registry;

    EXPECT_EQ(registry.LookupPicker("OPGEN", "B1", "OPGEN", "POSIT", "0014/001"), "MAP");
    EXPECT_EQ(registry.LookupFormat("OPGEN", "B1", "OPGEN", "POSIT", "14/1"), "DDMM");
    // Leading zeros are ignored on both sides; the identifier after the malformed one still counts.
    EXPECT_EQ(registry.LookupPicker("X", "Y", "Z", "W", "007/010"), "MAP");
    // "7" alone does not match "007.10", which needs both numbers.
    EXPECT_EQ(registry.LookupPicker("X", "Y", "Z", "W", "7"), "");
    // The second assignment still registers its own identifiers.
    EXPECT_EQ(registry.LookupPicker("ANY", "B", "C", "SET", "015/001"), "LIST");
    EXPECT_EQ(registry.LookupFormat("ANY", "B", "C", "SET", "15/1"), "OTHER");
    // Without a picker name the assignment is skipped, format and all.
    EXPECT_EQ(registry.LookupPicker("K", "L", "M", "N", "1/1"), "");
    EXPECT_EQ(registry.LookupFormat("K", "L", "M", "N", "1/1"), "");

    std::string text = log.Text();
    EXPECT_NE(text.find("Invalid field identifier format in custom data picker configuration: a.b.c.d.5"),
              std::string::npos);
    EXPECT_NE(text.find("Custom data picker configuration does not include name. Please check "
                        "Shared.Editor.DataPickers.xml."),
              std::string::npos);
}

TEST_F(CustomDataPickers, WildcardsMatchAndTheSmallestIdentifierTextWins)
{
    // Both identifiers match 4/2, and "EARLIER" wins though it is written second, because "*"
    // sorts before "O".
    WriteDataPickers(PickerEntry("LATER", "", {"OPGEN.*.*.*.4.2"}) +
                     PickerEntry("EARLIER", "", {"*.*.*.*.4.2"}));
    CustomDataPickerRegistry registry;
    EXPECT_EQ(registry.LookupPicker("OPGEN", "B", "C", "D", "4/2"), "EARLIER");
    EXPECT_EQ(registry.LookupPicker("OPGEN", "B", "C", "D", "4/3"), "");
}

TEST_F(CustomDataPickers, EmptyConfigurationRegistersNothing)
{
    LogWatch log;
    CustomDataPickerRegistry registry;
    EXPECT_EQ(registry.LookupPicker("A", "B", "C", "D", "1/1"), "");
    EXPECT_EQ(log.Text(), "");
}

// The configuration plug-in names the file and the line in the system log.
TEST_F(CustomDataPickers, AnUnreadableFileIsReportedNotThrown)
{
    std::filesystem::path file =
        ProxyTest::Environment::Folder() / "shared" / "Shared.Editor.DataPickers.xml";
    std::filesystem::path temp = file.string() + ".tmp";
    // The truncated XML, whose keys are never closed, goes to a temporary file that is then
    // renamed over the real one, so the configuration file is replaced in one step.
    std::ofstream(temp)
        << "<?xml version=\"1.0\"?>\n<config><key name=\"DataPickers\"><key name=\"DataPicker\">";
    std::filesystem::rename(temp, file);
    const std::filesystem::path systemLog = ProxyTest::Environment::Folder() / "pickers.syslog";
    const std::string previous = SystemLog::syslog_path();
    // The system log is redirected to a file of the test and restored before the checks, so a
    // failing expectation does not leave it redirected.
    SystemLog::syslog_set_path(systemLog.string());
    CustomDataPickerRegistry registry; // never throws
    SystemLog::syslog_set_path(previous);
    EXPECT_EQ(registry.LookupPicker("A", "B", "C", "D", "1/1"), "");
    EXPECT_NE(ProxyTest::FileText(systemLog).find(file.string() + ": line 2: "), std::string::npos)
        << ProxyTest::FileText(systemLog);
}
