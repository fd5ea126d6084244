#include "base/text/ByteOrderMark.h"

#include "base/text/CodePage.h"
#include "base/text/ReadFile.h"

#include <array>
#include <ios>

namespace TextConversion {

namespace {

std::u16string Utf16FromBytes(std::string_view bytes, bool bigEndian)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(bigEndian ? static_cast<char16_t>((first << 8) | second)
                                  : static_cast<char16_t>((second << 8) | first));
    }
    return units;
}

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

std::string BomTextToCodePage(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return Utf8ToCodePage(bytes.substr(3));
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return WideToCodePage(Utf16FromBytes(bytes.substr(2), true));
    }
    if (bytes.starts_with("\xFF\xFE")) {
        return WideToCodePage(Utf16FromBytes(bytes.substr(2), false));
    }
    return std::string(bytes);
}

int DetectByteOrderMark(const std::string& path, std::string& content)
{
    ReadFileToString(path, std::ios::binary, content);
    for (const Mark& mark : marks) {
        if (std::string_view(content).starts_with(mark.bytes)) {
            content.erase(0, mark.bytes.size());
            return mark.code;
        }
    }
    return BomNone;
}

} // namespace TextConversion
