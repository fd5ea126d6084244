/*
 * Writes and reads the pieces shared by the groups: 7-bit texts, unit addresses and date-time
 * groups. Optional parts are preceded by a one-bit presence flag. The flag is written when the
 * value is not -1 (or a name is present) and read with ReadFlag, so input that has ended reads as
 * absent. The read functions reset their target first, so any part left unread keeps its absent
 * value.
 */
#include "base/mil47001/Mil47001FieldCodec.h"

#include "base/mil47001/Mil47001ResultList.h"

namespace Mil47001 {

void WriteMil47001Text(BittyBufferWriter& writer, std::string_view text, std::size_t maxChars)
{
    // A text of exactly maxChars characters gets no terminator, so the reader stops on its count
    // instead.
    std::size_t count = text.size() < maxChars ? text.size() : maxChars;
    for (std::size_t i = 0; i < count; ++i) {
        // Only the low 7 bits are kept, so the byte 0xC1 goes out as 0x41.
        writer.WriteBits(7, static_cast<unsigned char>(text[i]) & 0x7F);
    }
    if (count < maxChars) {
        writer.WriteBits(7, MIL47001_TEXT_TERMINATOR);
    }
}

void ReadMil47001Text(BittyBufferReader& reader, char* field, std::size_t fieldSize, std::size_t maxChars)
{
    // The limit is lowered so the NUL always fits: for a 65-byte field with maxChars 80, at most
    // 64 characters are stored.
    if (maxChars >= fieldSize) {
        maxChars = fieldSize - 1;
    }
    std::size_t stored = 0;
    while (stored < maxChars) {
        int value = 0;
        // A read failure ends the text just as the terminator does, and the characters stored so
        // far are kept.
        if (reader.ReadBits(7, value) != 0 || value == MIL47001_TEXT_TERMINATOR) {
            break;
        }
        field[stored++] = static_cast<char>(value);
    }
    field[stored] = '\0';
}

void WriteMil47001Address(BittyBufferWriter& writer, const Mil47001Address& address)
{
    // A number of -1 means absent, so the flag is 0 and no 24 bits follow.
    bool hasNumber = address.unitReferenceNumber != -1;
    writer.WriteBit(hasNumber);
    if (hasNumber) {
        writer.WriteBits(24, address.unitReferenceNumber);
    }
    bool hasName = address.HasName();
    writer.WriteBit(hasName);
    if (hasName) {
        WriteMil47001Text(writer, Mil47001Text(address.unitName), Mil47001Address::kNameMax);
    }
}

void ReadMil47001Address(BittyBufferReader& reader, Mil47001Address& address)
{
    address.Reset();
    if (reader.ReadFlag()) {
        // If the input ends inside the number, ReadNumber gives -1, which leaves the number
        // absent.
        address.unitReferenceNumber = reader.ReadNumber(24);
    }
    if (reader.ReadFlag()) {
        ReadMil47001Text(reader, address.unitName);
    }
}

void WriteMil47001Dtg(BittyBufferWriter& writer, const Mil47001Dtg& dtg, bool withExtension, int code,
                      Mil47001ResultList& results)
{
    if (!dtg.IsComplete()) {
        results.Add(code);
    } else {
        // Only the last two digits are sent: 2024 goes out as 24 and is read back as 2024.
        writer.WriteBits(7, dtg.year % 100);
        writer.WriteBits(4, dtg.month);
        writer.WriteBits(5, dtg.day);
        writer.WriteBits(5, dtg.hour);
        writer.WriteBits(6, dtg.minute);
        writer.WriteBits(6, dtg.second);
    }
    if (withExtension) {
        bool hasExtension = dtg.extension != -1;
        writer.WriteBit(hasExtension);
        if (hasExtension) {
            writer.WriteBits(12, dtg.extension);
        }
    }
}

void ReadMil47001Dtg(BittyBufferReader& reader, Mil47001Dtg& dtg, bool withExtension)
{
    dtg.Reset();
    int year = reader.ReadNumber(7);
    // A -1 from input that has ended stays -1, the absent year, and is not widened.
    dtg.year = year == -1 ? -1 : Mil47001FullYear(year);
    dtg.month = reader.ReadNumber(4);
    dtg.day = reader.ReadNumber(5);
    dtg.hour = reader.ReadNumber(5);
    dtg.minute = reader.ReadNumber(6);
    dtg.second = reader.ReadNumber(6);
    if (withExtension && reader.ReadFlag()) {
        dtg.extension = reader.ReadNumber(12);
    }
}

int Mil47001FullYear(int twoDigitYear) noexcept
{
    if (twoDigitYear >= 0 && twoDigitYear <= 94) {
        return 2000 + twoDigitYear;
    }
    if (twoDigitYear >= 95 && twoDigitYear <= 99) {
        return 1900 + twoDigitYear;
    }
    // A 7-bit field can hold up to 127, so a read value of 100 to 127 comes back unchanged.
    return twoDigitYear;
}

} // namespace Mil47001
