/*
 * Checks that a byte packet is written as a processing instruction directly after the XML
 * declaration and read back from there. The reader turns down an instruction anywhere else, one
 * with another target, and a payload that is empty, not base64 or unclosed. Whitespace between the
 * declaration and the instruction, and around the payload, is allowed.
 */
#include "proxy/definition/XmlHeaderInstruction.h"

#include <gtest/gtest.h>

using namespace TealProxy;

namespace {

const std::string kXml = "<?xml version=\"1.0\"?>\n<mtfMessage identifier=\"K05.1\"/>\n";

TEST(XmlHeaderInstruction, WrittenAfterTheDeclarationAndReadBack)
{
    // The packet holds a zero byte, a CR LF pair and a high byte, so it has to survive as binary.
    // The length is passed explicitly because the zero would end a C string.
    const std::string packet("\x04\x00\x89\r\n\xff", 6);
    const std::string text = WithXmlHeaderInstruction(kXml, packet);
    // The instruction goes on its own line between the declaration and the root element. The
    // document without it gives no packet.
    EXPECT_EQ(text, "<?xml version=\"1.0\"?>\n<?teal-47001 BACJDQr/?>\n<mtfMessage identifier=\"K05.1\"/>\n");
    EXPECT_EQ(XmlHeaderInstructionPacket(text), packet);
    EXPECT_EQ(XmlHeaderInstructionPacket(kXml), std::nullopt);
    // Without a declaration there is no place for it.
    EXPECT_EQ(WithXmlHeaderInstruction("<mtfMessage/>", packet), "<mtfMessage/>");
}

TEST(XmlHeaderInstruction, OnlyTheInstructionRightAfterTheDeclarationCounts)
{
    const char* ignored[] = {
        "<?teal-47001 BACJ?>\n<mtfMessage/>",                                // no declaration
        "<?xml version=\"1.0\"?><!-- c --><?teal-47001 BACJ?><mtfMessage/>", // not right after it
        "<?xml version=\"1.0\"?><?teal-47001x BACJ?><mtfMessage/>",          // another target
        "<?xml version=\"1.0\"?><?teal-47001 BAC?><mtfMessage/>",            // no base64
        "<?xml version=\"1.0\"?><?teal-47001 ?><mtfMessage/>",               // empty
        "<?xml version=\"1.0\"?><?teal-47001 BACJ",                          // unfinished
    };
    for (const char* text : ignored) {
        EXPECT_EQ(XmlHeaderInstructionPacket(text), std::nullopt) << text;
    }
    // A CR LF and a space after the declaration, a tab after the target and a space before the
    // close are all accepted.
    EXPECT_EQ(XmlHeaderInstructionPacket("<?xml version=\"1.0\"?>\r\n <?teal-47001\tBACJ ?><m/>"),
              std::string("\x04\x00\x89", 3));
}

} // namespace
