// A MIL-STD-2045-47001 application header with up to sixteen messages and their user data, and
// its coding to and from bytes (in Mil47001PacketCodec.cpp).
#pragma once

#include "base/mil47001/Mil47001Header.h"
#include "base/mil47001/Mil47001Records.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace Mil47001 {

// The part of a packet's header that belongs to no single message: who sent it, to whom, and the
// header size given with it.
struct Mil47001Envelope
{
    static constexpr int kMaxAddresses = 16;

    Mil47001Address originator;
    int recipientCount = 0;
    int informationCount = 0;
    Mil47001Address addresses[kMaxAddresses]; // the recipients first
    int headerSize = 0;
    bool lastSizeAbsent = false; // the last message came without its size, and goes so again

    friend bool operator==(const Mil47001Envelope&, const Mil47001Envelope&) noexcept = default;
};

class Mil47001Packet
{
public:
    // Recipients and information addresses together.
    static constexpr int kMaxAddresses = Mil47001Envelope::kMaxAddresses;
    static constexpr int kMaxMessages = 16;
    static constexpr int kTrailingFlags = 5;

    Mil47001Packet() = default;

    // Back to the defaults: version 4, no compression, no addresses, no messages.
    void Reset();

    // Copies the header and the user data into the next message slot; null data means the
    // message has none. A header without message size gets the data's length. 10013 when the
    // packet already holds 16 messages; 10000 when the copy cannot be allocated.
    int AddMessage(const Mil47001Header& header, const unsigned char* data, std::size_t length);
    // Inserts the address after the last recipient. 10115 when 16 addresses are held.
    int AddRecipient(const Mil47001Address& address);
    // Appends an information address. 10115 when 16 addresses are held.
    int AddInformationAddress(const Mil47001Address& address);
    // Copies message index out: 10074 when there is no such message, 10000 when it carries no
    // user data (the header is copied all the same).
    int GetMessage(int index, Mil47001Header& header, std::vector<unsigned char>& data) const;

    // The addresses and header size, to carry over to another packet of the same message.
    Mil47001Envelope Envelope() const;
    // Takes them over; counts outside 0-16 together are refused (10115) and nothing is changed.
    int SetEnvelope(const Mil47001Envelope& envelope);

    // Encodes the packet: the header bits, then each message's user data. On failure the output is
    // empty. Returns 0 or the first code.
    int Encode(std::vector<unsigned char>& out) const;
    // Decodes bytes into this packet (reset first). Input of any content and length is safe: on
    // failure the packet holds what was decoded before it. Returns 0 or the first code.
    int Decode(const unsigned char* bytes, std::size_t length);

    int version = 4;
    int compressionType = -1;
    int headerSize = 0;
    // Decoded: the last message had no size. Encoded: the last message is written without one.
    bool lastSizeAbsent = false;
    Mil47001Address originator;
    int recipientCount = 0;
    int informationCount = 0;
    Mil47001Address addresses[kMaxAddresses]; // the recipients first
    int messageCount = 0;
    Mil47001Header messages[kMaxMessages];
    std::optional<std::vector<unsigned char>> userData[kMaxMessages];
    bool trailingFlags[kTrailingFlags] = {};
};

} // namespace Mil47001
