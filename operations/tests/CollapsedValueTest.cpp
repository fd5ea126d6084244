// The value a collapsed composite takes from its sub-fields.
#include "operations/field/FieldEdits.h"

#include <gtest/gtest.h>

namespace {

using Forms::Engine::MtfNode;
using Forms::Engine::MtfNodeList;

// Builds a composite whose sub-fields form its child chain in the order given, numbered as
// components from 1; a null entry leaves that sub-field with the text SetText makes of null, which
// the cases below read as no value.
MtfNodeList Composite(const std::vector<const char*>& texts)
{
    MtfNodeList composite(MtfNode::Create(Forms::Engine::kMtfComposite, 9, 3, 0));
    MtfNode* last = nullptr;
    int component = 1;
    for (const char* text : texts) {
        MtfNode* sub = MtfNode::Create(Forms::Engine::kMtfSubfield, 9, 3, component++);
        sub->SetText(text);
        sub->parent = composite.get();
        (last ? last->next : composite->firstChild) = sub;
        last = sub;
    }
    return composite;
}

TEST(CollapsedValue, JoinsTheSubfieldsWithHyphenAndEmptyRulesOutsideVmf)
{
    struct Case
    {
        std::vector<const char*> texts;
        bool vmf;
        std::optional<std::string> value;
    };
    // Outside VMF, sub-fields without text add nothing ("17", none, "Z" gives "17Z") and all empty
    // gives no value at all; inside VMF all empty gives "" and "-", "-" stays "--".
    const Case cases[] = {
        {{"-", "-", "-"}, false, "-"},        {{nullptr, nullptr}, false, std::nullopt},
        {{"17", nullptr, "Z"}, false, "17Z"}, {{"-", "-"}, true, "--"},
        {{nullptr, nullptr}, true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TealProxy::Operations::CollapsedValue(Composite(c.texts).get(), c.vmf), c.value);
    }
}

} // namespace
