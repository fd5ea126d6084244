// Default values applied over a parse tree.
#include "proxy/tree/ApplyDefaultValues.h"

#include "proxy/definition/MsgDefValues.h"

namespace TealProxy {

using Forms::Engine::kMtfComposite;
using Forms::Engine::MtfNode;
using Forms::Engine::MtfNodeIterator;

ApplyDefaultValues::ApplyDefaultValues(MsgDefValues& document, Forms::Engine::MtfTree& tree, bool force)
    : document_(document), force_(force)
{
    VisitMessage(tree);
}

void ApplyDefaultValues::Fill(MtfNode* field)
{
    // A present text, even an empty one, is the user's unless defaults are forced.
    if (field->GetText() != nullptr && !force_) {
        return;
    }
    const std::string value = document_.DefaultValueForNode(field);
    if (!value.empty()) {
        field->SetText(value.c_str());
    }
}

void ApplyDefaultValues::VisitField(MtfNode* field)
{
    if (!field) {
        return;
    }
    if (field->GetType() == kMtfComposite) {
        for (MtfNodeIterator it(field->GetFirstChild()); !it.AtEnd(); it.Next()) {
            Fill(it.Current());
        }
        return;
    }
    Fill(field);
}

} // namespace TealProxy
