// Validating one element of a parsed document: sub-fields by component, the empty-mandatory
// option, and the tree left as it was.
#include "operations/validation/ValidateOper.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/document/tests/DocumentTestFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using TealConfig::SetConfigBool;

namespace TealProxy::ProxyFunctions {
namespace {

namespace FE = Forms::Engine;

// Builds a ProxyDocument from the sample text and gives it the tree that ParseMsg parses
// separately, so ValidateOper works on real nodes.
class ValidateOperTest : public Testing::DocumentFixture
{
protected:
    void SetUp() override
    {
        Testing::DocumentFixture::SetUp();
        const std::string text = Testing::ReadSample("opgen-valid.txt");
        document_ =
            std::make_unique<ProxyDocument>(Opgen(), FormsMetaDataMessage(text), &variables_, false, false);
        auto [errors, tree, kind, code] =
            FE::ParseMsg(document_->GetMsgId(), 0, 0, 0, FE::RawView(text), false, false);
        // Only the parsed tree is used; without a tree the test stops in SetUp.
        ASSERT_TRUE(tree);
        document_->SetTree(tree);
    }
    void TearDown() override
    {
        // Tests switch EmptyMandatory off and on, so it goes back to its default; otherwise later
        // tests would see the changed value.
        SetConfigBool(ConfigKeys::EmptyMandatory, ConfigKeys::kEmptyMandatory);
        document_.reset();
        Testing::DocumentFixture::TearDown();
    }

    // The first top-level set of that definition number.
    MtfNode* TopSet(int setNumber) const
    {
        for (MtfNode* node = document_->Root(); node != nullptr; node = node->next) {
            if (node->GetType() == FE::kMtfSet && node->GetSetNumber() == setNumber) {
                return node;
            }
        }
        // Records the failure but returns null, so the caller's ASSERT_NE stops the test.
        ADD_FAILURE() << "no set " << setNumber;
        return nullptr;
    }
    static MtfNode* Child(MtfNode* parent, int index)
    {
        MtfNode* child = parent->GetFirstChild();
        // Index is 1-based: 0 and 1 both give the first child, and 4 takes three steps along next.
        // Past the last child the result is null.
        for (int i = 1; i < index && child != nullptr; ++i) {
            child = child->next;
        }
        return child;
    }
    // "<errorNumber>/<componentNumber>" of each error found for the node.
    std::vector<std::string> Validate(MtfNode* node, ValidateSettings settings)
    {
        std::string answer;
        {
            // The inner block ends list and oper before answer is parsed, so whatever they write
            // on destruction is already in the text.
            JsonUtil::ArrayText list(answer);
            ValidateOper oper(*document_, list, std::move(settings));
            EXPECT_TRUE(oper.Match(nullptr, nullptr, node));
        }
        const JsonUtil::Value result = JsonUtil::Parse(answer);
        std::vector<std::string> found;
        for (const auto& error : result) {
            // Error 11 on component 1 becomes "11/1".
            found.push_back(std::to_string(error["errorNumber"].get<int>()) + "/" +
                            std::to_string(error["componentNumber"].get<int>()));
        }
        return found;
    }

    std::shared_ptr<ProxyDocument> document_;
};

TEST_F(ValidateOperTest, SubFieldIsCheckedAgainstTheComponentItNames)
{
    // REF field 4 is a date-time group: day of month, time, zone, month, year.
    MtfNode* ref = TopSet(4);
    ASSERT_NE(ref, nullptr);
    // The expanded composite stays out of the tree; only its parent link points at REF.
    const FE::MtfNodeList composite = document_->ExpandCompositeField(Child(ref, 4));
    ASSERT_TRUE(composite);
    composite->parent = ref;
    MtfNode* day = composite->GetFirstChild();
    ASSERT_NE(day, nullptr);
    ASSERT_EQ(day->GetType(), FE::kMtfSubfield);

    const struct
    {
        int can;
        const char* value;
        std::vector<std::string> expected;
    } cases[] = {
        {0, "32", {"11/1"}},                                     // 0 and 1 both name the first component
        {1, "32", {"11/1"}}, {1, "15", {}}, {2, "32", {"11/2"}}, // "32" is no time of day
        {99, "32", {}}, // beyond the components: nothing is validated
    };
    for (const auto& c : cases) {
        // Settings are built fresh for each case, so no can or value carries over to the next one.
        ValidateSettings settings;
        settings.value = c.value;
        settings.can = c.can;
        EXPECT_EQ(Validate(day, settings), c.expected) << c.can << " " << c.value;
    }
}

TEST_F(ValidateOperTest, EmptyMandatoryFieldCountsOnlyWhenTheOptionIsOn)
{
    MtfNode* msgid = TopSet(3);
    ASSERT_NE(msgid, nullptr);
    MtfNode* originator = Child(msgid, 4);
    const std::string own = originator->GetText();
    ValidateSettings settings;
    settings.value = "";
    // An empty value on this field gives error 2 with component 0 under the default option.
    EXPECT_EQ(Validate(originator, settings), std::vector<std::string>{"2/0"});
    // The value is only validated and is never written into the node.
    EXPECT_EQ(originator->GetText(), own);

    SetConfigBool(ConfigKeys::EmptyMandatory, false);
    EXPECT_EQ(Validate(originator, settings), std::vector<std::string>{});
    // Here the tree itself is emptied, so validating the whole set with pn 3 meets the empty
    // field.
    originator->SetText("");
    ValidateSettings section;
    section.pn = 3;
    EXPECT_EQ(Validate(msgid, section), std::vector<std::string>{});
    SetConfigBool(ConfigKeys::EmptyMandatory, true);
    EXPECT_EQ(Validate(msgid, section), std::vector<std::string>{"2/0"});
    // The set was validated alone and is linked to its siblings again.
    EXPECT_EQ(msgid->next, TopSet(4));
}

} // namespace
} // namespace TealProxy::ProxyFunctions
