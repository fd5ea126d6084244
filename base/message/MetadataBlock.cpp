/*
 * Reads and writes the metadata block that sits in front of a message text. Detection and
 * extraction require the delimiter at offset 0 and then look for its second occurrence. Parsing
 * turns the LF-ended key=value lines between the two delimiters into map entries, and writing
 * emits the map in its order between two delimiters. The writability checks refuse keys and values
 * that would change the block's structure when it is read back.
 */
#include "base/message/MetadataBlock.h"

namespace TealProxy {

namespace {

// This is the delimiter without its trailing LF, "#TEAL_METADATA", used to test the end of a
// value.
constexpr std::string_view kDelimiterName = METADATA_DELIMITER.substr(0, METADATA_DELIMITER.size() - 1);

// The position of the second delimiter of a text that begins with one, or npos.
std::size_t SecondDelimiter(std::string_view text)
{
    if (text.substr(0, METADATA_DELIMITER.size()) != METADATA_DELIMITER) {
        return std::string_view::npos;
    }
    // The search starts after the opening delimiter, so that delimiter is not found again. In
    // "#TEAL_METADATA\n#TEAL_METADATA\n" the second one is at 15, which gives an empty block.
    return text.find(METADATA_DELIMITER, METADATA_DELIMITER.size());
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

bool HasMetadataBlock(std::string_view text)
{
    return SecondDelimiter(text) != std::string_view::npos;
}

std::string ExtractMetadataBlock(std::string_view text, bool withDelimiters)
{
    std::size_t second = SecondDelimiter(text);
    if (second == std::string_view::npos) {
        return {};
    }
    std::size_t begin = withDelimiters ? 0 : METADATA_DELIMITER.size();
    // Without delimiters the range runs from 15 to the second delimiter. With them it runs from 0
    // to the end of the second delimiter.
    std::size_t end = withDelimiters ? second + METADATA_DELIMITER.size() : second;
    return std::string(text.substr(begin, end - begin));
}

std::string TextAfterMetadataBlock(std::string_view text)
{
    if (text.empty()) {
        return {};
    }
    // The search starts at 1, which skips a delimiter at offset 0. A text that does not start with
    // one is cut after the first delimiter found anywhere else in it.
    std::size_t second = text.find(METADATA_DELIMITER, 1);
    if (second == std::string_view::npos) {
        return std::string(text);
    }
    return std::string(text.substr(second + METADATA_DELIMITER.size()));
}

void ParseMetadataEntries(std::string_view block, MetadataMap& map)
{
    std::size_t lineStart = 0;
    // Only lines ended by LF are read; the bytes after the last LF are dropped.
    for (std::size_t lineEnd = block.find('\n'); lineEnd != std::string_view::npos;
         lineStart = lineEnd + 1, lineEnd = block.find('\n', lineStart)) {
        std::string_view line = block.substr(lineStart, lineEnd - lineStart);
        std::size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            // A later line with the same key overwrites the earlier value; "=x" stores the empty
            // key.
            map[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
        }
    }
}

std::string WriteMetadataBlock(const MetadataMap& map, std::string_view text)
{
    if (map.empty()) {
        return std::string(text);
    }
    std::string out(METADATA_DELIMITER);
    for (const auto& [key, value] : map) {
        out.append(key).append("=").append(value).append("\n");
    }
    out.append(METADATA_DELIMITER).append(text);
    return out;
}

bool IsWritableMetadataKey(std::string_view key)
{
    return !HasLineBreak(key) && key.find('=') == std::string_view::npos;
}

bool IsWritableMetadataValue(std::string_view value)
{
    // "…#TEAL_METADATA" followed by the LF that WriteMetadataBlock appends would read back as the
    // closing delimiter.
    return !HasLineBreak(value) && !value.ends_with(kDelimiterName);
}

} // namespace TealProxy
