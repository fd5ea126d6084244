// A 47001 packet changed in one bit of its header, opened from a file and saved again as a packet,
// with the real program: either it does not open, or the saved packet is the one received, bit for
// bit (its header kept as it came, its user data as before).
#include "base/mil47001/Mil47001Packet.h"
#include "tests/e2e/EditSession.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace E2e;
namespace fs = std::filesystem;

class PacketHeaderFlips : public EditSession
{
};

TEST_F(PacketHeaderFlips, ASavedPacketKeepsTheHeaderItCameWith)
{
    const fs::path folder = installation_.Files();
    const std::string packet = SampleText("k05.1-addressed.vmf");
    Mil47001::Mil47001Packet decoded;
    ASSERT_EQ(decoded.Decode(reinterpret_cast<const unsigned char*>(packet.data()), packet.size()), 0);
    ASSERT_TRUE(decoded.userData[0].has_value());
    const std::size_t headerBytes = packet.size() - decoded.userData[0]->size();

    int opened = 0;
    for (std::size_t bit = 0; bit < 8 * headerBytes; ++bit) {
        SCOPED_TRACE("bit " + std::to_string(bit));
        std::string flipped = packet;
        flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (0x80 >> (bit % 8)));
        std::ofstream(folder / "in.vmf", std::ios::binary) << flipped;
        const Answer open =
            Call("loadMessageFromFile",
                 {{"path", folder.string()}, {"file", "in.vmf"}, {"bestMatch", true}, {"importFile", false}});
        if (open.status != 200 || open.body.find("\"selectTemplate\"") != std::string::npos ||
            open.body.find("\"unableToParseMessage\"") != std::string::npos) {
            continue;
        }
        const Answer saved = Call("writeMessageToFile", {{"path", folder.string()}, {"file", "out.vmf"}});
        if (saved.status != 200) {
            continue; // refused by the save: nothing written
        }
        ++opened;
        EXPECT_EQ(ReadFile(folder / "out.vmf"), flipped);
        fs::remove(folder / "out.vmf");
    }
    EXPECT_GT(opened, 50);
}

} // namespace
