// Coding of a whole MIL-STD-2045-47001 packet (Mil47001Packet::Encode and Decode).
#include "base/mil47001/BittyBuffer.h"
#include "base/mil47001/Mil47001Codes.h"
#include "base/mil47001/Mil47001FieldCodec.h"
#include "base/mil47001/Mil47001Packet.h"
#include "base/mil47001/Mil47001ResultList.h"
#include "base/mil47001/VarBuffer.h"

#include <memory>
#include <new>

namespace Mil47001 {

namespace {

// Each step stops the encoding at the first failure.
void EncodeSteps(const Mil47001Packet& packet, BittyBufferWriter& writer, Mil47001ResultList& results)
{
    // Only version 4 without compression can be written; each value is checked before its bits are
    // emitted.
    if (packet.version != 4) {
        results.Add(MIL47001_P_UNSUPPORTED_VERSION);
        return;
    }
    writer.WriteBits(4, packet.version);
    if (packet.compressionType != -1) {
        results.Add(MIL47001_P_UNSUPPORTED_COMPRESSION);
        return;
    }
    // A 0 flag means no compression type follows, which Decode reads as -1.
    writer.WriteBit(false);

    // An originator counts as present when it has a unit reference number or a name.
    bool hasOriginator = packet.originator.IsPresent();
    writer.WriteBit(hasOriginator);
    if (hasOriginator) {
        WriteMil47001Address(writer, packet.originator);
    }

    int recipients = packet.recipientCount;
    int information = packet.informationCount;
    // The counts are public members, so they are checked again here before they index addresses.
    if (recipients < 0 || information < 0 || recipients + information > Mil47001Packet::kMaxAddresses) {
        results.Add(MIL47001_P_TOO_MANY_RECIPIENTS_OR_INFO);
        return;
    }
    writer.WriteBit(recipients > 0);
    for (int i = 0; i < recipients; ++i) {
        // Repeat bits work as in the header's lists: 1 while another address follows.
        writer.WriteBit(i < recipients - 1);
        WriteMil47001Address(writer, packet.addresses[i]);
    }
    writer.WriteBit(information > 0);
    for (int i = 0; i < information; ++i) {
        writer.WriteBit(i < information - 1);
        // Information addresses sit after the recipients in the same array.
        WriteMil47001Address(writer, packet.addresses[recipients + i]);
    }

    // A header size of 0 is written as absent, and Decode then leaves it at its reset value, 0.
    writer.WriteBit(packet.headerSize != 0);
    if (packet.headerSize != 0) {
        writer.WriteBits(16, packet.headerSize);
    }
    writer.WriteBits(5, 0);

    int count = packet.messageCount;
    if (count <= 0) {
        results.Add(MIL47001_P_NO_MESSAGES_ADDED);
        return;
    }
    if (count > Mil47001Packet::kMaxMessages) {
        results.Add(MIL47001_P_TOO_MANY_MESSAGES);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const auto& data = packet.userData[i];
        std::size_t length = data ? data->size() : 0;
        // Sizes above the maximum become kMaxMessageSize + 1, which the header's Encode reports as
        // a bad message size.
        int size = length > static_cast<std::size_t>(Mil47001Header::kMaxMessageSize)
                       ? Mil47001Header::kMaxMessageSize + 1
                       : static_cast<int>(length);
        // A lone message with no data goes without a size, and so does the last message when
        // lastSizeAbsent is set. The decoder then gives that last message all remaining bytes.
        if ((count == 1 && length == 0) || (i == count - 1 && packet.lastSizeAbsent)) {
            size = -1;
        }
        writer.WriteBit(i < count - 1);
        // Stops at the first header that fails; the recorded code then makes Encode discard the
        // output.
        if (packet.messages[i].Encode(writer, results, size) != 0) {
            return;
        }
    }
    writer.WriteBits(Mil47001Packet::kTrailingFlags, 0);
    // Flush ends the bit part so the user data starts on a byte boundary, which is where Decode
    // looks for it.
    writer.Flush();

    for (int i = 0; i < count; ++i) {
        const auto& data = packet.userData[i];
        // Acknowledgements put no user data into the output, matching the skip in DecodeSteps.
        if (data && !packet.messages[i].IsAcknowledgement()) {
            writer.WriteBytes(data->data(), data->size());
        }
    }
}

// Recipients go through AddRecipient and information addresses through AddInformationAddress, so
// the shared address limit is enforced while decoding. All recipients are read first, so
// AddRecipient never has information addresses to shift.
bool AddDecodedAddress(Mil47001Packet& packet, BittyBufferReader& reader, Mil47001ResultList& results,
                       bool recipient)
{
    for (bool more = reader.ReadFlag(); more;) {
        more = reader.ReadFlag();
        Mil47001Address address;
        ReadMil47001Address(reader, address);
        int code = recipient ? packet.AddRecipient(address) : packet.AddInformationAddress(address);
        if (code != 0) {
            results.Add(code);
            return false;
        }
    }
    // Also false when the reader recorded a failure of its own during the loop.
    return !results.Failed();
}

// Each step stops the decoding at the first failure; the packet keeps what was read.
void DecodeSteps(Mil47001Packet& packet, const VarBuffer& input, Mil47001ResultList& results)
{
    BittyBufferReader reader(input, results);
    packet.version = reader.ReadNumber(4);
    // A compression type is stored here and only refused later, when a message carries user data.
    packet.compressionType = reader.ReadFlag() ? reader.ReadNumber(2) : -1;
    if (reader.ReadFlag()) {
        ReadMil47001Address(reader, packet.originator);
    }
    if (results.Failed() || !AddDecodedAddress(packet, reader, results, true) ||
        !AddDecodedAddress(packet, reader, results, false)) {
        return;
    }
    if (reader.ReadFlag()) {
        packet.headerSize = reader.ReadNumber(16);
    }
    reader.ReadNumber(5);
    if (results.Failed()) {
        return;
    }

    // The header of a message is large; one scratch copy serves every group.
    auto header = std::make_unique<Mil47001Header>();
    // The loop stops on a 0 repeat bit or on a failure. Capacity is checked before reading, so a
    // 17th message is refused without being decoded.
    for (bool more = true; more;) {
        if (packet.messageCount == Mil47001Packet::kMaxMessages) {
            results.Add(MIL47001_P_TOO_MANY_MESSAGES);
            return;
        }
        more = reader.ReadFlag();
        header->Decode(reader, results);
        int decodedSize = header->messageSize;
        // The header is stored before results are checked, so a header that failed still lands in
        // the packet. Null data adds no user data and leaves the size alone.
        if (int code = packet.AddMessage(*header, nullptr, 0); code != 0) {
            results.Add(code);
            return;
        }
        // Sets the slot's size to the decoded value, -1 included, which the user-data pass below
        // depends on.
        packet.messages[packet.messageCount - 1].messageSize = decodedSize;
        if (results.Failed()) {
            return;
        }
    }
    for (bool& flag : packet.trailingFlags) {
        flag = reader.ReadFlag();
    }
    if (results.Failed()) {
        return;
    }
    // User data starts at the next byte boundary, where Encode's Flush put it.
    reader.SkipToByteBoundary();

    std::size_t position = reader.BytePosition();
    const std::size_t total = input.Length();
    for (int i = 0; i < packet.messageCount; ++i) {
        const Mil47001Header& message = packet.messages[i];
        if (message.IsAcknowledgement()) {
            continue;
        }
        // When position is already past the end, remaining is 0 instead of wrapping around.
        std::size_t remaining = position < total ? total - position : 0;
        std::size_t size = 0;
        if (message.messageSize < 0) {
            // Only the last message may leave out its size, and it then takes every remaining
            // byte: with 100 bytes of input and position 40, it gets 60.
            if (i != packet.messageCount - 1) {
                results.Add(MIL47001_P_MESSAGE_SIZE_UNDEFINED);
                return;
            }
            size = remaining;
            packet.lastSizeAbsent = true;
        } else {
            size = static_cast<std::size_t>(message.messageSize);
        }
        // Checked before anything is allocated for it.
        if (size > remaining) {
            results.AddInputTooShort();
            return;
        }
        // Compressed data is not supported; an empty payload still passes when a compression type
        // is set.
        if (packet.compressionType != -1 && size > 0) {
            results.Add(MIL47001_P_UNSUPPORTED_COMPRESSION);
            return;
        }
        const unsigned char* begin = input.Data() + position;
        packet.userData[i].emplace(begin, begin + size);
        position += size;
    }
}

} // namespace

int Mil47001Packet::Encode(std::vector<unsigned char>& out) const
{
    out.clear();
    Mil47001ResultList results;
    try {
        VarBuffer output;
        BittyBufferWriter writer(output);
        EncodeSteps(*this, writer, results);
        // A writer failure is reported as out of memory.
        if (writer.Failed()) {
            results.AddOutOfMemory();
        }
        if (!results.Failed()) {
            out.assign(output.Data(), output.Data() + output.Length());
        }
    } catch (const std::bad_alloc&) {
        results.AddOutOfMemory();
    }
    // Any failure leaves out empty, even one recorded after the assign.
    if (results.Failed()) {
        out.clear();
    }
    return results.FirstCode();
}

int Mil47001Packet::Decode(const unsigned char* bytes, std::size_t length)
{
    // Reset comes first, so after a failure the packet holds only what this call decoded.
    Reset();
    Mil47001ResultList results;
    try {
        VarBuffer input = VarBuffer::FromInput(bytes, length);
        DecodeSteps(*this, input, results);
    } catch (const std::bad_alloc&) {
        results.AddOutOfMemory();
    }
    return results.FirstCode();
}

} // namespace Mil47001
