// Packets and hand-made bit streams shared by the codec tests and the tests of binary messages.
#pragma once

#include "base/mil47001/BittyBuffer.h"
#include "base/mil47001/Mil47001Header.h"
#include "base/mil47001/Mil47001Packet.h"
#include "base/mil47001/VarBuffer.h"

#include <memory>
#include <string>
#include <vector>

namespace mil47001test {

using namespace Mil47001;

// The smallest header that encodes: VMF format, precedence and classification set.
inline Mil47001Header MinimalHeader()
{
    Mil47001Header header;
    header.SetUserMessageFormat(2);
    header.SetMessagePrecedenceCode(1);
    header.SetSecurityClassification(0);
    return header;
}

// A header that uses every group.
inline Mil47001Header FullHeader()
{
    Mil47001Header h = MinimalHeader();
    h.SetMessageStandardVersion(7);
    h.SetMessageIdentificationPresent(true);
    h.SetFunctionalAreaDesignator(5);
    h.SetMessageNumber(1);
    h.messageSubtype = 3;
    Mil47001SetText(h.fileName, "orders.txt");
    h.SetOperationIndicator(2);
    h.retransmitIndicator = true;
    h.markingCount = 3;
    for (int i = 0; i < 3; ++i) {
        h.markings[i] = Mil47001Marking{10 * i + 1, i + 1};
    }
    h.originatorDtgPresent = true;
    h.originatorDtg = Mil47001Dtg{5, 4, 3, 2, 1, 2009, 77};
    h.perishabilityDtgPresent = true;
    h.perishabilityDtg = Mil47001Dtg{0, 0, 12, 28, 2, 1998, -1};
    h.acknowledgementRequestPresent = true;
    h.machineAcknowledge = true;
    h.operatorReply = true;
    h.referenceCount = 2;
    h.references[0] = Mil47001Reference{1, {}, Mil47001Dtg{1, 1, 1, 1, 1, 2001, -1}};
    h.references[0].address.unitReferenceNumber = 0xABCDEF;
    h.references[1] = Mil47001Reference{2, {}, Mil47001Dtg{2, 2, 2, 2, 2, 2002, 5}};
    Mil47001SetText(h.references[1].address.unitName, "HQ");
    h.messageSecurityPresent = true;
    h.securityParametersInformation = 9;
    h.keyingMaterialPresent = true;
    h.keyingMaterialIdLength = 5;
    Mil47001SetText(h.keyingMaterialId, "KEY01");
    h.keyTokenPresent = true;
    h.keyTokenLength = 200;
    h.keyTokenCount = 2;
    Mil47001SetText(h.keyTokens[0], "TOKEN-A");
    Mil47001SetText(h.keyTokens[1], std::string(137, 'T'));
    h.authenticationDataBPresent = true;
    h.authenticationDataBLength = 100;
    Mil47001SetText(h.authenticationDataB, "AUTH");
    h.signedAcknowledgeRequest = true;
    h.securityPaddingPresent = true;
    h.securityPaddingLength = 8;
    Mil47001SetText(h.securityPadding, "PAD");
    return h;
}

// An acknowledgement's header: VMF format, precedence and classification 0, a response and no
// user data.
inline Mil47001Header AcknowledgementHeader()
{
    Mil47001Header ack;
    ack.SetUserMessageFormat(2);
    ack.SetMessagePrecedenceCode(0);
    ack.SetSecurityClassification(0);
    ack.responseDataPresent = true;
    ack.responseDtg = Mil47001Dtg{0, 0, 0, 1, 1, 2020, -1};
    ack.receiptCompliance = 0;
    return ack;
}

// Encodes a packet of one acknowledgement (a message without text) into bytes; the encoder's
// result, 0 when it encoded.
inline int EncodeAcknowledgementPacket(std::vector<unsigned char>& bytes)
{
    auto packet = std::make_unique<Mil47001Packet>();
    packet->AddMessage(AcknowledgementHeader(), nullptr, 0);
    return packet->Encode(bytes);
}

inline const unsigned char* Bytes(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

// A packet with addresses and two messages, one an acknowledgement.
inline std::unique_ptr<Mil47001Packet> FullPacket()
{
    auto packet = std::make_unique<Mil47001Packet>();
    packet->originator.unitReferenceNumber = 42;
    Mil47001SetText(packet->originator.unitName, "ORIGIN");
    Mil47001Address recipient;
    Mil47001SetText(recipient.unitName, "");
    packet->AddRecipient(recipient);
    Mil47001Address info;
    info.unitReferenceNumber = 0xFFFFFF;
    packet->AddInformationAddress(info);
    packet->headerSize = 1234;

    std::string text = "K05.1 message body";
    packet->AddMessage(FullHeader(), Bytes(text), text.size());
    Mil47001Header ack = MinimalHeader();
    ack.responseDataPresent = true;
    ack.responseDtg = Mil47001Dtg{9, 9, 9, 9, 9, 2010, -1};
    ack.receiptCompliance = 1;
    ack.cantcoReasonCode = 2;
    Mil47001SetText(ack.replyAmplification, "WILCO");
    packet->AddMessage(ack, nullptr, 0);
    return packet;
}

// Writes bit fields by hand, for inputs the encoder would never produce.
class BitStream
{
public:
    BitStream& Put(int bits, int value)
    {
        writer_.WriteBits(bits, value);
        return *this;
    }
    BitStream& Flag(bool value) { return Put(1, value ? 1 : 0); }
    // Version 4, no compression, no originator, the given recipient bits follow.
    BitStream& PacketStart() { return Put(4, 4).Flag(false).Flag(false); }
    // No addresses, no header size, the five indicator bits.
    BitStream& NoAddresses() { return Flag(false).Flag(false).Flag(false).Put(5, 0); }
    // Message handling group up to and including the classification; size -1 means none.
    BitStream& HeaderStart(int size = -1)
    {
        Put(4, 2).Flag(false).Flag(false).Flag(false);
        Flag(size != -1);
        if (size != -1) {
            Put(20, size);
        }
        return Put(2, 0).Flag(false).Put(3, 1).Put(2, 0);
    }
    // Markings, DTGs, acknowledgement, response, references absent; five bits; no security.
    BitStream& HeaderRest() { return Put(6, 0).Put(5, 0).Flag(false); }
    BitStream& Trailer() { return Put(5, 0); }
    BitStream& Text(const std::string& text)
    {
        for (char c : text) {
            Put(7, c);
        }
        return Put(7, 127);
    }
    std::vector<unsigned char> Finish(const std::string& data = {})
    {
        writer_.WriteBytes(reinterpret_cast<const unsigned char*>(data.data()), data.size());
        return {buffer_.Data(), buffer_.Data() + buffer_.Length()};
    }

private:
    VarBuffer buffer_;
    BittyBufferWriter writer_{buffer_};
};

} // namespace mil47001test
