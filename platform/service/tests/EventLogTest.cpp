/*
 * Checks EventText against fixed event ids. A known id's text puts its inserts into numbered
 * places and ends with the id in hexadecimal in parentheses. An unknown id joins its inserts with
 * ", ". An insert is not expanded a second time, and a missing one leaves its place empty.
 */
#include "platform/service/EventLog.h"

#include <gtest/gtest.h>

namespace {

using Platform::Service::EventText;

TEST(EventLogTest, EventTextsComeFromTheBuiltInTable)
{
    struct Case
    {
        std::uint32_t id;
        std::vector<std::string> inserts;
        std::string text;
    };
    // In the 0xC000000E case the second insert appears before the first in the text, so inserts go
    // by their numbered place, not by their order in the list.
    const Case cases[] = {
        {0x40000001, {"TEAL Quillset"}, "TEAL Quillset: service started (0x40000001)"},
        {0x40000002, {"TEAL Quillset"}, "TEAL Quillset: service installed (0x40000002)"},
        {0xC0000008,
         {"13, Permission denied"},
         "The service could not be deleted: 13, Permission denied (0xC0000008)"},
        {0xC000000E,
         {"110, Connection timed out", "1"},
         "Waiting for the service to reach state 1 failed: 110, Connection timed out (0xC000000E)"},
        // An insert that itself holds "%1" is not expanded again.
        {0x40000001, {"a %1 b"}, "a %1 b: service started (0x40000001)"},
        // A missing insert leaves its place empty.
        {0x40000003, {}, ": service stopped (0x40000003)"},
        {0x12345678, {"x", "y"}, "x, y (0x12345678)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EventText(c.id, c.inserts), c.text);
    }
}

} // namespace
