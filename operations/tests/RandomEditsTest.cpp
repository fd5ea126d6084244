// 200 random edits of every kind on an OPGEN and a VMF document, then every edit undone and redone:
// the message text must come back exactly each way. The seed is fixed so a failure repeats; run
// under the sanitizers this also proves that no record touches a node it does not own.
#include "operations/tests/TreeEditsFixture.h"

#include <random>
#include <vector>

namespace {

using namespace TealProxy;
using namespace TealProxy::Testing;
using Json = JsonUtil::Value;
using Forms::Engine::MtfNode;

// A fixed seed makes every run draw the same edits, so a failing sequence can be repeated.
constexpr std::uint32_t kSeed = 20261214;
constexpr int kEdits = 200;

class RandomEdits : public TreeEditsFixture
{
protected:
    // A node with its element path, taken from one snapshot; any edit can leave the pointer
    // dangling, so places are collected again before each edit.
    struct Place
    {
        MtfNode* node;
        Json path;
    };

    // Every node of the tree with its path, in document order.
    std::vector<Place> Places()
    {
        std::vector<Place> places;
        Collect(Document().Root(), Json::array(), places);
        return places;
    }
    // Pre-order walk: each node is recorded before its children, and each path copies the parent's
    // and appends the node's own id.
    static void Collect(MtfNode* first, const Json& above, std::vector<Place>& places)
    {
        for (MtfNode* n = first; n; n = n->next) {
            Json path = above;
            path.push_back(Forms::Engine::NodeIdText(n));
            places.push_back({n, path});
            Collect(n->GetFirstChild(), path, places);
        }
    }
    // Chooses uniformly among the places that pass the test and answers null when none does; a
    // random number is drawn only when some place fits, which shifts every later draw.
    template <typename Test>
    const Place* Pick(const std::vector<Place>& places, Test test)
    {
        std::vector<const Place*> fitting;
        for (const Place& place : places) {
            if (test(place.node)) {
                fitting.push_back(&place);
            }
        }
        return fitting.empty() ? nullptr : fitting[random_() % fitting.size()];
    }
    int TopLevelCount()
    {
        int count = 0;
        for (MtfNode* n = Document().Root(); n; n = n->next) {
            ++count;
        }
        return count;
    }
    // The path of a node's next sibling steps away (the last one when the chain is shorter).
    static Json SiblingPath(const Place& place, int steps)
    {
        MtfNode* end = place.node;
        for (int i = 0; i < steps && end->next; ++i) {
            end = end->next;
        }
        Json path = place.path;
        path.back() = Forms::Engine::NodeIdText(end);
        return path;
    }

    // A failed ASSERT only leaves this helper, so Run checks HasFatalFailure after each edit to
    // stop the loop.
    void Expect200(const std::string& name, const Json& arguments)
    {
        const ProxyTest::Answer answer = Call(name, arguments);
        ASSERT_EQ(answer.status, 200) << name << " " << arguments.dump() << ": " << answer.text;
    }

