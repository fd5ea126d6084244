// Decoding takes user files and imports: any bytes must decode without crash, hang, out-of-bounds
// access or unbounded allocation, and leave a packet whose counts and texts fit their arrays.
#include "base/mil47001/Mil47001Codes.h"
#include "base/mil47001/Mil47001Packet.h"
#include "base/mil47001/tests/Mil47001TestPackets.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <set>
#include <vector>

using namespace Mil47001;

namespace {

using namespace mil47001test;

// True when a terminator lies anywhere in the array; the loop stops at N, so an unterminated field
// is found without reading past it.
template <std::size_t N>
bool Terminated(const char (&field)[N])
{
    for (char c : field) {
        if (c == '\0') {
            return true;
        }
    }
    return false;
}

bool AddressSound(const Mil47001Address& address)
{
    // -1 is the absent marker; 1 << 24 is the first value that needs more than 24 bits, so
    // 0xFFFFFF is the largest accepted.
    return Terminated(address.unitName) && address.unitReferenceNumber >= -1 &&
           address.unitReferenceNumber < (1 << 24);
}

// Checks what must hold after any decode, whatever the input: the returned code is 0 or has a
// table row, every count lies within its array and every text is terminated.
void ExpectSound(const Mil47001Packet& packet, int code, std::size_t inputSize)
{
    ASSERT_TRUE(code == 0 || FindMil47001Result(code) != nullptr) << code;
    ASSERT_GE(packet.recipientCount, 0);
    ASSERT_GE(packet.informationCount, 0);
    // Recipients and information addresses share one array, so their sum is bounded, not each
    // count alone.
    ASSERT_LE(packet.recipientCount + packet.informationCount, Mil47001Packet::kMaxAddresses);
    ASSERT_GE(packet.messageCount, 0);
    ASSERT_LE(packet.messageCount, Mil47001Packet::kMaxMessages);
    ASSERT_TRUE(AddressSound(packet.originator));
    for (const auto& address : packet.addresses) {
        ASSERT_TRUE(AddressSound(address));
    }
    std::size_t dataTotal = 0;
    for (int i = 0; i < packet.messageCount; ++i) {
        const Mil47001Header& h = packet.messages[i];
        ASSERT_GE(h.markingCount, 0);
        ASSERT_LE(h.markingCount, Mil47001Header::kMaxMarkings);
        ASSERT_GE(h.referenceCount, 0);
        ASSERT_LE(h.referenceCount, Mil47001Header::kMaxReferences);
        ASSERT_GE(h.keyTokenCount, 0);
        ASSERT_LE(h.keyTokenCount, Mil47001Header::kMaxKeyTokens);
        ASSERT_TRUE(Terminated(h.fileName) && Terminated(h.replyAmplification) &&
                    Terminated(h.keyingMaterialId) && Terminated(h.cryptoInitialization) &&
                    Terminated(h.authenticationDataA) && Terminated(h.authenticationDataB) &&
                    Terminated(h.securityPadding));
        for (const auto& token : h.keyTokens) {
            ASSERT_TRUE(Terminated(token));
        }
        for (const auto& reference : h.references) {
            ASSERT_TRUE(AddressSound(reference.address));
        }
        // Only slots below messageCount are read; a slot without a buffer counts as zero bytes.
        if (packet.userData[i]) {
            dataTotal += packet.userData[i]->size();
        }
    }
    // User data is taken from the input, so its total must not exceed the input size; this bounds
    // allocation by the input.
    ASSERT_LE(dataTotal, inputSize);
}

TEST(Mil47001RobustnessTest, RandomAndMutatedInputsDecodeSafely)
{
    std::vector<unsigned char> seed;
    ASSERT_EQ(FullPacket()->Encode(seed), 0);

    // A fixed seed draws the same inputs on every run, so a failing round can be replayed by its
    // number.
    std::mt19937 rng(47001);
    // n must be at least 1; in case 3, at lies below the size, so size - at is at least 1.
    auto below = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    // One packet is reused for every round, so each Decode must overwrite whatever the previous
    // input left.
    auto packet = std::make_unique<Mil47001Packet>();
    std::vector<unsigned char> input;
    std::vector<unsigned char> reencoded;
    std::set<int> seen;

    for (int round = 0; round < 10000; ++round) {
        // Five input kinds in turn, 2000 rounds each.
        switch (round % 5) {
        case 0: // random bytes
            input.resize(below(400));
            for (auto& b : input) {
                b = static_cast<unsigned char>(below(256));
            }
            break;
        case 1: // a valid packet with a few bits flipped
            input = seed;
            for (std::size_t n = 1 + below(8); n > 0; --n) {
                input[below(input.size())] ^= static_cast<unsigned char>(1U << below(8));
            }
            break;
        case 2: // a valid packet cut short
            input.assign(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(below(seed.size())));
            break;
        case 3: // a valid packet with a run of set bits: every repeat indicator says "more"
        {
            input = seed;
            std::size_t at = below(input.size());
            std::size_t length = below(input.size() - at) + 1;
            std::fill_n(input.begin() + static_cast<std::ptrdiff_t>(at), length, 0xFF);
            // Up to 1999 more 0xFF bytes make repeat indicators keep saying "more", so counts must
            // stop at their limits.
            input.resize(input.size() + below(2000), 0xFF);
            break;
        }
        default: // all bits set
            input.assign(below(3000), 0xFF);
            break;
        }
        int code = packet->Decode(input.data(), input.size());
        seen.insert(code);
        ExpectSound(*packet, code, input.size());
        // A failed ASSERT inside ExpectSound only returns from that helper, so this check stops
        // the test and names the round.
        if (HasFatalFailure()) {
            FAIL() << "round " << round;
        }
        // Re-encoding whatever was decoded checks that the encoder also copes with those values;
        // its result is not checked.
        packet->Encode(reencoded);
    }
    // The inputs reached the deep paths: success, short input and the capacity stops.
    for (int code : {0, 10001, 10002, 10115, 10120, 10125}) {
        EXPECT_EQ(seen.count(code), 1u) << code;
    }
}

} // namespace
