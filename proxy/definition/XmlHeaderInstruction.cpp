/*
 * Writes and reads back a base64 packet in a processing instruction placed after the XML
 * declaration. AfterDeclaration gives both the insertion point for writing and the starting point
 * for reading, so both sides agree on where the instruction belongs.
 */
#include "proxy/definition/XmlHeaderInstruction.h"

#include "proxy/json/Base64.h"

namespace TealProxy {

namespace {

constexpr std::string_view kInstructionEnd = "?>";

// Where the XML declaration ends (just after its "?>"), or 0 when the text has none.
std::size_t AfterDeclaration(std::string_view xml)
{
    if (!xml.starts_with("<?xml")) {
        return 0;
    }
    const std::size_t end = xml.find(kInstructionEnd);
    // The first "?>" of a text starting with "<?xml" closes the declaration. A declaration without
    // one also gives 0, so such a text counts as having none. A real end is at least 7, so 0 never
    // clashes with a found position.
    return end == std::string_view::npos ? 0 : end + kInstructionEnd.size();
}

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

std::string WithXmlHeaderInstruction(std::string_view xml, std::string_view packet)
{
    const std::size_t at = AfterDeclaration(xml);
    if (at == 0) {
        return std::string(xml);
    }
    std::string text(xml.substr(0, at));
    text += "\n<?";
    text += kXmlHeaderInstructionTarget;
    text += ' ';
    text += Base64Encode(reinterpret_cast<const unsigned char*>(packet.data()), packet.size());
    text += kInstructionEnd;
    text += xml.substr(at);
    return text;
}

std::optional<std::string> XmlHeaderInstructionPacket(std::string_view xml)
{
    std::size_t at = AfterDeclaration(xml);
    if (at == 0) {
        return std::nullopt;
    }
    while (at < xml.size() && IsXmlSpace(xml[at])) {
        ++at;
    }
    xml.remove_prefix(at);
    if (!xml.starts_with("<?") || !xml.substr(2).starts_with(kXmlHeaderInstructionTarget)) {
        return std::nullopt;
    }
    xml.remove_prefix(2 + kXmlHeaderInstructionTarget.size());
    const std::size_t end = xml.find(kInstructionEnd);
    // The checks run in this order because front() on an empty view is undefined. The white space
    // required after the target keeps a longer name such as "teal-47001x" from matching.
    if (xml.empty() || !IsXmlSpace(xml.front()) || end == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view content = xml.substr(0, end);
    while (!content.empty() && IsXmlSpace(content.front())) {
        content.remove_prefix(1);
    }
    while (!content.empty() && IsXmlSpace(content.back())) {
        content.remove_suffix(1);
    }
    std::string packet = Base64Decode(content);
    // An empty decoded packet also counts as none.
    if (packet.empty()) {
        return std::nullopt;
    }
    return packet;
}

} // namespace TealProxy
