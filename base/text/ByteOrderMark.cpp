/*
 * Reads a file as bytes and compares its beginning with each known byte-order mark in table order.
 * The first mark that matches is cut from the content and its code is returned.
 */
#include "base/text/ByteOrderMark.h"

#include "base/text/ReadFile.h"

#include <array>
#include <ios>

namespace TextConversion {

namespace {

struct Mark
{
    ByteOrderMarkCode code;
    std::string_view bytes;
};

// In the order they are tried: longer marks before the shorter marks they begin with.
constexpr std::array<Mark, 5> marks{{
    {BomUtf32BigEndian, std::string_view("\x00\x00\xFE\xFF", 4)},
    {BomUtf32LittleEndian, std::string_view("\xFF\xFE\x00\x00", 4)},
    {BomUtf8, std::string_view("\xEF\xBB\xBF", 3)},
    {BomUtf16BigEndian, std::string_view("\xFE\xFF", 2)},
    {BomUtf16LittleEndian, std::string_view("\xFF\xFE", 2)},
}};

} // namespace

int DetectByteOrderMark(const std::string& path, std::string& content)
{
    ReadFileToString(path, std::ios::binary, content);
    // The first match wins. A file beginning FF FE 00 00 is therefore reported as UTF-32
    // little-endian, not UTF-16, because that mark comes earlier in the table.
    for (const Mark& mark : marks) {
        if (std::string_view(content).starts_with(mark.bytes)) {
            content.erase(0, mark.bytes.size());
            return mark.code;
        }
    }
    // On no match the content is left whole.
    return BomNone;
}

} // namespace TextConversion
