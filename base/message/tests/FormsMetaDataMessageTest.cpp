/*
 * Tests how the metadata block is read and written, both through FormsMetaDataMessage and through
 * the free functions, and how version names map to codes. The binary tests check several round
 * trips: encode then decode, and packets with addresses and full headers written back byte for
 * byte. Others cover headers taken from a header-only packet, identifier parsing with its failure
 * codes, and plain text or other-format packets that are left as they are. A bit-flip sweep shows
 * that every header that opens is re-encoded to the flipped bytes. Random input must give only
 * expected codes. Packets are built with Mil47001Packet and mil47001test helper headers.
 */
#include "base/message/FormsMetaDataMessage.h"

#include "base/errors/Exception.h"
#include "base/message/MetadataBlock.h"
#include "base/mil47001/Mil47001Packet.h"
#include "base/mil47001/tests/Mil47001TestPackets.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Mil47001;

namespace {

using TealProxy::FormsMetaDataMessage;

std::string Delimiter()
{
    // The delimiter is spelled out here instead of reusing METADATA_DELIMITER, so the tests pin
    // down the exact bytes that are written.
    return "#TEAL_METADATA\n";
}

TEST(MetadataBlockTest, BlockParsesAndWritesBackByteIdentical)
{
    // "B=x=y" shows that the key ends at the first "=". The map writes A before B, so the full
    // text comes back byte for byte.
    const std::string text = Delimiter() + "A=1\nB=x=y\n" + Delimiter() + "TEXT";
    FormsMetaDataMessage message(text);
    EXPECT_EQ(message.GetText(), "TEXT");
    EXPECT_EQ(message.GetMetadata("A"), "1");
    EXPECT_EQ(message.GetMetadata("B"), "x=y");
    EXPECT_EQ(message.GetMetadata("C"), "");
    EXPECT_TRUE(message.HasMetadata("B"));
    EXPECT_FALSE(message.HasMetadata("C"));
    EXPECT_EQ(message.GetFullText(true), text);
    EXPECT_EQ(message.GetFullText(false), "TEXT");

    EXPECT_TRUE(TealProxy::HasMetadataBlock(text));
    EXPECT_EQ(TealProxy::ExtractMetadataBlock(text, false), "A=1\nB=x=y\n");
    EXPECT_EQ(TealProxy::ExtractMetadataBlock(text, true), Delimiter() + "A=1\nB=x=y\n" + Delimiter());
    EXPECT_EQ(TealProxy::TextAfterMetadataBlock(text), "TEXT");
}

TEST(MetadataBlockTest, TextsWithoutABlockStayPlain)
{
    struct Case
    {
        const char* name;
        std::string text;
    };
    // A block needs LF-only delimiters, with the first one at offset 0 and a second one after it.
    // One delimiter, a leading line, CR LF endings or an empty text all leave the whole input as
    // the text.
    const Case cases[] = {
        {"single delimiter", Delimiter() + "A=1\nTEXT"},
        {"delimiter not at the start", "X\n" + Delimiter() + "A=1\n" + Delimiter() + "TEXT"},
        {"delimiter with CR", "#TEAL_METADATA\r\nA=1\r\n#TEAL_METADATA\r\nTEXT"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FormsMetaDataMessage message(c.text);
        EXPECT_EQ(message.GetText(), c.text);
        EXPECT_FALSE(message.HasAnyMetadata());
        EXPECT_FALSE(TealProxy::HasMetadataBlock(c.text));
        EXPECT_EQ(TealProxy::ExtractMetadataBlock(c.text, true), "");
        EXPECT_EQ(message.GetFullText(true), c.text);
    }
    EXPECT_EQ(TealProxy::TextAfterMetadataBlock("no block"), "no block");
}

TEST(MetadataBlockTest, LinesWithoutEqualsAndUnfinishedLinesAreIgnored)
{
    // "LAST=x" runs straight into the closing delimiter without an LF, so it is dropped. "=empty
    // key" stores the key "", and "junk" has no "=".
    FormsMetaDataMessage message(Delimiter() + "junk\nK=first\n=empty key\nK=second\nLAST=x" + Delimiter() +
                                 "T");
    EXPECT_EQ(message.GetText(), "T");
    EXPECT_EQ(message.GetMetadata("K"), "second");
    EXPECT_EQ(message.GetMetadata(""), "empty key");
    EXPECT_FALSE(message.HasMetadata("LAST"));
    EXPECT_FALSE(message.HasMetadata("junk"));
}

TEST(FormsMetaDataMessageTest, MetadataEditsAndTheEmptyMap)
{
    FormsMetaDataMessage message("BODY");
    EXPECT_EQ(message.GetFullText(true), "BODY");
    // The map writes "BASELINE" before "STANDARD". The second set replaces APP-11(C), removing a
    // missing key does nothing, and an empty map gives just the text.
    message.SetMetadata("STANDARD", "APP-11(C)");
    message.SetMetadata("BASELINE", "");
    message.SetMetadata("STANDARD", "APP-11(D)");
    EXPECT_EQ(message.GetFullText(true),
              Delimiter() + "BASELINE=\nSTANDARD=APP-11(D)\n" + Delimiter() + "BODY");
    message.RemoveMetadata("BASELINE");
    message.RemoveMetadata("MISSING");
    message.RemoveMetadata("STANDARD");
    EXPECT_FALSE(message.HasAnyMetadata());
    EXPECT_EQ(message.GetFullText(true), "BODY");
}

TEST(FormsMetaDataMessageTest, EntriesThatWouldChangeTheBlockAreRefused)
{
    struct Case
    {
        const char* key;
        const char* value;
    };
    // Each entry would either add a READONLY line or turn a value into a closing delimiter when
    // read back. After each refusal the reread holds only VALIDITY=old.
    const Case cases[] = {
        {"VALIDITY", "x\nREADONLY=YES"},
        {"VALIDITY", "x\rREADONLY=YES"},
        {"READONLY=YES\nK", "v"},
        {"K=V", "v"},
        {"K\r", "v"},
        {"VALIDITY", "x#TEAL_METADATA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        FormsMetaDataMessage message("BODY");
        message.SetMetadata("VALIDITY", "old");
        EXPECT_THROW(message.SetMetadata(c.key, c.value), TEAL::Exception);
        EXPECT_EQ(message.GetMetadata("VALIDITY"), "old");

        FormsMetaDataMessage reread(message.GetFullText(true));
        EXPECT_FALSE(reread.HasMetadata("READONLY"));
        EXPECT_EQ(reread.Metadata().size(), 1u);
        EXPECT_EQ(reread.GetText(), "BODY");
    }
}

TEST(FormsMetaDataMessageTest, VersionCodes)
{
    struct Case
    {
        const char* name;
        int code;
    };
    // A lowercase name, a trailing space and an empty name all give 0.
    for (auto [name, code] : {Case{"VMF_R5", 6}, Case{"VMF-6017B", 7}, Case{"VMF6017C", 8}, Case{"vmf_r5", 0},
                              Case{"VMF_R5 ", 0}, Case{"", 0}}) {
        EXPECT_EQ(TealProxy::Mil47001VersionCode(name), code) << name;
    }
}

TEST(FormsMetaDataMessageTest, EncodeThenDecodeRestoresTextHeaderAndMetadata)
{
    FormsMetaDataMessage message("EXER/ALPHA//\nMSGID/K05.1//");
    message.SetMetadata("STANDARD", "VMF");
    int code = -1;
    // The message starts with no header, so the identifier builds one: "K05.1" gives designator 5
    // and number 1.
    std::string bytes = message.EncodeBinaryMessage("VMF-6017B", "K05.1", code);
    ASSERT_EQ(code, 0);
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(message.IsBinary());
    EXPECT_EQ(message.GetHeader().functionalAreaDesignator, 5);
    EXPECT_EQ(message.GetHeader().messageNumber, 1);

    FormsMetaDataMessage loaded;
    loaded.SetText(bytes);
    // With false the bytes stay as raw text, and no decode takes place.
    EXPECT_EQ(loaded.DecodeBinaryMessage(false), 0);
    EXPECT_FALSE(loaded.IsBinary());
    EXPECT_EQ(loaded.GetText(), bytes);

    ASSERT_EQ(loaded.DecodeBinaryMessage(true), 0);
    EXPECT_TRUE(loaded.IsBinary());
    EXPECT_EQ(loaded.GetText(), "EXER/ALPHA//\nMSGID/K05.1//");
    const Mil47001Header& h = loaded.GetHeader();
    EXPECT_EQ(h.userMessageFormat, 2);
    EXPECT_EQ(h.messageStandardVersion, 7);
    EXPECT_TRUE(h.messageIdentificationPresent);
    EXPECT_EQ(h.functionalAreaDesignator, 5);
    EXPECT_EQ(h.messageNumber, 1);
    EXPECT_EQ(h.securityClassification, 0);
    EXPECT_EQ(h.messagePrecedenceCode, 0);
    EXPECT_EQ(h.operationIndicator, 0);
    // 26 is the length of "EXER/ALPHA//" (12), plus the LF (1), plus "MSGID/K05.1//" (13).
    EXPECT_EQ(h.messageSize, 26);
    // Encoding uses text_ only, so the STANDARD entry set before encoding is not in the bytes.
    EXPECT_FALSE(loaded.HasAnyMetadata()); // metadata is not part of the binary form

    // Encoding again keeps the header and follows a version change.
    std::string again = loaded.EncodeBinaryMessage("VMF6017C", "X99.99", code);
    // "X99.99" is ignored because a header is already held; only the version name changes it.
    ASSERT_EQ(code, 0);
    EXPECT_EQ(loaded.GetHeader().functionalAreaDesignator, 5);
    EXPECT_EQ(loaded.GetHeader().messageStandardVersion, 8);
}

TEST(FormsMetaDataMessageTest, APacketsAddressesAndHeaderAreWrittenBackUnchanged)
{
    Mil47001Packet sent;
    sent.originator.unitReferenceNumber = 204117;
    Mil47001SetText(sent.originator.unitName, "ALPHA 6");
    Mil47001Address recipient;
    recipient.unitReferenceNumber = 300001;
    Mil47001Address information;
    Mil47001SetText(information.unitName, "CHARLIE 3");
    ASSERT_EQ(sent.AddRecipient(recipient), 0);
    ASSERT_EQ(sent.AddInformationAddress(information), 0);
    sent.headerSize = 40;
    Mil47001Header header;
    header.SetUserMessageFormat(2);
    header.SetMessageStandardVersion(8);
    header.SetMessageIdentificationPresent(true);
    header.SetFunctionalAreaDesignator(5);
    header.SetMessageNumber(1);
    header.SetOperationIndicator(0);
    header.SetMessagePrecedenceCode(3);
    header.SetSecurityClassification(1);
    header.originatorDtgPresent = true;
    header.originatorDtg = {0, 30, 12, 17, 3, 2026, -1};
    const std::string data = "USER DATA";
    ASSERT_EQ(sent.AddMessage(header, reinterpret_cast<const unsigned char*>(data.data()), data.size()), 0);
    std::vector<unsigned char> packet;
    ASSERT_EQ(sent.Encode(packet), 0);
    const std::string bytes(packet.begin(), packet.end());

    FormsMetaDataMessage message;
    message.SetText(bytes);
    // The decoded text is the user data alone, and the addresses and header size come along with
    // the header.
    ASSERT_EQ(message.DecodeBinaryMessage(true), 0);
    EXPECT_EQ(message.GetText(), data);
    int code = -1;
    // Encoding with the same version name gives the received bytes exactly.
    EXPECT_EQ(message.EncodeBinaryMessage("VMF6017C", "K05.1", code), bytes);
    EXPECT_EQ(code, 0);

    // A copy keeps them too; a changed text changes only the size.
    FormsMetaDataMessage copy = message;
    // The copy keeps the header and envelope, so the new encoding differs from the original only
    // in the user data and the size.
    copy.SetText("OTHER DATA");
    Mil47001Packet back;
    const std::string again = copy.EncodeBinaryMessage("VMF6017C", "K05.1", code);
    ASSERT_EQ(back.Decode(reinterpret_cast<const unsigned char*>(again.data()), again.size()), 0);
    EXPECT_TRUE(back.Envelope() == sent.Envelope());
    EXPECT_EQ(back.messages[0].securityClassification, 1);
    EXPECT_EQ(back.messages[0].originatorDtg, header.originatorDtg);
}

// The header and addresses alone, as a packet without user data, go with the message in another
// form (its XML) and give back the whole packet once the user data is there again.
TEST(FormsMetaDataMessageTest, AHeaderTakenFromAPacketIsWrittenWithTheTextThatComesLater)
{
    Mil47001Packet sent;
    sent.originator.unitReferenceNumber = 204117;
    Mil47001Address recipient;
    Mil47001SetText(recipient.unitName, "BRAVO 2");
    ASSERT_EQ(sent.AddRecipient(recipient), 0);
    Mil47001Header header = mil47001test::FullHeader();
    header.SetMessageStandardVersion(8);
    const std::string data = "USER DATA";
    ASSERT_EQ(sent.AddMessage(header, reinterpret_cast<const unsigned char*>(data.data()), data.size()), 0);
    std::vector<unsigned char> packet;
    ASSERT_EQ(sent.Encode(packet), 0);
    const std::string bytes(packet.begin(), packet.end());

    FormsMetaDataMessage decoded;
    decoded.SetText(bytes);
    ASSERT_EQ(decoded.DecodeBinaryMessage(true), 0);
    // With the text emptied, encoding gives a packet of the header alone, which is shorter than
    // the full packet.
    decoded.SetText("");
    int code = -1;
    const std::string headerOnly = decoded.EncodeBinaryMessage("VMF6017C", "K05.1", code);
    ASSERT_EQ(code, 0);
    ASSERT_LT(headerOnly.size(), bytes.size());

    const std::string xml = "<?xml version=\"1.0\"?>\n<mtfMessage/>";
    FormsMetaDataMessage message(xml);
    EXPECT_FALSE(message.HasHeader());
    // The XML text is kept, and the header and envelope come from the header-only packet.
    // TakeHeaderOf clears lastSizeAbsent, so the later encoding carries a size.
    ASSERT_TRUE(message.TakeHeaderOf(headerOnly));
    EXPECT_EQ(message.GetText(), xml);
    EXPECT_FALSE(message.IsBinary());
    EXPECT_TRUE(message.HasHeader());
    message.SetText(data);
    // Once the user data is back, encoding reproduces the original packet, and the container
    // becomes binary.
    EXPECT_EQ(message.EncodeBinaryMessage("VMF6017C", "K05.1", code), bytes);
    EXPECT_TRUE(message.IsBinary());

    // No packet, or a packet of another kind of message: nothing is taken.
    FormsMetaDataMessage other(xml);
    EXPECT_FALSE(other.TakeHeaderOf("<mtfMessage/>"));
    EXPECT_FALSE(other.TakeHeaderOf(""));
    Mil47001Packet text;
    Mil47001Header textHeader = mil47001test::MinimalHeader();
    // Format 1 is not VMF, so TakeHeaderOf refuses the packet and no header is taken.
    textHeader.SetUserMessageFormat(1);
    ASSERT_EQ(text.AddMessage(textHeader, reinterpret_cast<const unsigned char*>(data.data()), data.size()),
              0);
    ASSERT_EQ(text.Encode(packet), 0);
    EXPECT_FALSE(other.TakeHeaderOf(std::string(packet.begin(), packet.end())));
    EXPECT_FALSE(other.HasHeader());
}

TEST(FormsMetaDataMessageTest, IdentifierParsing)
{
    struct Case
    {
        const char* id;
        int designator;
        int number;
    };
    // Without "." the designator comes from everything after the first character and the number
    // from the whole identifier; values that do not fit are not stored.
    for (auto [id, designator, number] :
         {Case{"K05.1", 5, 1}, Case{"K5", 5, 0}, Case{"K.7", 0, 7}, Case{"K16.1", -1, 1},
          Case{"K01.128", 1, -1}, Case{"", 0, 0}, Case{"K99999999999999.1", -1, 1}}) {
        SCOPED_TRACE(id);
        FormsMetaDataMessage message("T");
        int code = -1;
        std::string bytes = message.EncodeBinaryMessage("VMF_R5", id, code);
        EXPECT_EQ(message.GetHeader().functionalAreaDesignator, designator);
        EXPECT_EQ(message.GetHeader().messageNumber, number);
        // A missing designator or number makes the encoding fail: the caller gets the code.
        int expected = designator == -1 ? 10007 : number == -1 ? 10008 : 0;
        EXPECT_EQ(code, expected);
        EXPECT_EQ(bytes.empty(), expected != 0);
    }
}

TEST(FormsMetaDataMessageTest, DecodingPlainTextKeepsIt)
{
    const std::string text = Delimiter() + "READONLY=YES\n" + Delimiter() + "A";
    FormsMetaDataMessage message;
    message.SetText(text);
    // The text is no packet, so it is parsed like a constructed text: the metadata is read and the
    // header stays reset at format -1.
    EXPECT_EQ(message.DecodeBinaryMessage(true), 0);
    EXPECT_FALSE(message.IsBinary());
    EXPECT_EQ(message.GetText(), "A");
    EXPECT_EQ(message.GetMetadata("READONLY"), "YES");
    EXPECT_EQ(message.GetHeader().userMessageFormat, -1);

    FormsMetaDataMessage plain;
    plain.SetText("Z");
    EXPECT_EQ(plain.DecodeBinaryMessage(true), 0);
    EXPECT_EQ(plain.GetText(), "Z");
}

TEST(FormsMetaDataMessageTest, DecodingReportsMessagesWithoutText)
{
    // An acknowledgement carries no user data: 10000, and the container is left as it was.
    std::vector<unsigned char> bytes;
    ASSERT_EQ(mil47001test::EncodeAcknowledgementPacket(bytes), 0);

    FormsMetaDataMessage message;
    message.SetText(std::string(bytes.begin(), bytes.end()));
    // GetMessage's 10000 comes back unchanged, and text_ still holds the packet bytes.
    EXPECT_EQ(message.DecodeBinaryMessage(true), 10000);
    EXPECT_FALSE(message.IsBinary());
    EXPECT_EQ(message.GetText().size(), bytes.size());

    // A message of another format leaves the container unchanged.
    auto other = std::make_unique<Mil47001Packet>();
    Mil47001Header header = mil47001test::AcknowledgementHeader();
    header.responseDataPresent = false;
    // With format 3 the packet decodes but is not VMF. The result is 0, and the bytes stay as
    // plain text.
    header.SetUserMessageFormat(3);
    other->AddMessage(header, reinterpret_cast<const unsigned char*>("xyz"), 3);
    ASSERT_EQ(other->Encode(bytes), 0);
    FormsMetaDataMessage binary;
    binary.SetText(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(binary.DecodeBinaryMessage(true), 0);
    EXPECT_FALSE(binary.IsBinary());
    EXPECT_EQ(binary.GetText().size(), bytes.size());
}

TEST(FormsMetaDataMessageTest, UserDataWithABlockFillsTheMap)
{
    auto packet = std::make_unique<Mil47001Packet>();
    Mil47001Header header;
    header.SetUserMessageFormat(2);
    header.SetMessagePrecedenceCode(0);
    header.SetSecurityClassification(0);
    // The user data carries a block, so decoding fills the map from it and keeps "BODY" as the
    // text.
    const std::string data = Delimiter() + "VALIDITY=2026\n" + Delimiter() + "BODY";
    packet->AddMessage(header, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    std::vector<unsigned char> bytes;
    ASSERT_EQ(packet->Encode(bytes), 0);

    FormsMetaDataMessage message;
    message.SetText(std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(message.DecodeBinaryMessage(true), 0);
    EXPECT_EQ(message.GetText(), "BODY");
    EXPECT_EQ(message.GetMetadata("VALIDITY"), "2026");
}

// A packet of one message that opens is written back with the header it came with, bit for bit:
// every single-bit change of a packet with addresses and a full header either decodes to a header
// the save writes back unchanged (with the same user data) or is refused.
TEST(FormsMetaDataMessageTest, AReceivedHeaderIsWrittenBackAsItCameOrRefused)
{
    Mil47001Packet sent;
    sent.originator.unitReferenceNumber = 204117;
    Mil47001SetText(sent.originator.unitName, "ALPHA 6");
    Mil47001Address recipient;
    Mil47001SetText(recipient.unitName, "BRAVO 2");
    ASSERT_EQ(sent.AddRecipient(recipient), 0);
    sent.headerSize = 40;
    Mil47001Header header = mil47001test::FullHeader();
    header.SetMessageStandardVersion(8);
    header.SetUserMessageFormat(2);
    const std::string data = "USER DATA OF THE MESSAGE";
    ASSERT_EQ(sent.AddMessage(header, reinterpret_cast<const unsigned char*>(data.data()), data.size()), 0);
    std::vector<unsigned char> packet;
    ASSERT_EQ(sent.Encode(packet), 0);
    const std::string bytes(packet.begin(), packet.end());

    int opened = 0;
    int refused = 0;
    // Every bit of the packet is flipped except the last data.size() bytes, so only addresses and
    // header bits change.
    for (std::size_t bit = 0; bit < 8 * (bytes.size() - data.size()); ++bit) {
        std::string flipped = bytes;
        // 0x80 >> (bit % 8) counts from the most significant bit: bit 9 flips 0x40 of byte 1.
        flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (0x80 >> (bit % 8)));
        FormsMetaDataMessage message;
        message.SetText(flipped);
        if (message.DecodeBinaryMessage(true) != 0) {
            ++refused;
            continue;
        }
        // Only a VMF message of the installed version opens as one.
        if (!message.IsBinary() || message.GetHeader().messageStandardVersion != 8) {
            // A flip that changes the format or the version opens as plain text or as another
            // version and is not re-encoded.
            continue;
        }
        ++opened;
        int code = -1;
        // Every header that opens with version 8 must re-encode to the flipped bytes exactly.
        EXPECT_EQ(message.EncodeBinaryMessage("VMF6017C", "K05.1", code), flipped) << "bit " << bit;
    }
    // Most flips must open, and at least one must be refused, so both paths are exercised.
    EXPECT_GT(opened, 100);
    EXPECT_GT(refused, 0);
}

TEST(FormsMetaDataMessageTest, RandomBytesNeverBreakDecoding)
{
    // The fixed seed makes the 2000 rounds the same on every run.
    std::mt19937 rng(1117);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(std::uniform_int_distribution<std::size_t>(0, 200)(rng), '\0');
        for (char& c : bytes) {
            c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
        }
        // Every third round puts a metadata block in front, which exercises the plain-text path
        // with a block.
        if (round % 3 == 0) {
            bytes.insert(0, Delimiter().append("A=1\n").append(Delimiter()));
        }
        FormsMetaDataMessage message;
        message.SetText(bytes);
        int code = message.DecodeBinaryMessage(true);
        // Random bytes may give only these codes: plain text, no user data, no message 0, or a
        // header that cannot be kept.
        EXPECT_TRUE(code == 0 || code == 10000 || code == 10074 || code == TealProxy::kHeaderCannotBeKept)
            << code;
        if (!message.IsBinary()) {
            // A container that is not binary must keep its reset header.
            EXPECT_EQ(message.GetHeader().userMessageFormat, -1);
        }
    }
}

} // namespace
