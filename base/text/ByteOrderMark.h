// Recognising the byte-order mark a file begins with.
#pragma once

#include <string>

namespace TextConversion {

// Codes returned by DetectByteOrderMark.
enum ByteOrderMarkCode : int
{
    BomUtf32BigEndian = 0,    // 00 00 FE FF
    BomUtf32LittleEndian = 1, // FF FE 00 00
    BomUtf16BigEndian = 2,    // FE FF
    BomUtf16LittleEndian = 3, // FF FE
    BomUtf8 = 4,              // EF BB BF
    BomNone = 5
};

// Reads the whole file into content, removes a recognised mark from its beginning and returns the
// mark's code (BomNone when there is none). The four-byte UTF-32 little-endian mark wins over the
// UTF-16 little-endian mark it begins with. Throws the I/O kind of TEAL::Exception when the file
// cannot be read.
int DetectByteOrderMark(const std::string& path, std::string& content);

} // namespace TextConversion
