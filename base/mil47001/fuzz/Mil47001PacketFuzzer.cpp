// Feeds arbitrary bytes to the packet decoder, re-encodes what it kept and checks that the
// decoded counts and texts fit their records.
#include "base/mil47001/Mil47001Packet.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace Mil47001;

namespace {

// Aborts unless the array holds a terminator within its N bytes. This shows that the decoded text
// can be read as a C string without running past the array.
template <std::size_t N>
void CheckTerminated(const char (&field)[N])
{
    for (char c : field) {
        if (c == '\0') {
            return;
        }
    }
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One packet is kept across all inputs, so each Decode starts from whatever the previous input
    // left in it.
    static auto packet = std::make_unique<Mil47001Packet>();
    packet->Decode(data, size);
    // The counts must stay within the fixed array sizes. Otherwise the loop below and Encode would
    // index past the message and address arrays.
    if (packet->messageCount < 0 || packet->messageCount > Mil47001Packet::kMaxMessages ||
        packet->recipientCount + packet->informationCount > Mil47001Packet::kMaxAddresses) {
        std::abort();
    }
    for (int i = 0; i < packet->messageCount; ++i) {
        const Mil47001Header& h = packet->messages[i];
        if (h.markingCount > Mil47001Header::kMaxMarkings ||
            h.referenceCount > Mil47001Header::kMaxReferences ||
            h.keyTokenCount > Mil47001Header::kMaxKeyTokens) {
            std::abort();
        }
        CheckTerminated(h.fileName);
        CheckTerminated(h.replyAmplification);
        CheckTerminated(h.securityPadding);
    }
    std::vector<unsigned char> out;
    // The result of Encode is not checked. Only a crash or an abort while re-encoding the decoded
    // fields counts as a failure.
    packet->Encode(out);
    return 0;
}
