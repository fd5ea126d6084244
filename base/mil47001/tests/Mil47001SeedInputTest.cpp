// The fuzz seeds are written by a separate bit writer (fuzz/make_corpus.py); decoding them checks
// the bit layout against that second implementation.
#include "base/mil47001/Mil47001Packet.h"
#include "tests/support/FileText.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace Mil47001;

namespace {

std::vector<unsigned char> ReadSeed(const std::string& name)
{
    // The path is built from TEAL_SOURCE_DIR, so the corpus is found regardless of the working
    // directory.
    const std::string bytes =
        TestSupport::ReadFile(std::string(TEAL_SOURCE_DIR) + "/base/mil47001/fuzz/corpus/packet/" + name);
    return {bytes.begin(), bytes.end()};
}

std::string DataOf(const Mil47001Packet& packet, int index)
{
    const auto& data = packet.userData[index];
    return data ? std::string(data->begin(), data->end()) : "<none>";
}

TEST(Mil47001SeedInputTest, SeedsWrittenElsewhereDecode)
{
    std::vector<unsigned char> one = ReadSeed("one_message.bin");
    ASSERT_FALSE(one.empty());
    auto packet = std::make_unique<Mil47001Packet>();
    // A result of 0 means the whole seed decoded; the fields below then compare against the values
    // the other writer put in.
    ASSERT_EQ(packet->Decode(one.data(), one.size()), 0);
    EXPECT_EQ(packet->originator.unitReferenceNumber, 1);
    EXPECT_EQ(Mil47001Text(packet->originator.unitName), "ORIGIN");
    EXPECT_EQ(packet->recipientCount, 2);
    EXPECT_EQ(packet->addresses[1].unitReferenceNumber, 101);
    EXPECT_EQ(packet->headerSize, 64);
    ASSERT_EQ(packet->messageCount, 1);
    const Mil47001Header& h = packet->messages[0];
    EXPECT_EQ(h.messageStandardVersion, 7);
    EXPECT_EQ(h.functionalAreaDesignator, 5);
    EXPECT_EQ(h.messageNumber, 1);
    EXPECT_EQ(Mil47001Text(h.fileName), "orders.txt");
    EXPECT_EQ(h.messagePrecedenceCode, 1);
    ASSERT_EQ(h.markingCount, 2);
    EXPECT_EQ(h.markings[1], (Mil47001Marking{6, 2}));
    // All seven DTG fields are compared at once through the DTG's equality.
    EXPECT_EQ(h.originatorDtg, (Mil47001Dtg{5, 4, 3, 2, 1, 2009, 77}));
    EXPECT_TRUE(h.machineAcknowledge && !h.operatorAcknowledge && h.operatorReply);
    ASSERT_EQ(h.referenceCount, 1);
    EXPECT_EQ(h.references[0].address.unitReferenceNumber, 42);
    EXPECT_EQ(Mil47001Text(h.references[0].address.unitName), "HQ");
    EXPECT_EQ(Mil47001Text(h.keyingMaterialId), "K1");
    ASSERT_EQ(h.keyTokenCount, 1);
    EXPECT_EQ(Mil47001Text(h.keyTokens[0]), "TOK");
    EXPECT_EQ(DataOf(*packet, 0), "EXER/ALPHA//");

    std::vector<unsigned char> two = ReadSeed("two_messages.bin");
    // The same packet object decodes the second seed, so its count and both data slots must come
    // from this input alone.
    ASSERT_EQ(packet->Decode(two.data(), two.size()), 0);
    ASSERT_EQ(packet->messageCount, 2);
    EXPECT_EQ(DataOf(*packet, 0), "HELLO");
    EXPECT_EQ(DataOf(*packet, 1), "rest");
}

} // namespace
