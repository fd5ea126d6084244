// Coding of the parts the MIL-STD-2045-47001 groups are made of: 7-bit texts, unit addresses and
// date-time groups.
#pragma once

#include "base/mil47001/BittyBuffer.h"
#include "base/mil47001/Mil47001Records.h"

#include <cstddef>
#include <string_view>

namespace Mil47001 {

class Mil47001ResultList;

constexpr int MIL47001_TEXT_TERMINATOR = 127;

// Writes at most maxChars characters (low 7 bits each), then the terminator when fewer were
// written.
void WriteMil47001Text(BittyBufferWriter& writer, std::string_view text, std::size_t maxChars);

// Reads characters until the terminator or until maxChars (at most N - 1) are stored; the text
// is NUL-terminated inside the array. A failed read ends the text.
void ReadMil47001Text(BittyBufferReader& reader, char* field, std::size_t fieldSize, std::size_t maxChars);

template <std::size_t N>
void ReadMil47001Text(BittyBufferReader& reader, char (&field)[N])
{
    ReadMil47001Text(reader, field, N, N - 1);
}

// FPI + 24-bit unit reference number, FPI + unit name of 64 characters.
void WriteMil47001Address(BittyBufferWriter& writer, const Mil47001Address& address);
void ReadMil47001Address(BittyBufferReader& reader, Mil47001Address& address);

// Year mod 100 (7 bits), month (4), day (5), hour (5), minute (6), second (6), then, when the
// group allows it, FPI + 12-bit extension. An incomplete group is reported with the group's code
// and its six parts are not written.
void WriteMil47001Dtg(BittyBufferWriter& writer, const Mil47001Dtg& dtg, bool withExtension, int code,
                      Mil47001ResultList& results);
void ReadMil47001Dtg(BittyBufferReader& reader, Mil47001Dtg& dtg, bool withExtension);

// A two-digit year as read: 0-94 are 2000-2094, 95-99 are 1995-1999, other values stay.
int Mil47001FullYear(int twoDigitYear) noexcept;

} // namespace Mil47001
