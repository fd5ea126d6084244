// Where a node stands: the numbers of error records, section numbers and paths, field captions
// and read-only position markers.
#include "proxy/definition/ErrorNodeIndex.h"
#include "proxy/definition/MsgDefLookups.h"
#include "proxy/definition/TextCase.h"

#include <algorithm>

namespace TealProxy {

using namespace Forms::Engine;

namespace {

// Looks only at the container's direct children, so a node nested two levels down is not found; a
// container with no children holds nothing.
bool Holds(const MtfNode* container, const MtfNode* node)
{
    for (const MtfNode* c = container->GetFirstChild(); c; c = c->next) {
        if (c == node) {
            return true;
        }
    }
    return false;
}

} // namespace

// A null record is left alone. ComputeSetNumber fills the segment and set counters, and the field
// number falls back to defaultField when FieldIndexInSet cannot place the field (returns -1).
void MsgDefLookups::LocateNode(_MSG_ERRORCODE_LIST_T* record, const MtfNode* root, const MtfNode* setNode,
                               int defaultField, const MtfNode* fieldNode) const
{
    if (!record) {
        return;
    }
    int counter = 0;
    int segment = 0;
    ComputeSetNumber(root, setNode, segment, counter);
    record->segmentNumber = segment;
    record->setNumber = counter;
    int index = FieldIndexInSet(setNode, fieldNode);
    record->fieldNumber = index == -1 ? defaultField : index;
}

// Counts 1-based across the set's children, with field groups flattened: each member of a group
// counts, the group itself does not. A composite matches when the node is one of its direct
// children. Example: children A, group{B, C}, D give A=1, B=2, C=3, D=4, so D yields 4. Returns -1
// for a null argument, a non-set, or no match.
int MsgDefLookups::FieldIndexInSet(const MtfNode* setNode, const MtfNode* node)
{
    if (!setNode || !node || setNode->GetType() != kMtfSet) {
        return -1;
    }
    int count = 0;
    for (const MtfNode* child = setNode->GetFirstChild(); child; child = child->next) {
        if (child->GetType() == kMtfFieldGroup) {
            for (const MtfNode* member = child->GetFirstChild(); member; member = member->next) {
                ++count;
                if (member == node || (member->GetType() == kMtfComposite && Holds(member, node))) {
                    return count;
                }
            }
            continue;
        }
        ++count;
        if (child == node || (child->GetType() == kMtfComposite && Holds(child, node))) {
            return count;
        }
    }
    return -1;
}

std::string MsgDefLookups::SectionNumber(const MtfNode* first, const MtfNode* target) const
{
    // The index only reads the tree.
    auto* list = const_cast<MtfNode*>(first); // NOLINT(cppcoreguidelines-pro-type-const-cast)
    // A new index is built on every call, so repeated lookups pay for rebuilding it each time.
    return ErrorNodeIndex(list, *this).SectionNumber(target);
}

std::string MsgDefLookups::ErrorSectionNumber(MtfNode* root, const _MSG_ERRORCODE_LIST_T& record) const
{
    const ErrorNodeIndex index(root, *this);
    // The record's segment number, set number and node locate the error's node, which the same
    // index then numbers.
    return index.SectionNumber(index.Find(record.segmentNumber, record.setNumber, record.node));
}

std::vector<MtfNode*> MsgDefLookups::ErrorAncestors(MtfNode* root, const _MSG_ERRORCODE_LIST_T& record) const
{
    // Unlike the two section-number lookups, this index is built without the lookups object.
    return ErrorNodeIndex(root).Ancestors(record.segmentNumber, record.setNumber, record.node);
}

void MsgDefLookups::ErrorSectionPath(JsonUtil::Value& array, const _MSG_ERRORCODE_LIST_T& record,
                                     MtfNode* root) const
{
    std::vector<MtfNode*> chain = ErrorAncestors(root, record);
    // Walking in reverse puts the ids into the array in the opposite order to the one
    // ErrorAncestors returns.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        array.push_back(NodeIdText(*it));
    }
}

// Returns the name of the first position text of the node's set whose position equals the entry's
// position. It is empty for a null argument, an unknown set, or no matching position.
std::string MsgDefLookups::GetFieldPositionText(const MtfNode* node, const FieldDefEntry* entry) const
{
    if (!node || !entry) {
        return {};
    }
    const SET_DEFINITION_T* set = GetSetDefinitionById(node->GetSetNumber());
    if (!set) {
        return {};
    }
    for (const auto& text : set->positions) {
        if (text.position == entry->position) {
            return text.fname;
        }
    }
    return {};
}

// The set's position text is preferred over the entry's display name, and either is lowercased.
// The result is empty when the field or its definition entry is unknown.
std::string MsgDefLookups::GetFieldCaption(const MtfNode* field) const
{
    if (!field) {
        return {};
    }
    const FieldDefEntry* entry = GetFieldDefinition(field->GetSetNumber(), field->GetFieldNumber());
    if (!entry) {
        return {};
    }
    std::string caption = GetFieldPositionText(field, entry);
    if (caption.empty()) {
        caption = entry->displayName;
    }
    return LowerText(caption);
}

// Climbs from the node itself to the nearest enclosing set, and k is the node's 1-based place
// there, possibly -1. The set definition's fixed values are checked first. Only when none sits at
// k is the message-level fixed value for (set number, k) consulted. A definition value at k that
// is not '!' returns false without that fallback.
bool MsgDefLookups::IsPositionMarked(const MtfNode* node) const
{
    const MtfNode* set = node;
    while (set && set->GetType() != kMtfSet) {
        set = set->parent;
    }
    if (!set) {
        return false;
    }
    int k = FieldIndexInSet(set, node);
    if (const SET_DEFINITION_T* definition = GetSetDefinitionById(set->GetSetNumber())) {
        std::vector<const SetFixedValue*> sorted;
        for (const auto& fixed : definition->fixedValues) {
            sorted.push_back(&fixed);
        }
        // The stable sort keeps definition order among equal positions, so the first listed value
        // at k decides. Example: positions 3, 1, 2 with k=2 sort to 1, 2, 3; 1 is skipped, 2
        // decides.
        std::stable_sort(sorted.begin(), sorted.end(), [](const SetFixedValue* a, const SetFixedValue* b) {
            return a->position < b->position;
        });
        for (const SetFixedValue* fixed : sorted) {
            if (fixed->position < k) {
                continue;
            }
            if (fixed->position == k) {
                return fixed->marker == '!';
            }
            // Sorted order means every later value lies beyond k, so the scan can stop.
            break;
        }
    }
    const MsgDefFixedValue* fixed = GetFixedFieldValue(set->GetSetNumber(), k);
    return fixed && fixed->marker == '!';
}

} // namespace TealProxy
