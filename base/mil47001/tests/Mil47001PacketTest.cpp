/*
 * Tests the packet end to end. It checks encoding a filled packet, decoding it and re-encoding to
 * the same bytes, the code each encoding or decoding failure reports, and the fixed slots for
 * messages and addresses. Inputs come from FullPacket, MinimalHeader and the BitStream builder. A
 * failed encode leaves its output empty, while a failed decode keeps every field read before the
 * failure.
 */
#include "base/mil47001/Mil47001Packet.h"

#include "base/mil47001/Mil47001Codes.h"
#include "base/mil47001/tests/Mil47001TestPackets.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace Mil47001;

namespace {

using namespace mil47001test;

// Fetches a message's user data as a string. A nonzero code from GetMessage fails the test without
// stopping it, and the data is returned as it stands.
std::string DataOf(const Mil47001Packet& packet, int index)
{
    Mil47001Header header;
    std::vector<unsigned char> data;
    EXPECT_EQ(packet.GetMessage(index, header, data), 0);
    return {data.begin(), data.end()};
}

TEST(Mil47001PacketTest, FullPacketRoundTripsByteForByte)
{
    auto packet = FullPacket();
    std::vector<unsigned char> first;
    ASSERT_EQ(packet->Encode(first), 0);
    ASSERT_FALSE(first.empty());

    auto decoded = std::make_unique<Mil47001Packet>();
    ASSERT_EQ(decoded->Decode(first.data(), first.size()), 0);
    std::vector<unsigned char> second;
    ASSERT_EQ(decoded->Encode(second), 0);
    // A byte-for-byte match shows that decoding keeps every field the encoder writes, including
    // absent and empty ones.
    EXPECT_EQ(first, second);

    EXPECT_EQ(decoded->originator, packet->originator);
    EXPECT_EQ(decoded->recipientCount, 1);
    EXPECT_EQ(decoded->informationCount, 1);
    EXPECT_TRUE(decoded->addresses[0].HasName()); // the empty name stays present
    // 0xFFFFFF is the largest 24-bit value, so the full width of the reference number survives the
    // round trip.
    EXPECT_EQ(decoded->addresses[1].unitReferenceNumber, 0xFFFFFF);
    EXPECT_EQ(decoded->headerSize, 1234);
    ASSERT_EQ(decoded->messageCount, 2);

    const Mil47001Header& h = decoded->messages[0];
    const Mil47001Header expected = FullHeader();
    EXPECT_EQ(h.messageStandardVersion, 7);
    EXPECT_EQ(h.functionalAreaDesignator, 5);
    EXPECT_EQ(h.messageNumber, 1);
    EXPECT_EQ(h.messageSubtype, 3);
    EXPECT_EQ(Mil47001Text(h.fileName), "orders.txt");
    EXPECT_EQ(h.messageSize, 18);
    EXPECT_EQ(h.markingCount, 3);
    EXPECT_EQ(h.markings[2], expected.markings[2]);
    EXPECT_EQ(h.originatorDtg, expected.originatorDtg);
    EXPECT_EQ(h.perishabilityDtg, expected.perishabilityDtg);
    EXPECT_TRUE(h.machineAcknowledge && !h.operatorAcknowledge && h.operatorReply);
    EXPECT_EQ(h.referenceCount, 2);
    EXPECT_EQ(h.references[0], expected.references[0]);
    EXPECT_EQ(h.references[1], expected.references[1]);
    EXPECT_EQ(h.keyTokenCount, 2);
    EXPECT_EQ(Mil47001Text(h.keyTokens[1]), std::string(137, 'T'));
    EXPECT_EQ(h.keyTokenLength, 200);
    EXPECT_EQ(Mil47001Text(h.authenticationDataB), "AUTH");
    EXPECT_FALSE(h.authenticationDataAPresent);
    EXPECT_EQ(Mil47001Text(h.securityPadding), "PAD");
    EXPECT_EQ(DataOf(*decoded, 0), "K05.1 message body");

    // The acknowledgement carries no user data.
    const Mil47001Header& ack = decoded->messages[1];
    EXPECT_TRUE(ack.IsAcknowledgement());
    EXPECT_EQ(ack.cantcoReasonCode, 2);
    EXPECT_EQ(ack.cantproReasonCode, -1);
    EXPECT_EQ(Mil47001Text(ack.replyAmplification), "WILCO");
    Mil47001Header header;
    std::vector<unsigned char> data;
    // GetMessage gives 10000 for this index instead of returning data.
    EXPECT_EQ(decoded->GetMessage(1, header, data), 10000);
}

TEST(Mil47001PacketTest, MessageWithoutSizeTakesTheRestOfTheInput)
{
    // One message with empty data is sent without size; the input then carries 3 more bytes.
    auto packet = std::make_unique<Mil47001Packet>();
    Mil47001Header header = MinimalHeader();
    header.SetMessageIdentificationPresent(true);
    header.SetFunctionalAreaDesignator(1);
    header.SetMessageNumber(2);
    ASSERT_EQ(packet->AddMessage(header, Bytes(""), 0), 0);
    std::vector<unsigned char> bytes;
    ASSERT_EQ(packet->Encode(bytes), 0);
    // The encoded packet stays within 9 bytes. The 3 appended bytes then follow it and become user
    // data when decoded.
    EXPECT_LE(bytes.size(), 9u);
    bytes.insert(bytes.end(), {'x', 'y', 'z'});

    ASSERT_EQ(packet->Decode(bytes.data(), bytes.size()), 0);
    ASSERT_EQ(packet->messageCount, 1);
    // -1 marks a size that was not sent. The message then takes every byte after the packet's
    // bits, here "xyz".
    EXPECT_EQ(packet->messages[0].messageSize, -1);
    EXPECT_EQ(DataOf(*packet, 0), "xyz");

    // Two messages: the first with size 10, the last without.
    std::vector<unsigned char> two = BitStream()
                                         .PacketStart()
                                         .NoAddresses()
                                         .Flag(true)
                                         .HeaderStart(10)
                                         .HeaderRest()
                                         .Flag(false)
                                         .HeaderStart()
                                         .HeaderRest()
                                         .Trailer()
                                         .Finish("0123456789rest");
    // Each header is preceded by a flag that is true while another message follows. The first
    // header's size of 10 takes "0123456789", and the last message, sent without a size, gets the
    // remaining "rest".
    ASSERT_EQ(packet->Decode(two.data(), two.size()), 0);
    ASSERT_EQ(packet->messageCount, 2);
    EXPECT_EQ(DataOf(*packet, 0), "0123456789");
    EXPECT_EQ(DataOf(*packet, 1), "rest");
}

TEST(Mil47001PacketTest, EncodingFailuresGiveTheirCodeAndNoOutput)
{
    struct Case
    {
        const char* name;
        std::function<void(Mil47001Packet&)> change;
        int code;
    };
    const Case cases[] = {
        {"version 5", [](Mil47001Packet& p) { p.version = 5; }, 10003},
        {"compression", [](Mil47001Packet& p) { p.compressionType = 1; }, 10004},
        {"no messages", [](Mil47001Packet& p) { p.messageCount = 0; }, 10012},
        {"too many addresses",
         [](Mil47001Packet& p) {
             // 10 + 7 = 17 addresses, one more than the 16 that a packet holds.
             p.recipientCount = 10;
             p.informationCount = 7;
         },
         10115},
        {"no format", [](Mil47001Packet& p) { p.messages[0].userMessageFormat = -1; }, 10005},
        {"no precedence", [](Mil47001Packet& p) { p.messages[0].messagePrecedenceCode = -1; }, 10119},
        {"no classification", [](Mil47001Packet& p) { p.messages[0].securityClassification = -1; }, 10118},
        {"no operation indicator", [](Mil47001Packet& p) { p.messages[0].operationIndicator = -1; }, 10010},
        {"no designator", [](Mil47001Packet& p) { p.messages[0].functionalAreaDesignator = -1; }, 10007},
        {"no message number", [](Mil47001Packet& p) { p.messages[0].messageNumber = -1; }, 10008},
        {"originator dtg", [](Mil47001Packet& p) { p.messages[0].originatorDtg.day = -1; }, 10034},
        {"perishability dtg", [](Mil47001Packet& p) { p.messages[0].perishabilityDtg.hour = -1; }, 10035},
        {"referenced dtg", [](Mil47001Packet& p) { p.messages[0].references[1].dtg.month = -1; }, 10037},
        {"acknowledged dtg", [](Mil47001Packet& p) { p.messages[1].responseDtg.year = -1; }, 10036},
        {"no receipt", [](Mil47001Packet& p) { p.messages[1].receiptCompliance = -1; }, 10011},
        {"17 markings", [](Mil47001Packet& p) { p.messages[0].markingCount = 17; }, 10120},
        {"absent marking", [](Mil47001Packet& p) { p.messages[0].markings[1].marking = -1; }, 10068},
        {"5 references", [](Mil47001Packet& p) { p.messages[0].referenceCount = 5; }, 10002},
        {"no key tokens", [](Mil47001Packet& p) { p.messages[0].keyTokenCount = 0; }, 10126},
        {"18 key tokens", [](Mil47001Packet& p) { p.messages[0].keyTokenCount = 18; }, 10125},
        {"unterminated key token",
         [](Mil47001Packet& p) {
             // Filling the whole array leaves no terminator, so the token reads as longer than its
             // array and gives 10127.
             for (char& c : p.messages[0].keyTokens[0]) {
                 c = 'K';
             }
         },
         10127},
        {"data over 2^20 - 1",
         [](Mil47001Packet& p) { p.userData[0] = std::vector<unsigned char>(1 << 20, 'a'); }, 10064},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto packet = FullPacket();
        c.change(*packet);
        // Starts non-empty so that the check below shows a failed Encode clears its output rather
        // than leaving it untouched.
        std::vector<unsigned char> out{1, 2, 3};
        EXPECT_EQ(packet->Encode(out), c.code);
        EXPECT_TRUE(out.empty());
    }

    // A reset header reports its first missing field; the operation indicator resets to 0.
    auto packet = std::make_unique<Mil47001Packet>();
    packet->AddMessage(Mil47001Header(), nullptr, 0);
    std::vector<unsigned char> out;
    // The default header has no user message format, and that field is checked before precedence,
    // classification and the other missing fields.
    EXPECT_EQ(packet->Encode(out), 10005);
}

TEST(Mil47001PacketTest, DecodingStopsAtBadSizesAndCapacities)
{
    // Writes count entries, each preceded by a flag that is true while more entries follow and
    // false before the last.
    auto repeat = [](BitStream& s, int count, const std::function<void(BitStream&)>& entry) {
        for (int i = 0; i < count; ++i) {
            s.Flag(i < count - 1);
            entry(s);
        }
    };
    struct Case
    {
        const char* name;
        std::vector<unsigned char> input;
        int code;
        std::function<void(const Mil47001Packet&)> check;
    };
    BitStream markings;
    // Twenty 9-bit markings of 300 follow the header start, four more than decoding keeps.
    markings.PacketStart().NoAddresses().Flag(false).HeaderStart().Flag(true);
    repeat(markings, 20, [](BitStream& s) { s.Put(9, 300); });
    BitStream references;
    references.PacketStart().NoAddresses().Flag(false).HeaderStart().Put(5, 0).Flag(true);
    // Six reference entries, two more than the four that decoding keeps.
    repeat(references, 6,
           [](BitStream& s) { s.Flag(true).Put(24, 7).Flag(false).Put(16, 0).Put(17, 0).Flag(false); });
    BitStream keyTokens;
    keyTokens.PacketStart().NoAddresses().Flag(false).HeaderStart().Put(6, 0).Put(5, 0).Flag(true);
    keyTokens.Put(4, 1).Flag(false).Flag(false).Flag(true).Put(8, 5);
    // Eighteen key tokens, one more than the 17 that decoding keeps.
    repeat(keyTokens, 18, [](BitStream& s) { s.Text("TOK"); });
    BitStream addresses;
    addresses.PacketStart().Flag(true);
    // Seventeen recipient entries, one more than the 16 address slots.
    repeat(addresses, 17, [](BitStream& s) { s.Flag(true).Put(24, 1).Flag(false); });
    BitStream mixed;
    mixed.PacketStart().Flag(true);
    // Nine recipients and then eight information addresses make 17 in all. The eighth information
    // address finds no free slot, so decoding keeps 9 + 7 = 16 addresses.
    repeat(mixed, 9, [](BitStream& s) { s.Flag(true).Put(24, 1).Flag(false); });
    mixed.Flag(true);
    repeat(mixed, 8, [](BitStream& s) { s.Flag(true).Put(24, 2).Flag(false); });
    BitStream messages;
    messages.PacketStart().NoAddresses();
    // Seventeen messages, one more than the 16 message slots.
    repeat(messages, 17, [](BitStream& s) { s.HeaderStart(0).HeaderRest(); });

    const Case cases[] = {
        {"empty input", {}, 10001, [](const Mil47001Packet& p) { EXPECT_EQ(p.messageCount, 0); }},
        {"size beyond the input",
         BitStream().PacketStart().NoAddresses().Flag(false).HeaderStart(50).HeaderRest().Trailer().Finish(
             "short"),
         10001, [](const Mil47001Packet& p) { EXPECT_FALSE(p.userData[0].has_value()); }},
        {"no size before the last message",
         BitStream()
             .PacketStart()
             .NoAddresses()
             .Flag(true)
             .HeaderStart()
             .HeaderRest()
             .Flag(false)
             .HeaderStart(1)
             .HeaderRest()
             .Trailer()
             .Finish("ab"),
         10009, nullptr},
        {"compressed data",
         BitStream()
             .Put(4, 4)
             .Flag(true)
             .Put(2, 1)
             .Flag(false)
             .NoAddresses()
             .Flag(false)
             .HeaderStart(2)
             .HeaderRest()
             .Trailer()
             .Finish("ab"),
         10004, [](const Mil47001Packet& p) { EXPECT_EQ(p.compressionType, 1); }},
        {"20 markings", markings.Finish(), 10120,
         [](const Mil47001Packet& p) {
             ASSERT_EQ(p.messageCount, 1);
             EXPECT_EQ(p.messages[0].markingCount, 16);
             // The last marking kept is the 16th of the 20 written, and the rest are dropped with
             // 10120.
             EXPECT_EQ(p.messages[0].markings[15], (Mil47001Marking{300, 16}));
         }},
        {"6 references", references.Finish(), 10002,
         [](const Mil47001Packet& p) { EXPECT_EQ(p.messages[0].referenceCount, 4); }},
        {"18 key tokens", keyTokens.Finish(), 10125,
         [](const Mil47001Packet& p) {
             EXPECT_EQ(p.messages[0].keyTokenCount, 17);
             // The 17th token is kept whole. Only the 18th is refused.
             EXPECT_EQ(Mil47001Text(p.messages[0].keyTokens[16]), "TOK");
         }},
        {"17 recipients", addresses.Finish(), 10115,
         [](const Mil47001Packet& p) { EXPECT_EQ(p.recipientCount, 16); }},
        {"9 recipients and 8 information addresses", mixed.Finish(), 10115,
         [](const Mil47001Packet& p) {
             EXPECT_EQ(p.recipientCount, 9);
             EXPECT_EQ(p.informationCount, 7);
             // Information addresses follow the recipients, so the last slot, 15, holds the
             // seventh information address with reference 2.
             EXPECT_EQ(p.addresses[15].unitReferenceNumber, 2);
         }},
        {"17 messages", messages.Finish(), 10013,
         [](const Mil47001Packet& p) { EXPECT_EQ(p.messageCount, 16); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case decodes into a fresh packet, so no field carries over from an earlier case.
        auto packet = std::make_unique<Mil47001Packet>();
        EXPECT_EQ(packet->Decode(c.input.data(), c.input.size()), c.code);
        if (c.check) {
            c.check(*packet);
        }
    }
}

TEST(Mil47001PacketTest, TruncatedInputKeepsWhatWasRead)
{
    auto packet = FullPacket();
    std::vector<unsigned char> bytes;
    ASSERT_EQ(packet->Encode(bytes), 0);
    bytes.resize(32); // ends inside the first message's size field

    auto decoded = std::make_unique<Mil47001Packet>();
    // Decoding stops with 10001 but keeps what it read before the cut: the version, the originator
    // and the first header's early fields.
    EXPECT_EQ(decoded->Decode(bytes.data(), bytes.size()), 10001);
    EXPECT_EQ(decoded->version, 4);
    EXPECT_EQ(Mil47001Text(decoded->originator.unitName), "ORIGIN");
    ASSERT_EQ(decoded->messageCount, 1);
    const Mil47001Header& h = decoded->messages[0];
    EXPECT_EQ(h.functionalAreaDesignator, 5);
    // Fields after the cut keep their defaults: -1 for an absent code, 0 for the counts and no
    // message security.
    EXPECT_EQ(h.messagePrecedenceCode, -1);
    EXPECT_EQ(h.markingCount, 0);
    EXPECT_FALSE(h.messageSecurityPresent);
}

TEST(Mil47001PacketTest, MessageAndRecipientSlots)
{
    auto packet = std::make_unique<Mil47001Packet>();
    Mil47001Header header = MinimalHeader();
    for (int i = 0; i < 16; ++i) {
        // Sixteen messages fill every slot, so the 17th is refused with 10013.
        ASSERT_EQ(packet->AddMessage(header, Bytes("abc"), 3), 0);
    }
    EXPECT_EQ(packet->messages[0].messageSize, 3); // filled in from the data
    EXPECT_EQ(packet->AddMessage(header, Bytes("abc"), 3), 10013);

    Mil47001Header out;
    std::vector<unsigned char> data;
    // Valid indexes run from 0 to 15, so both 16 and -1 give 10074.
    EXPECT_EQ(packet->GetMessage(16, out, data), 10074);
    EXPECT_EQ(packet->GetMessage(-1, out, data), 10074);

    Mil47001Address a;
    a.unitReferenceNumber = 1;
    Mil47001Address b;
    b.unitReferenceNumber = 2;
    Mil47001Address info;
    info.unitReferenceNumber = 9;
    ASSERT_EQ(packet->AddRecipient(a), 0);
    ASSERT_EQ(packet->AddInformationAddress(info), 0);
    ASSERT_EQ(packet->AddRecipient(b), 0);
    // Recipients keep the lowest slots and information addresses follow them. Adding b after info
    // moves info from slot 1 to slot 2.
    EXPECT_EQ(packet->addresses[0].unitReferenceNumber, 1);
    EXPECT_EQ(packet->addresses[1].unitReferenceNumber, 2);
    EXPECT_EQ(packet->addresses[2].unitReferenceNumber, 9);
    // Thirteen more recipients make 15 recipients plus 1 information address, which fills all 16
    // slots.
    for (int i = 3; i < 16; ++i) {
        ASSERT_EQ(packet->AddRecipient(a), 0);
    }
    // Once 16 addresses are held, both kinds are refused, and the information address stays last,
    // in slot 15.
    EXPECT_EQ(packet->AddRecipient(a), 10115);
    EXPECT_EQ(packet->AddInformationAddress(info), 10115);
    EXPECT_EQ(packet->addresses[15].unitReferenceNumber, 9);
}

} // namespace
