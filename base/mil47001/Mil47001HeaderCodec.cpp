// Bit coding of the message handling group (Mil47001Header::Encode and Decode).
#include "base/mil47001/BittyBuffer.h"
#include "base/mil47001/Mil47001Codes.h"
#include "base/mil47001/Mil47001FieldCodec.h"
#include "base/mil47001/Mil47001Header.h"
#include "base/mil47001/Mil47001ResultList.h"

namespace Mil47001 {

namespace {

// A count taken from a record whose members anyone may set: a negative count is none.
int CountOf(int count) noexcept
{
    // Clamping keeps the loops below from running on a negative count; each caller caps counts
    // that are too large against its own array size.
    return count < 0 ? 0 : count;
}

// A present flag, then the optional number in its width.
void WriteOptionalNumber(BittyBufferWriter& writer, int value, int bits)
{
    // -1 is the only absent value. The flag comes first so the reader knows whether a number
    // follows: 5 with 7 bits gives a 1 and then 5 in 7 bits, while -1 gives a single 0 bit.
    writer.WriteBit(value != -1);
    if (value != -1) {
        writer.WriteBits(bits, value);
    }
}

int ReadOptionalNumber(BittyBufferReader& reader, int bits)
{
    // Mirror of WriteOptionalNumber: a 0 flag yields -1, so an absent number comes back as -1.
    return reader.ReadFlag() ? reader.ReadNumber(bits) : -1;
}

template <std::size_t N>
void WriteOptionalText(BittyBufferWriter& writer, const char (&field)[N])
{
    // Presence is judged by the first byte alone. An empty but present text still sets the flag
    // and writes an empty text.
    bool present = Mil47001TextPresent(field);
    writer.WriteBit(present);
    if (present) {
        // N - 1 is the field's capacity, passed as the limit for the written text.
        WriteMil47001Text(writer, Mil47001Text(field), N - 1);
    }
}

template <std::size_t N>
void ReadOptionalText(BittyBufferReader& reader, char (&field)[N])
{
    // With a 0 flag the field is left untouched, so in Decode it keeps whatever Reset put there.
    if (reader.ReadFlag()) {
        ReadMil47001Text(reader, field);
    }
}

// A security sub-group: FPI, then its length in its width and its text.
template <std::size_t N>
void WriteSecurityItem(BittyBufferWriter& writer, bool present, int length, int lengthBits,
                       const char (&text)[N])
{
    // Same layout as an optional text, but a length comes before the text. That length is the
    // record's own member and is not taken from the text.
    writer.WriteBit(present);
    if (present) {
        writer.WriteBits(lengthBits, length);
        WriteMil47001Text(writer, Mil47001Text(text), N - 1);
    }
}

template <std::size_t N>
void ReadSecurityItem(BittyBufferReader& reader, bool& present, int& length, int lengthBits, char (&text)[N])
{
    // When the flag is 0, length and text keep their previous values; only present is overwritten.
    present = reader.ReadFlag();
    if (present) {
        length = reader.ReadNumber(lengthBits);
        ReadMil47001Text(reader, text);
    }
}

// Whether a key token's array holds its terminator (a full array is a token that is too long).
bool KeyTokenTerminated(const char (&token)[Mil47001Header::kKeyTokenMax + 1])
{
    // Scans the whole fixed array instead of looking for a terminator past it, so an unterminated
    // token is found without reading beyond the array.
    for (char c : token) {
        if (c == '\0') {
            return true;
        }
    }
    return false;
}

} // namespace

// Writes the group field by field in a fixed order, which Decode reads back in the same order. A
// mandatory field set to -1 is reported and its bits are left out, so the bit stream only lines up
// when no code was added. announcedSize is the size to announce for the user data; any negative
// value means none. Returns the first code in results, which lets the caller stop on a nonzero
// value.
int Mil47001Header::Encode(BittyBufferWriter& writer, Mil47001ResultList& results, int announcedSize) const
{
    if (userMessageFormat == -1) {
        results.Add(MIL47001_P_USER_MESSAGE_FORMAT_UNDEFINED);
    } else {
        writer.WriteBits(4, userMessageFormat);
    }
    // Absent and 0 are both written as "no version".
    bool hasVersion = messageStandardVersion > 0;
    writer.WriteBit(hasVersion);
    if (hasVersion) {
        writer.WriteBits(4, messageStandardVersion);
    }

    // The functional area designator, the message number and the subtype are written only under
    // the identification flag; Decode reads them under the same flag.
    writer.WriteBit(messageIdentificationPresent);
    if (messageIdentificationPresent) {
        if (functionalAreaDesignator == -1) {
            results.Add(MIL47001_P_FUNCTIONAL_AREA_DESIGNATOR_UNDEFINED);
        } else {
            writer.WriteBits(4, functionalAreaDesignator);
        }
        if (messageNumber == -1) {
            results.Add(MIL47001_P_MESSAGE_NUMBER_UNDEFINED);
        } else {
            writer.WriteBits(7, messageNumber);
        }
        WriteOptionalNumber(writer, messageSubtype, 7);
    }

    WriteOptionalText(writer, fileName);

    // An oversize value is reported, and it is still passed on to the 20-bit write below.
    if (announcedSize > kMaxMessageSize) {
        results.Add(MIL47001_P_BAD_MESSAGE_SIZE);
    }
    // Any negative size means no size: -5 becomes -1, and only a 0 flag is written.
    WriteOptionalNumber(writer, announcedSize < 0 ? -1 : announcedSize, 20);

    if (operationIndicator == -1) {
        results.Add(MIL47001_P_OPERATION_INDICATOR_UNDEFINED);
    } else {
        writer.WriteBits(2, operationIndicator);
    }
    writer.WriteBit(retransmitIndicator);
    if (messagePrecedenceCode == -1) {
        results.Add(MIL47001_P_MESSAGE_PRECEDENCE_CODE_UNDEFINED);
    } else {
        writer.WriteBits(3, messagePrecedenceCode);
    }
    if (securityClassification == -1) {
        results.Add(MIL47001_P_SECURITY_CLASSIFICATION_UNDEFINED);
    } else {
        writer.WriteBits(2, securityClassification);
    }

    // Too many markings are reported, and only the first kMaxMarkings are written, so the loop
    // stays inside the array.
    int markingTotal = CountOf(markingCount);
    if (markingTotal > kMaxMarkings) {
        results.Add(MIL47001_P_TOO_MANY_CONTROL_RELEASE_MARKINGS);
        markingTotal = kMaxMarkings;
    }
    // The group flag comes first. Then each entry has a repeat bit that is 1 while another entry
    // follows, so three markings give the repeat bits 1, 1, 0.
    writer.WriteBit(markingTotal > 0);
    for (int i = 0; i < markingTotal; ++i) {
        writer.WriteBit(i < markingTotal - 1);
        // -1 is not accepted here. An out-of-range marking is reported and still handed to the
        // 9-bit write.
        if (!Mil47001FitsBits(markings[i].marking, 9, false)) {
            results.Add(MIL47001_P_BAD_CONTROL_RELEASE_MARKING);
        }
        writer.WriteBits(9, markings[i].marking);
    }

    writer.WriteBit(originatorDtgPresent);
    if (originatorDtgPresent) {
        WriteMil47001Dtg(writer, originatorDtg, true, MIL47001_P_BAD_ORIGINATOR_DTG, results);
    }
    writer.WriteBit(perishabilityDtgPresent);
    if (perishabilityDtgPresent) {
        WriteMil47001Dtg(writer, perishabilityDtg, false, MIL47001_P_BAD_PERISHABILITY_DTG, results);
    }

    writer.WriteBit(acknowledgementRequestPresent);
    if (acknowledgementRequestPresent) {
        writer.WriteBit(machineAcknowledge);
        writer.WriteBit(operatorAcknowledge);
        writer.WriteBit(operatorReply);
    }

    writer.WriteBit(responseDataPresent);
    if (responseDataPresent) {
        WriteMil47001Dtg(writer, responseDtg, true, MIL47001_P_BAD_ACKNOWLEDGED_DTG, results);
        if (receiptCompliance == -1) {
            results.Add(MIL47001_P_RECEIPT_COMPLIANCE_UNDEFINED);
        } else {
            writer.WriteBits(3, receiptCompliance);
        }
        // cantcoReasonCode takes 3 bits and cantproReasonCode 6, each behind its own present flag.
        WriteOptionalNumber(writer, cantcoReasonCode, 3);
        WriteOptionalNumber(writer, cantproReasonCode, 6);
        WriteOptionalText(writer, replyAmplification);
    }

    // References are capped the same way as markings: the excess is reported and dropped.
    int referenceTotal = CountOf(referenceCount);
    if (referenceTotal > kMaxReferences) {
        results.Add(MIL47001_P_TOO_MANY_REFERENCES);
        referenceTotal = kMaxReferences;
    }
    writer.WriteBit(referenceTotal > 0);
    for (int i = 0; i < referenceTotal; ++i) {
        writer.WriteBit(i < referenceTotal - 1);
        // Each reference is an address followed by a DTG; a bad DTG is reported under the
        // referenced-DTG code.
        WriteMil47001Address(writer, references[i].address);
        WriteMil47001Dtg(writer, references[i].dtg, true, MIL47001_P_BAD_REFERENCED_DTG, results);
    }

    // Five zero bits, which Decode reads and discards; they keep the security group at the
    // position Decode expects.
    writer.WriteBits(5, 0);

    writer.WriteBit(messageSecurityPresent);
    if (messageSecurityPresent) {
        writer.WriteBits(4, securityParametersInformation);
        // Keying material has a 3-bit length and crypto initialization a 4-bit one, the same
        // widths Decode passes to ReadSecurityItem.
        WriteSecurityItem(writer, keyingMaterialPresent, keyingMaterialIdLength, 3, keyingMaterialId);
        WriteSecurityItem(writer, cryptoInitializationPresent, cryptoInitializationLength, 4,
                          cryptoInitialization);
        writer.WriteBit(keyTokenPresent);
        if (keyTokenPresent) {
            // keyTokenLength is written as stored, independent of the lengths of the token texts.
            writer.WriteBits(8, keyTokenLength);
            // A present token group with no tokens is reported. More than kMaxKeyTokens is
            // reported and cut to that many.
            int tokenTotal = CountOf(keyTokenCount);
            if (tokenTotal == 0) {
                results.Add(MIL47001_P_NO_KEY_TOKENS);
            } else if (tokenTotal > kMaxKeyTokens) {
                results.Add(MIL47001_P_BAD_KEY_TOKEN_LENGTH);
                tokenTotal = kMaxKeyTokens;
            }
            for (int i = 0; i < tokenTotal; ++i) {
                // A token whose array holds no NUL is reported as too long. Mil47001Text stops at
                // the array's end, so the read below stays inside it.
                if (!KeyTokenTerminated(keyTokens[i])) {
                    results.Add(MIL47001_P_KEY_TOKEN_TOO_LONG);
                }
                // A repeat bit comes before each token and is 1 while another follows. There is no
                // separate group flag here, because keyTokenPresent already plays that role and
                // Decode always reads at least one token.
                writer.WriteBit(i < tokenTotal - 1);
                WriteMil47001Text(writer, Mil47001Text(keyTokens[i]), kKeyTokenMax);
            }
        }
        WriteSecurityItem(writer, authenticationDataAPresent, authenticationDataALength, 7,
                          authenticationDataA);
        WriteSecurityItem(writer, authenticationDataBPresent, authenticationDataBLength, 7,
                          authenticationDataB);
        writer.WriteBit(signedAcknowledgeRequest);
        writer.WriteBit(securityPaddingPresent);
        if (securityPaddingPresent) {
            // The 8-bit padding length comes before an optional padding text, which has its own
            // present flag.
            writer.WriteBits(8, securityPaddingLength);
            WriteOptionalText(writer, securityPadding);
        }
    }
    return results.FirstCode();
}

// Reads the fields in the order Encode writes them. Mandatory fields are read without a flag, so
// they are never -1 after decoding. Optional ones become -1, or keep what Reset set, when their
// flag is 0. Returns the first code in results.
int Mil47001Header::Decode(BittyBufferReader& reader, Mil47001ResultList& results)
{
    // Reset comes first because the loops below append at markingCount, referenceCount and
    // keyTokenCount. Optional fields missing from the input keep what Reset set.
    Reset();
    userMessageFormat = reader.ReadNumber(4);
    // A version of 0 read from the input is kept as 0; only a 0 flag gives -1.
    messageStandardVersion = ReadOptionalNumber(reader, 4);

    messageIdentificationPresent = reader.ReadFlag();
    if (messageIdentificationPresent) {
        functionalAreaDesignator = reader.ReadNumber(4);
        messageNumber = reader.ReadNumber(7);
        messageSubtype = ReadOptionalNumber(reader, 7);
    }

    ReadOptionalText(reader, fileName);
    messageSize = ReadOptionalNumber(reader, 20);
    operationIndicator = reader.ReadNumber(2);
    retransmitIndicator = reader.ReadFlag();
    messagePrecedenceCode = reader.ReadNumber(3);
    securityClassification = reader.ReadNumber(2);

    // Repeated groups: the repeat bit says whether another entry follows. The loops stop at the
    // arrays' capacity (reported, decoding ends) and at the end of the input (the bit reads 0).
    controlReleaseMarkingsPresent = reader.ReadFlag();
    // Capacity is checked before the next entry is read, so input listing more entries than the
    // array holds ends decoding with the rest of the header unread.
    for (bool more = controlReleaseMarkingsPresent; more;) {
        if (markingCount == kMaxMarkings) {
            results.Add(MIL47001_P_TOO_MANY_CONTROL_RELEASE_MARKINGS);
            return results.FirstCode();
        }
        more = reader.ReadFlag();
        // The post-increment fills the next free slot. index then takes the new count, giving a
        // 1-based place, so the first marking gets index 1.
        Mil47001Marking& marking = markings[markingCount++];
        marking.marking = reader.ReadNumber(9);
        marking.index = markingCount;
    }

    originatorDtgPresent = reader.ReadFlag();
    if (originatorDtgPresent) {
        ReadMil47001Dtg(reader, originatorDtg, true);
    }
    perishabilityDtgPresent = reader.ReadFlag();
    if (perishabilityDtgPresent) {
        ReadMil47001Dtg(reader, perishabilityDtg, false);
    }

    acknowledgementRequestPresent = reader.ReadFlag();
    if (acknowledgementRequestPresent) {
        machineAcknowledge = reader.ReadFlag();
        operatorAcknowledge = reader.ReadFlag();
        operatorReply = reader.ReadFlag();
    }

    responseDataPresent = reader.ReadFlag();
    if (responseDataPresent) {
        ReadMil47001Dtg(reader, responseDtg, true);
        receiptCompliance = reader.ReadNumber(3);
        cantcoReasonCode = ReadOptionalNumber(reader, 3);
        cantproReasonCode = ReadOptionalNumber(reader, 6);
        ReadOptionalText(reader, replyAmplification);
    }

    // The reference group has no present member of its own; its flag only starts the loop.
    for (bool more = reader.ReadFlag(); more;) {
        if (referenceCount == kMaxReferences) {
            results.Add(MIL47001_P_TOO_MANY_REFERENCES);
            return results.FirstCode();
        }
        more = reader.ReadFlag();
        Mil47001Reference& reference = references[referenceCount++];
        // index is set before the address and DTG are read, again 1-based from the incremented
        // count.
        reference.index = referenceCount;
        ReadMil47001Address(reader, reference.address);
        ReadMil47001Dtg(reader, reference.dtg, true);
    }

    // The five reserved bits are read and discarded without checking their value.
    reader.ReadNumber(5);

    messageSecurityPresent = reader.ReadFlag();
    if (messageSecurityPresent) {
        securityParametersInformation = reader.ReadNumber(4);
        ReadSecurityItem(reader, keyingMaterialPresent, keyingMaterialIdLength, 3, keyingMaterialId);
        ReadSecurityItem(reader, cryptoInitializationPresent, cryptoInitializationLength, 4,
                         cryptoInitialization);
        keyTokenPresent = reader.ReadFlag();
        if (keyTokenPresent) {
            keyTokenLength = reader.ReadNumber(8);
            // Starts with more set to true because Encode writes no group flag for tokens: at
            // least one token always follows keyTokenPresent.
            for (bool more = true; more;) {
                // Too many tokens are reported with the key-token-length code, the same code
                // Encode uses when there are too many.
                if (keyTokenCount == kMaxKeyTokens) {
                    results.Add(MIL47001_P_BAD_KEY_TOKEN_LENGTH);
                    return results.FirstCode();
                }
                more = reader.ReadFlag();
                ReadMil47001Text(reader, keyTokens[keyTokenCount++]);
            }
        }
        ReadSecurityItem(reader, authenticationDataAPresent, authenticationDataALength, 7,
                         authenticationDataA);
        ReadSecurityItem(reader, authenticationDataBPresent, authenticationDataBLength, 7,
                         authenticationDataB);
        signedAcknowledgeRequest = reader.ReadFlag();
        securityPaddingPresent = reader.ReadFlag();
        if (securityPaddingPresent) {
            // The padding length is read before the padding's present flag, matching Encode.
            securityPaddingLength = reader.ReadNumber(8);
            ReadOptionalText(reader, securityPadding);
        }
    }
    return results.FirstCode();
}

} // namespace Mil47001
