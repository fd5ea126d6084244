#include "proxy/definition/ArmouredMessage.h"

#include <boost/algorithm/string/trim.hpp>

namespace TealProxy {

namespace {

// ASCII white space only: the process locale must not decide how a message is cut.
std::string Trimmed(std::string_view text)
{
    std::string out(text);
    boost::algorithm::trim_if(out, [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
    return out;
}

} // namespace

bool IsArmouredBinaryMessage(std::string_view text)
{
    // The order matters: a text whose end marker comes first is not split as armour, so it must not
    // be taken for armour either (its content would be lost as an empty body).
    // Same test as the split below (first begin marker before the first end marker): a text that
    // passes here always gives its body to the split, so no content is lost as an empty body.
    std::size_t begin = text.find(kArmourBegin);
    std::size_t end = text.find(kArmourEnd);
    return begin != std::string_view::npos && end != std::string_view::npos && begin < end;
}

ArmouredParts SplitArmouredMessage(std::string_view text)
{
    ArmouredParts parts;
    std::size_t begin = text.find(kArmourBegin);
    std::size_t end = text.find(kArmourEnd);
    if (begin == std::string_view::npos || end == std::string_view::npos || begin >= end) {
        parts.before = std::string(text);
        return parts;
    }
    std::string before(text.substr(0, begin));
    if (HasMetadataBlock(before)) {
        parts.metadata = ExtractMetadataBlock(before, true);
        std::size_t at = before.find(parts.metadata);
        if (at != std::string::npos) {
            before.erase(at, parts.metadata.size());
        }
    }
    parts.before = Trimmed(before);
    std::size_t bodyStart = begin + kArmourBegin.size();
    // A begin marker overlapping the end marker cannot happen (they differ at their sixth byte).
    parts.body = Trimmed(text.substr(bodyStart, end > bodyStart ? end - bodyStart : 0));
    parts.after = Trimmed(text.substr(end + kArmourEnd.size()));
    return parts;
}

void WriteMetadataEntries(std::ostream& out, const MetadataMap& map)
{
    for (const auto& [key, value] : map) {
        out << key << '=' << value << '\n';
    }
}

} // namespace TealProxy
