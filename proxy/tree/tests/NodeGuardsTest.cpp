// The short-lived tree changes around an engine call are undone however the call ends.
#include "proxy/tree/NodeGuards.h"

#include "tests/support/MtfTreeBuild.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace TealProxy {
namespace {

using namespace Forms::Engine;
using TestSupport::AppendNode;

// Deleter for unique_ptr that hands the root set to MtfNode::DeleteMtfNode instead of plain
// delete.
struct TreeDeleter
{
    void operator()(MtfNode* first) const { MtfNode::DeleteMtfNode(first); }
};

TEST(NodeGuards, ChangesAreUndoneAlsoWhenTheCallThrows)
{
    std::unique_ptr<MtfNode, TreeDeleter> set(MtfNode::Create(kMtfSet, 4, 0, 0));
    MtfNode* kept = AppendNode(set.get(), kMtfField, 4, 1, 0, "A");
    MtfNode* empty = AppendNode(set.get(), kMtfField, 4, 2, 0);
    MtfNode* after = AppendNode(set.get(), kMtfField, 4, 3, 0, "C");

    // The same body runs twice: once leaving the try normally, once by throwing. The checks after
    // the try must pass both times, so only the guards' destructors can restore the tree.
    for (const bool throws : {false, true}) {
        try {
            // Locals are destroyed in reverse order, so both texts are restored before the
            // siblings are relinked.
            const DetachedSiblings alone(kept);
            const TemporaryNodeText trialKept(kept, "TRIAL");
            const TemporaryNodeText trialEmpty(empty, "");
            EXPECT_EQ(kept->next, nullptr);
            EXPECT_STREQ(kept->GetText(), "TRIAL");
            EXPECT_STREQ(empty->GetText(), "");
            if (throws) {
                throw std::runtime_error("engine failure");
            }
        } catch (const std::runtime_error&) {
            EXPECT_TRUE(throws);
        }
        // Streaming throws labels a failure with the pass it came from.
        EXPECT_EQ(kept->next, empty) << throws;
        EXPECT_EQ(empty->next, after);
        EXPECT_STREQ(kept->GetText(), "A");
        // The empty field had no text (null) before the guard. Setting "" for the trial must hand
        // back null, not an empty string.
        EXPECT_EQ(empty->GetText(), nullptr) << "a field without value gets none back";
    }
}

} // namespace
} // namespace TealProxy