    // One random edit; answers false when the drawn edit had nothing to work on.
    bool RandomEdit()
    {
        const std::vector<Place> places = Places();
        const auto isField = [](const MtfNode* n) { return n->HasText(); };
        const auto isTopSet = [](const MtfNode* n) {
            return !n->parent && n->GetType() == Forms::Engine::kMtfSet;
        };
        // Seven kinds: value change, delete, insert one set, change alternative, delete a range,
        // copy, and insert two sets; the two insert kinds make insertion twice as likely.
        const int kind = static_cast<int>(random_() % 7);
        if (kind == 0) {
            const Place* field = Pick(places, isField);
            const Place* other = Pick(places, isField);
            if (!field || !other) {
                return false;
            }
            const char* text = other->node->GetText();
            // One draw in four clears the field; otherwise it takes another field's text, which
            // may not be valid here, exercising validation paths too.
            const std::string value = random_() % 4 == 0 ? "" : (text ? text : "");
            Expect200("changeFieldValue", {{"path", field->path}, {"newValue", value}});
        } else if (kind == 1) {
            const Place* node =
                Pick(places, [&](const MtfNode* n) { return n->parent || TopLevelCount() > 3; });
            if (!node) {
                return false;
            }
            Expect200("deleteElement", {{"path", node->path}});
        } else if (kind == 2 || kind == 6) {
            const Place* after = Pick(places, isTopSet);
            const Place* model = Pick(places, isTopSet);
            if (!after || !model) {
                return false;
            }
            const Json set = {{"t", "SET"}, {"pn", model->node->GetSetNumber()}};
            const Json arguments = {{"path", after->path},
                                    {"insertionPoint", "asSuccessor"},
                                    {"tableRow", random_() % 2 == 0},
                                    {"message", kind == 2 ? Json::array({set}) : Json::array({set, set})}};
            if (kind == 6) {
                Expect200("beginCompoundOperation", Json::object());
            }
            Expect200("insertElement", arguments);
            if (kind == 6) {
                Expect200("endCompoundOperation", Json::object());
            }
        } else if (kind == 3) {
            const Place* field = Pick(places, isField);
            // Top-level fields and sub-fields are skipped; only fields inside a set change
            // alternative.
            if (!field || !field->node->parent || field->node->GetType() == Forms::Engine::kMtfSubfield) {
                return false;
            }
            // Another entry of the same position when there is one, else the same entry.
            const int pn = field->node->GetSetNumber();
            int an = field->node->GetFieldNumber();
            const Forms::Engine::FieldDefEntry* entry = Document().GetFieldDefinition(pn, an);
            // Takes the next or previous entry number when it shares the field's position: for an
            // = 3 with entry 4 at the same position, 4 is used; otherwise the same entry is set
            // again.
            for (int candidate : {an + 1, an - 1}) {
                const Forms::Engine::FieldDefEntry* other = Document().GetFieldDefinition(pn, candidate);
                if (entry && other && other->position == entry->position) {
                    an = candidate;
                    break;
                }
            }
            Expect200("changeAlternative", {{"path", field->path}, {"productionNo", pn}, {"automatNo", an}});
        } else if (kind == 4) {
            const Place* start =
                Pick(places, [&](const MtfNode* n) { return n->next && (n->parent || TopLevelCount() > 6); });
            if (!start) {
                return false;
            }
            Expect200("deleteElements",
                      {{"start", start->path}, {"end", SiblingPath(*start, 1 + random_() % 2)}});
        } else {
            const Place* node = Pick(places, [](const MtfNode*) { return true; });
            if (!node) {
                return false;
            }
            // A copy leaves the tree as it is but still counts as one of the edits.
            Expect200("copyElement", {{"path", node->path}});
        }
        return true;
    }

    void Run()
    {
        const std::string original = Text();
        ASSERT_FALSE(original.empty());
        int made = 0;
        // Drawing stops after five times kEdits attempts, so a run of unusable draws cannot loop
        // forever; the ASSERT after it fails if too few edits were made.
        for (int attempts = 0; made < kEdits && attempts < kEdits * 5; ++attempts) {
            made += RandomEdit() ? 1 : 0;
            ASSERT_FALSE(HasFatalFailure()) << "edit " << made;
        }
        ASSERT_EQ(made, kEdits);
        const std::string edited = Text();
        int undone = 0;
        // Undoes until the answer reports nothingToUndo; the count of undos can be below kEdits,
        // as a copy leaves no record and a compound operation can be one step.
        while (Call("undo", Json::object()).text.find("\"nothingToUndo\"") == std::string::npos) {
            ++undone;
        }
        EXPECT_EQ(Text(), original) << undone << " undone";
        int redone = 0;
        while (Call("redo", Json::object()).text.find("\"nothingToRedo\"") == std::string::npos) {
            ++redone;
        }
        // Every step undone must be redoable, and redoing them all must rebuild exactly the edited
        // text.
        EXPECT_EQ(redone, undone);
        EXPECT_EQ(Text(), edited);
    }

    // Each test gets a new fixture, so both documents start from the same seeded sequence.
    std::mt19937 random_{kSeed};
};

TEST_F(RandomEdits, OpgenComesBackExactlyAfterUndoingAndRedoingEverything)
{
    Open(Opgen(), "opgen-valid.txt");
    Run();
}

TEST_F(RandomEdits, VmfComesBackExactlyAfterUndoingAndRedoingEverything)
{
    Open(K051(), "k05.1-valid.txt");
    Run();
}

} // namespace
