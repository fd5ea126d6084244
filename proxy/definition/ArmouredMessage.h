// Message texts wrapped in binary armour ("-----BEGIN TEAL BINARY MESSAGE-----" ... "-----END TEAL
// BINARY MESSAGE-----"): the test, the split into its parts, and the metadata line writer.
#pragma once

#include "base/message/MetadataBlock.h"

#include <ostream>
#include <string>
#include <string_view>

namespace TealProxy {

inline constexpr std::string_view kArmourBegin = "-----BEGIN TEAL BINARY MESSAGE-----";
inline constexpr std::string_view kArmourEnd = "-----END TEAL BINARY MESSAGE-----";

// Both markers present, the first begin marker before the first end marker.
bool IsArmouredBinaryMessage(std::string_view text);

struct ArmouredParts
{
    std::string body;     // between the markers, trimmed
    std::string before;   // before the begin marker, metadata block taken out, trimmed
    std::string after;    // after the end marker, trimmed
    std::string metadata; // the metadata block with its delimiters, or ""
};

// Without both markers in order, before holds the whole text and the rest is empty.
ArmouredParts SplitArmouredMessage(std::string_view text);

// "key=value\n" for every entry, in key order.
// Nothing in the program calls it yet.
void WriteMetadataEntries(std::ostream& out, const MetadataMap& map);

} // namespace TealProxy
