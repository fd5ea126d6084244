// The metadata block the system keeps in front of a message text in its own files:
// "#TEAL_METADATA" LF, key=value LF lines, "#TEAL_METADATA" LF, then the message text.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace TealProxy {

// The delimiter line with its LF; no CR is expected or written.
inline constexpr std::string_view METADATA_DELIMITER = "#TEAL_METADATA\n";

using MetadataMap = std::map<std::string, std::string>; // byte-wise key order

// The text begins with the delimiter and holds it a second time.
bool HasMetadataBlock(std::string_view text);

// The lines between the two delimiters (wrapped in both delimiters when asked), or "" when the
// text has no block.
std::string ExtractMetadataBlock(std::string_view text, bool withDelimiters);

// Everything after the second delimiter (searched from the second character on); the whole text
// when there is none.
std::string TextAfterMetadataBlock(std::string_view text);

// Adds the key=value lines of a block (without its delimiters) to the map: the key is everything
// before the first "=", a later line wins; lines without "=" and a last line without LF are
// ignored.
void ParseMetadataEntries(std::string_view block, MetadataMap& map);

// The block in map order followed by the text; just the text when the map is empty.
std::string WriteMetadataBlock(const MetadataMap& map, std::string_view text);

// Whether a key or value can be written without changing the block's structure on the next
// read: no CR or LF in either, no "=" in a key, and no value that ends in the delimiter's text
// (the LF written after it would turn it into a delimiter).
bool IsWritableMetadataKey(std::string_view key);
bool IsWritableMetadataValue(std::string_view value);

} // namespace TealProxy
