// Messages whose sets hold fields after a group, two groups side by side, free text before other
// fields and a columnar table, opened over HTTP with the real program and engine as a user would:
// the tree, validation, the download and the download opened again.
#include "tests/e2e/RealEngineSession.h"

#include <algorithm>
#include <tuple>

namespace {

using namespace E2e;

using ErrorKey = std::tuple<int, std::string, int>; // number, set, field place

class GroupsAndTablesRoad : public RealEngineSession
{
protected:
    // The downloaded text without its carriage returns.
    std::string Download()
    {
        std::string text = SessionCalls::Download();
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    }
    std::vector<ErrorKey> Errors()
    {
        std::vector<ErrorKey> keys;
        for (const Json& e : CallJson("validateMessage", Json::object())) {
            keys.emplace_back(e["errorNumber"], e["setSfi"], e["fieldNumber"]);
        }
        return keys;
    }
};

TEST_F(GroupsAndTablesRoad, SamplesOpenValidateAndReopenFromTheirDownload)
{
    const struct
    {
        const char* sample;
        std::vector<std::string> values; // in this order somewhere in the tree
    } cases[] = {
        {"optask-comms-groups.txt",
         {"FFG 221", "1", "2", "151200ZMAR2026", "Guard both lines until relieved.", "FFG 224", "2",
          "160600ZMAR2026", "-"}},
        {"optask-ew-groups.txt", {"PLAN QUIET", "12A", "35A", "FFG 221", "FFG 224", "PLAN QUIET", "FFG 230"}},
        {"genadmin-poc.txt",
         {"Lt Cdr A. Berg, duty officer: operations room", "+49 431 555 0100", "CTF 471"}},
        {"optask-comms-table.txt",
         {"1", "TASK GROUP COMMON", "243.000", "A3E", "2", "AIR CONTROL", "282.800", "A3E", "3",
          "SURFACE PICTURE"}},
    };
    for (const auto& c : cases) {
        const Json opened = OpenSample(c.sample);
        EXPECT_FALSE(opened.contains("error")) << c.sample << opened.dump();
        const std::vector<std::string> values = TreeValues();
        EXPECT_NE(std::search(values.begin(), values.end(), c.values.begin(), c.values.end()), values.end())
            << c.sample;
        EXPECT_EQ(Errors(), std::vector<ErrorKey>{}) << c.sample;
        const std::string download = Download();
        EXPECT_EQ(download, SampleText(c.sample));
        const Json back = CallJson("loadMessage", {{"message", download}, {"bestMatch", true}});
        EXPECT_FALSE(back.contains("error")) << c.sample << back.dump();
        EXPECT_EQ(TreeValues(), values) << c.sample;
    }
}

// A character nobody sees at the start of a table row or of its header line (two marked files
// joined, a zero-width or a no-break space) is read as a blank is: it adds no cell, so no cell is
// pushed out of the row, and the download writes the table as it was without it.
TEST_F(GroupsAndTablesRoad, ACharacterNobodySeesBeforeARowPushesNoCellOut)
{
    const std::string sample = SampleText("optask-comms-table.txt");
    OpenSample("optask-comms-table.txt");
    const std::vector<std::string> values = TreeValues();
    ASSERT_EQ(values.back(), "J3E");
    for (const char* lead : {"\xEF\xBB\xBF", "\xE2\x80\x8B", "\xC2\xA0", " \xEF\xBB\xBF\xC2\xA0"}) {
        for (const char* row : {"/3   /SURFACE", "/2   /AIR", "/LINE/TITLE"}) {
            SCOPED_TRACE(::testing::PrintToString(std::string(lead)) + " before " + row);
            std::string text = sample;
            text.insert(text.find(row), lead);
            for (const bool upload : {false, true}) {
                const Json opened = upload
                                        ? OpenUpload("table.txt", text)
                                        : CallJson("loadMessage", {{"message", text}, {"bestMatch", true}});
                EXPECT_FALSE(opened.contains("error")) << opened.dump();
                EXPECT_EQ(TreeValues(), values);
                EXPECT_EQ(Download(), sample);
            }
        }
    }
}

TEST_F(GroupsAndTablesRoad, FaultsInsideGroupsAndRowsAreReportedAtTheirField)
{
    const struct
    {
        const char* sample;
        std::vector<ErrorKey> expected;
    } cases[] = {
        {"optask-comms-groups-faulty.txt", {{1, "CCTASGN", 3}, {2, "CCTASGN", 3}}},
        {"optask-ew-groups-faulty.txt", {{2, "EMCONEX", 1}, {1, "EMCONEX", 4}}},
        {"optask-comms-table-faulty.txt", {{1, "CCTLIST", 5}, {2, "CCTLIST", 6}}},
    };
    for (const auto& c : cases) {
        OpenSample(c.sample);
        EXPECT_EQ(Errors(), c.expected) << c.sample;
    }
}

} // namespace
