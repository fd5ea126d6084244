/*
 * Manages a packet's state: adding messages with copies of their user data, adding recipient and
 * information addresses, moving the address part to and from an envelope, and reading a message
 * back. addresses holds the recipients first and the information addresses after them, so
 * recipientCount + informationCount may not pass kMaxAddresses. messages and userData are parallel
 * arrays, and their first messageCount slots are in use. Reset clears both arrays and restores
 * version 4 with no compression.
 */
#include "base/mil47001/Mil47001Packet.h"

#include "base/mil47001/Mil47001Codes.h"

#include <new>

namespace Mil47001 {

void Mil47001Packet::Reset()
{
    version = 4;
    compressionType = -1;
    headerSize = 0;
    lastSizeAbsent = false;
    originator.Reset();
    recipientCount = 0;
    informationCount = 0;
    for (auto& address : addresses) {
        address.Reset();
    }
    messageCount = 0;
    for (auto& message : messages) {
        message.Reset();
    }
    for (auto& data : userData) {
        data.reset();
    }
    for (bool& flag : trailingFlags) {
        flag = false;
    }
}

int Mil47001Packet::AddMessage(const Mil47001Header& header, const unsigned char* data, std::size_t length)
{
    // Negative counts, which the public member allows, are refused the same way as a full packet.
    if (messageCount < 0 || messageCount >= kMaxMessages) {
        return MIL47001_P_TOO_MANY_MESSAGES;
    }
    // The copy is made before the slot is touched, so an allocation failure leaves the packet
    // unchanged. Null data leaves the optional empty.
    std::optional<std::vector<unsigned char>> copy;
    if (data != nullptr) {
        try {
            copy.emplace(data, data + length);
        } catch (const std::bad_alloc&) {
            return MIL47001_P_OUT_OF_MEMORY;
        }
    }
    Mil47001Header& slot = messages[messageCount];
    slot = header;
    // Only an unset size is filled in. Capping keeps the cast to int from overflowing: a length
    // beyond the maximum is stored as kMaxMessageSize + 1.
    if (slot.messageSize == -1 && data != nullptr) {
        slot.messageSize = static_cast<int>(length > static_cast<std::size_t>(Mil47001Header::kMaxMessageSize)
                                                ? Mil47001Header::kMaxMessageSize + 1
                                                : length);
    }
    userData[messageCount] = std::move(copy);
    ++messageCount;
    return 0;
}

int Mil47001Packet::AddRecipient(const Mil47001Address& address)
{
    if (recipientCount < 0 || informationCount < 0 || recipientCount + informationCount >= kMaxAddresses) {
        return MIL47001_P_TOO_MANY_RECIPIENTS_OR_INFO;
    }
    // Shifts the information addresses up one slot so the new recipient lands right after the last
    // recipient. With 2 recipients and 1 information address, slot 2 moves to slot 3 and the new
    // recipient takes slot 2.
    for (int i = recipientCount + informationCount; i > recipientCount; --i) {
        addresses[i] = addresses[i - 1];
    }
    addresses[recipientCount] = address;
    ++recipientCount;
    return 0;
}

int Mil47001Packet::AddInformationAddress(const Mil47001Address& address)
{
    if (recipientCount < 0 || informationCount < 0 || recipientCount + informationCount >= kMaxAddresses) {
        return MIL47001_P_TOO_MANY_RECIPIENTS_OR_INFO;
    }
    addresses[recipientCount + informationCount] = address;
    ++informationCount;
    return 0;
}

Mil47001Envelope Mil47001Packet::Envelope() const
{
    Mil47001Envelope envelope;
    envelope.originator = originator;
    envelope.recipientCount = recipientCount;
    envelope.informationCount = informationCount;
    for (int i = 0; i < kMaxAddresses; ++i) {
        envelope.addresses[i] = addresses[i];
    }
    envelope.headerSize = headerSize;
    envelope.lastSizeAbsent = lastSizeAbsent;
    return envelope;
}

int Mil47001Packet::SetEnvelope(const Mil47001Envelope& envelope)
{
    // Checked before any assignment, so a refused envelope leaves the packet as it was.
    if (envelope.recipientCount < 0 || envelope.informationCount < 0 ||
        envelope.recipientCount + envelope.informationCount > kMaxAddresses) {
        return MIL47001_P_TOO_MANY_RECIPIENTS_OR_INFO;
    }
    originator = envelope.originator;
    recipientCount = envelope.recipientCount;
    informationCount = envelope.informationCount;
    for (int i = 0; i < kMaxAddresses; ++i) {
        addresses[i] = envelope.addresses[i];
    }
    headerSize = envelope.headerSize;
    lastSizeAbsent = envelope.lastSizeAbsent;
    return 0;
}

int Mil47001Packet::GetMessage(int index, Mil47001Header& header, std::vector<unsigned char>& data) const
{
    if (index < 0 || index >= messageCount || index >= kMaxMessages) {
        return MIL47001_P_INDEX_OUT_OF_RANGE;
    }
    header = messages[index];
    // A missing payload is reported after the header has already been copied out.
    if (!userData[index]) {
        return MIL47001_P_OUT_OF_MEMORY;
    }
    try {
        data = *userData[index];
    } catch (const std::bad_alloc&) {
        return MIL47001_P_OUT_OF_MEMORY;
    }
    return 0;
}

} // namespace Mil47001
