// The 47001 header of a VMF message saved as XML: one processing instruction right after the XML
// declaration, "<?teal-47001 " base64 "?>", holding a packet with the message's header and the
// packet's addresses but no user data (the values are the XML's own). XML readers skip it; the
// program takes the header from it when the XML opens again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace TealProxy {

inline constexpr std::string_view kXmlHeaderInstructionTarget = "teal-47001";

// The XML with the instruction holding the packet on a line of its own after the declaration; the
// rest of the XML is unchanged. An XML without declaration comes back as it is: in front of its
// root the instruction would hide it from readers that know XML by its declaration.
std::string WithXmlHeaderInstruction(std::string_view xml, std::string_view packet);

// The packet of the instruction that follows the XML declaration (white space between them
// allowed), or none when the text has no such instruction or its content is not base64.
std::optional<std::string> XmlHeaderInstructionPacket(std::string_view xml);

} // namespace TealProxy
