// Building set, field-group and field nodes that match the message definition.
#include "proxy/definition/MsgDefHelper.h"

namespace TealProxy {

using namespace Forms::Engine;

namespace {

// The node stays owned by the returned list until a caller releases it into a tree.
MtfNodeList MakeNode(int type, int setNumber, int fieldNumber, int component, bool creation)
{
    MtfNodeList node(MtfNode::Create(type, setNumber, fieldNumber, component));
    node->SetFlag0(creation);
    node->SetFlag4(true);
    return node;
}

} // namespace

MtfNodeList MsgDefHelper::NewSegmentNode(int segmentNumber, bool creation)
{
    return MakeNode(kMtfSegment, segmentNumber, 0, 0, creation);
}

MtfNodeList MsgDefHelper::NewSetNode(int setNumber, bool creation)
{
    return MakeNode(kMtfSet, setNumber, 0, 0, creation);
}

MtfNodeList MsgDefHelper::NewFieldGroupNode(int setNumber, int fieldNumber, bool creation)
{
    return MakeNode(kMtfFieldGroup, setNumber, fieldNumber, 0, creation);
}

MtfNodeList MsgDefHelper::NewFieldNode(int setNumber, int fieldNumber, bool creation)
{
    return MakeNode(kMtfField, setNumber, fieldNumber, 0, creation);
}

void MsgDefHelper::AddField(MtfNode* parent, MtfNodeList child) const
{
    // A null child is skipped; release hands ownership of the node to the parent's child list.
    if (child) {
        AppendChildNode(parent, child.release());
    }
}

MtfNodeList MsgDefHelper::NewFieldInstance(int setNumber, int fieldNumber, bool creation,
                                           const MtfNode* reuseSource)
{
    // A composite-kind entry ('C') becomes a full composite with subfields in VMF, and a single
    // kMtfField otherwise, which ExpandCompositeField can later expand; other entries, and fields
    // the definition lacks, become kMtfPlainField.
    const FieldDefEntry* entry = GetFieldDefinition(setNumber, fieldNumber);
    MtfNodeList node;
    if (entry && entry->kind == 'C') {
        node = IsVmf() ? NewCompositeFieldInstance(setNumber, fieldNumber, nullptr, creation)
                       : MakeNode(kMtfField, setNumber, fieldNumber, 0, creation);
    } else {
        node = MakeNode(kMtfPlainField, setNumber, fieldNumber, 0, creation);
    }
    // A composite's text lives in its subfields, so only non-composite nodes are filled here;
    // CopyReusedValue runs afterwards, so anything it writes lands on top of the prescribed text.
    if (entry && node->GetType() != kMtfComposite) {
        FillNewFieldText(node.get(), setNumber, entry->position, fieldNumber, GetSetKey(setNumber));
    }
    CopyReusedValue(node.get(), setNumber, fieldNumber, reuseSource);
    return node;
}

MtfNodeList MsgDefHelper::NewCompositeFieldInstance(int setNumber, int fieldNumber,
                                                    const std::vector<std::string>* splitValues,
                                                    bool creation)
{
    MtfNodeList composite = MakeNode(kMtfComposite, setNumber, fieldNumber, 0, creation);
    const FieldDefEntry* entry = GetFieldDefinition(setNumber, fieldNumber);
    if (!entry) {
        return composite;
    }
    const auto& t = *templateEntry_;
    // The number of subfields comes from the engine's composite definition; when it has none, the
    // composite has no children.
    CmpListHolder components =
        GetCmpFldDef(FieldId{t.identifier, entry->fieldClass, t.basicTemplate, entry->key});
    std::size_t nextValue = 0;
    int count = components ? static_cast<int>(components->components.size()) : 0;
    for (int k = 1; k <= count; ++k) {
        MtfNodeList sub = MakeNode(kMtfSubfield, setNumber, fieldNumber, k, creation);
        // Split values fill the subfields in order; once they run out, each remaining subfield
        // takes its template default with variables resolved, unless noDefaults_ is set. For
        // example, 3 components and 2 values leave the third subfield to its default.
        if (splitValues && nextValue < splitValues->size()) {
            sub->SetText((*splitValues)[nextValue++].c_str());
        } else if (!noDefaults_) {
            std::string value;
            if (GetTemplateDefault(setNumber, fieldNumber, value, k)) {
                sub->SetText(ResolveVariable(value).c_str());
            }
        }
        AddField(composite.get(), std::move(sub));
    }
    // The composite is returned detached, with no parent and no sibling.
    composite->parent = nullptr;
    composite->next = nullptr;
    return composite;
}

MtfNodeList MsgDefHelper::ExpandCompositeField(const MtfNode* field)
{
    // Only kMtfField nodes are expanded; an empty text or an unknown definition gives a composite
    // filled with defaults alone.
    if (!field || field->GetType() != kMtfField) {
        return {};
    }
    int s = field->GetSetNumber();
    int f = field->GetFieldNumber();
    const char* text = field->GetText();
    const FieldDefEntry* entry = GetFieldDefinition(s, f);
    if (!entry || !text || !*text) {
        return NewCompositeFieldInstance(s, f, nullptr, false);
    }
    const auto& t = *templateEntry_;
    StringListHolder values =
        SplitField(FieldId{t.identifier, entry->fieldClass, t.basicTemplate, entry->key}, text);
    // A null split result becomes an empty list, so every subfield falls back to its default.
    std::vector<std::string> split = values ? *values : std::vector<std::string>();
    return NewCompositeFieldInstance(s, f, &split, false);
}

MtfNodeList MsgDefHelper::NewFieldGroupInstance(int setNumber, int fieldNumber, bool creation,
                                                const MtfNode* reuseGroup)
{
    MtfNodeList group = MakeNode(kMtfFieldGroup, setNumber, fieldNumber, 0, creation);
    const SET_DEFINITION_T* set = GetSetDefinitionById(setNumber);
    const FieldDefEntry* first = set ? set->Field(fieldNumber) : nullptr;
    if (!first) {
        return group;
    }
    const MtfTemplate* settings = templateSettings_.Get();
    const int groupNumber = first->group;
    // Reuse applies only when the reuse group starts at the same field number; its children then
    // lend their field numbers in order.
    const MtfNode* reuse =
        reuseGroup && reuseGroup->GetFieldNumber() == fieldNumber ? reuseGroup->GetFirstChild() : nullptr;
    int previousPosition = -1;
    // The loop covers the entries from fieldNumber onward while they share its group; consecutive
    // entries at the same position are alternatives, and only the first of each run gets a node,
    // so positions 3, 3, 4 give two children.
    for (int i = fieldNumber; const FieldDefEntry* entry = set->Field(i); ++i) {
        if (entry->group != groupNumber) {
            break;
        }
        bool alternative = entry->position == previousPosition;
        previousPosition = entry->position;
        if (alternative) {
            continue;
        }
        MtfNodeList child;
        if (reuse) {
            int number = reuse->GetFieldNumber();
            child = NewFieldInstance(setNumber, number, creation, nullptr);
            // The child takes the reused node's field number, so a reused alternative keeps the
            // choice made in it.
            CopyReusedValue(child.get(), setNumber, number, reuse);
        } else {
            // The template's default alternative picks the entry number for this position; 0 means
            // the entry itself.
            int chosen = settings ? settings->GetDefaultAlternative(setNumber, entry->position) : 0;
            child = NewFieldInstance(setNumber, chosen != 0 ? chosen : i, creation, nullptr);
        }
        AddField(group.get(), std::move(child));
        // A reuse group with fewer members than positions stops lending numbers once it ends.
        if (reuse) {
            reuse = reuse->next;
        }
    }
    return group;
}

MtfNodeList MsgDefHelper::NewSetInstance(int setNumber, bool creation, const MtfNode* reuseSet)
{
    // A set that the definition does not describe still gets an empty set node; only a number
    // without a key gives null.
    if (GetSetKey(setNumber).empty()) {
        return {};
    }
    MtfNodeList node = MakeNode(kMtfSet, setNumber, 0, 0, creation);
    // The extra flag records that the set was built with a reuse source.
    node->SetExtraFlag(reuseSet != nullptr);
    const SET_DEFINITION_T* set = GetSetDefinitionById(setNumber);
    if (!set) {
        return node;
    }
    const MtfTemplate* settings = templateSettings_.Get();
    // Reuse applies only when the reuse set has the same set number.
    const MtfNode* reuse =
        reuseSet && reuseSet->GetSetNumber() == setNumber ? reuseSet->GetFirstChild() : nullptr;
    int previousPosition = -1;
    const int count = static_cast<int>(set->fields.size());
    for (int i = 1; i <= count; ++i) {
        const FieldDefEntry& entry = *set->Field(i);
        bool alternative = entry.position == previousPosition;
        previousPosition = entry.position;
        if (alternative) {
            continue;
        }
        MtfNodeList child;
        // A group entry builds the whole group without reuse and then skips its other members, so
        // the following entry starts a new child.
        if (entry.group != 0) {
            child = NewFieldGroupInstance(setNumber, i, creation, nullptr);
            // Pass over the rest of this group only: a group that directly follows (another
            // number) gets its own node.
            while (i < count && set->Field(i + 1)->group == entry.group) {
                ++i;
            }
            // previousPosition takes the position of the group's last member, so an entry right
            // after the group at that same position is skipped as an alternative.
            previousPosition = set->Field(i)->position;
        } else if (reuse && set->Field(reuse->GetFieldNumber())) {
            int number = reuse->GetFieldNumber();
            child = NewFieldInstance(setNumber, number, creation, nullptr);
            CopyReusedValue(child.get(), setNumber, number, reuse);
        } else {
            int chosen = settings ? settings->GetDefaultAlternative(setNumber, entry.position) : 0;
            child = NewFieldInstance(setNumber, chosen != 0 ? chosen : i, creation, nullptr);
        }
        AddField(node.get(), std::move(child));
        // A reuse set with fewer children than positions stops lending numbers once it ends.
        if (reuse) {
            // The reuse pointer moves on for every child built, groups included, so the reuse
            // children line up one to one with the new children.
            reuse = reuse->next;
        }
    }
    return node;
}

} // namespace TealProxy
