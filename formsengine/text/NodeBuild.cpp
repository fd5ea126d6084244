// Node building helpers.
#include "formsengine/text/NodeBuild.h"

#include "formsengine/core/FieldCheck.h"

namespace Forms::Engine {

// Walks to the null next slot at the end of the sibling chain, so appending n children costs time
// quadratic in n.
void LinkChild(MtfNode* parent, MtfNode* child)
{
    child->parent = parent;
    MtfNode** slot = &parent->firstChild;
    while (*slot) {
        slot = &(*slot)->next;
    }
    *slot = child;
}

MtfNode* MakeFieldNode(const TypeView& type, int setNumber, int entryNumber, const Cat::FieldEntry& entry,
                       const std::string& text)
{
    const Cat::Format* fmt = type.FormatOf(entry);
    // Only a composite of a binary type is expanded; its sub-fields are numbered from 1 in the
    // order SplitComposite returns them, and the no-data value leaves the composite without
    // children.
    if (fmt && fmt->kind == 'C' && type.IsBinary()) {
        MtfNode* composite = MtfNode::Create(kMtfComposite, setNumber, entryNumber, 0);
        // The guard holds the composite until release() hands it to the caller.
        MtfNodeList guard(composite);
        if (text != type.Pkg().noData) {
            auto parts = SplitComposite(type.Pkg(), *fmt, text);
            for (std::size_t i = 0; i < parts.size(); ++i) {
                MtfNode* sub = MtfNode::Create(kMtfSubfield, setNumber, entryNumber, static_cast<int>(i) + 1);
                sub->SetText(parts[i].c_str());
                LinkChild(composite, sub);
            }
        }
        return guard.release();
    }
    MtfNode* field =
        MtfNode::Create(fmt && fmt->kind == 'C' ? kMtfField : kMtfPlainField, setNumber, entryNumber, 0);
    field->SetText(text.c_str());
    return field;
}

std::string FieldText(const MtfNode* node)
{
    if (!node) {
        return {};
    }
    // Sub-field texts are joined with no separator and null texts are skipped; a null node or null
    // text gives an empty string.
    if (node->GetType() == kMtfComposite) {
        std::string out;
        for (const MtfNode* c = node->GetFirstChild(); c; c = c->next) {
            if (c->GetText()) {
                out += c->GetText();
            }
        }
        return out;
    }
    return node->GetText() ? node->GetText() : std::string();
}

} // namespace Forms::Engine
