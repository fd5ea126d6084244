// Output format names, the extension table, binary armour and the e-mail line ends.
#include "proxy/output/OutputFormat.h"

#include "proxy/json/ProxyException.h"
#include "proxy/output/BinaryArmour.h"
#include "proxy/output/SystemMessage.h"
#include "proxy/tests/ProxyTestSupport.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace TealProxy::ProxyFunctions {
namespace {

using ProxyTest::ErrorCodeOf;

// Names are matched exactly: "XML" is refused with 50005, and the name as given becomes the cause.
TEST(OutputFormat, NamesSelectCodeAndExtras)
{
    EXPECT_EQ(LookupOutputFormat("default").code, 'd');
    EXPECT_TRUE(LookupOutputFormat("long").longVersion);
    EXPECT_EQ(LookupOutputFormat("text").code, 't');
    EXPECT_EQ(LookupOutputFormat("binary").code, 'b');
    EXPECT_TRUE(LookupOutputFormat("template").templateFile);
    EXPECT_EQ(LookupOutputFormat("template").code, 't');
    EXPECT_EQ(LookupOutputFormat("custommodexml").mode, 4);
    EXPECT_EQ(LookupOutputFormat("xml").mode, 0);

    std::string cause;
    EXPECT_EQ(ErrorCodeOf([] { LookupOutputFormat("XML"); }, &cause), 50005);
    EXPECT_EQ(cause, "XML");
}

// Case is ignored and only the last four characters count, so directory names with dots never
// matter.
TEST(OutputFormat, ExtensionTable)
{
    const struct
    {
        const char* name;
        const char* format;
    } cases[] = {{"report.TLX", "default"},
                 {"a.ad3", "text"},
                 {"msg.VMF", "binary"},
                 {"m.bin", "binary"},
                 {"x.xml", "xml"},
                 {"notes.txt", "default"},
                 {"/a/b.c/noext", "default"},
                 {"dir.xml/file.ad3", "text"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFromExtension(c.name, false), c.format) << c.name;
    }
    // ".tlx" is four characters and so short: "default" when short names are allowed, 50004
    // otherwise.
    EXPECT_EQ(FormatFromExtension(".tlx", true), "default");
    EXPECT_EQ(FormatFromExtension("", true), "default");
    std::string cause;
    EXPECT_EQ(ErrorCodeOf([] { FormatFromExtension(".tlx", false); }, &cause), 50004);
    // The cause is the name's last path component, here the whole name.
    EXPECT_EQ(cause, ".tlx");
}

// Three bytes make four base64 characters with no padding, while two bytes need one "=" pad. The
// armour has no line feed after the end line.
TEST(BinaryArmour, ArmourOfThreeBytes)
{
    EXPECT_EQ(ArmourBinaryMessage("abc"),
              "-----BEGIN TEAL BINARY MESSAGE-----\nYWJj\n-----END TEAL BINARY MESSAGE-----");
    JsonUtil::Value object = JsonUtil::Value::object();
    // With binary false the text goes in as it is, line feed included.
    AddMessageToJson(object, "plain", "a\nb", false);
    AddMessageToJson(object, "bin", std::string("\0\xff", 2), true);
    EXPECT_EQ(object["plain"], "a\nb");
    EXPECT_EQ(object["bin"], "-----BEGIN TEAL BINARY MESSAGE-----\nAP8=\n-----END TEAL BINARY MESSAGE-----");
}

TEST(BinaryArmour, CrLfNeverDoubled)
{
    EXPECT_EQ(ToCrLfLineEnds("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(ToCrLfLineEnds("\n\n"), "\r\n\r\n");
    // This line feed already follows a carriage return, and the lone carriage return before it is
    // left alone.
    EXPECT_EQ(ToCrLfLineEnds("\r\r\n"), "\r\r\n");
    EXPECT_EQ(ToCrLfLineEnds(""), "");
}

// The system has a text for ENOENT, and it comes back without a trailing line feed.
TEST(SystemMessage, TextWithoutLineEnds)
{
    const std::string text = FormatSystemMessage(ENOENT);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
}

} // namespace
} // namespace TealProxy::ProxyFunctions
