/*
 * Rewrites a document's parse tree in place before it is shown. Composite fields become single
 * text fields holding their components' joined text, and fields holding only the no-data marker on
 * an alternative the template hides are rebuilt on a visible alternative. Both walks go along a
 * sibling list and recurse only into segments, sets and field groups, swapping nodes through
 * Replace and continuing from the node it returns. Each public walk gives the number of nodes
 * replaced, which tells a caller that pointers into the tree may be stale; CollapsedCopy collapses
 * a deep copy and leaves the tree itself untouched.
 */
#include "proxy/query/TreePreparation.h"

#include "base/mtf/MtfNodeCopy.h"
#include "proxy/document/ProxyDocument.h"

#include <memory>
#include <string>
#include <vector>

namespace TealProxy::ProxyFunctions {

namespace {

namespace FE = Forms::Engine;
using FE::MtfNode;

// Only these containers are walked into; a composite is handled whole as one field, so its
// components are never visited.
bool DescendsInto(const MtfNode* node)
{
    const int type = node->GetType();
    return type == FE::kMtfSegment || type == FE::kMtfSet || type == FE::kMtfFieldGroup;
}

// Puts replacement in node's place (the old node is freed) and gives the new node; root is the
// first top-level node of the node's tree.
MtfNode* Replace(MtfNode* root, MtfNode* node, FE::MtfNodeList replacement)
{
    // The callers go on with their sibling loop from the returned node, because the old node, and
    // with it its next pointer, no longer exists.
    MtfNode* fresh = replacement.release();
    // A top-level node has no parent, so root stands in as the head of its sibling list.
    MsgDefHelper::ReplaceNode(node->parent != nullptr ? node->parent->firstChild : root, node, fresh, true);
    return fresh;
}

std::string JoinedComponents(const MtfNode* composite)
{
    std::string text;
    for (const MtfNode* child = composite->GetFirstChild(); child != nullptr; child = child->next) {
        if (const char* part = child->GetText()) {
            text += part;
        }
    }
    // Also true for an empty text: components "12", none and "34" give "1234", while "--" or no
    // text at all gives "-".
    if (text.find_first_not_of('-') == std::string::npos) {
        return "-";
    }
    return text;
}

// Whether the node's value is the no-data marker alone. Every field of the message passes here on
// each whole-tree call: a plain field's text is looked at in place, not copied.
bool HoldsOnlyMarker(const MtfNode* node, char marker)
{
    if (node->GetType() == FE::kMtfComposite) {
        const std::string value = node->GetValueText();
        return value.size() == 1 && value[0] == marker;
    }
    const char* text = node->GetText();
    // text[1] is read only after text[0] matched a non-zero marker, so the string is known to
    // reach that far.
    return text != nullptr && marker != '\0' && text[0] == marker && text[1] == '\0';
}

bool Contains(const int* list, int value)
{
    // The list ends at its first 0 and a null list holds nothing, so a field number of 0 is never
    // found.
    for (const int* p = list; p != nullptr && *p != 0; ++p) {
        if (*p == value) {
            return true;
        }
    }
    return false;
}

// The alternative to show in place of a hidden one, or 0 to keep the node.
int VisibleAlternative(ProxyDocument& document, const MtfNode* node)
{
    const FE::MtfTemplate* settings = document.GetTemplateSettings();
    const FE::SET_DEFINITION_T* set = document.GetSetDefinitionById(node->GetSetNumber());
    const FE::FieldDefEntry* entry = set != nullptr ? set->Field(node->GetFieldNumber()) : nullptr;
    if (settings == nullptr || entry == nullptr) {
        return 0;
    }
    const std::unique_ptr<int[]> hidden =
        settings->GetHiddenAlternatives(node->GetSetNumber(), entry->position);
    // No list, or the node's own number missing from it, means the node already stands on a
    // visible alternative.
    if (!hidden || !Contains(hidden.get(), node->GetFieldNumber())) {
        return 0;
    }
    std::vector<int> alternatives;
    // Alternatives are the fields sharing the entry's position, numbered from 1: with positions 1,
    // 2, 2, 3 and field 2 hidden, they are 2 and 3, and 3 is chosen.
    for (std::size_t i = 0; i < set->fields.size(); ++i) {
        if (set->fields[i].position == entry->position) {
            alternatives.push_back(static_cast<int>(i) + 1);
        }
    }
    for (const int alternative : alternatives) {
        if (!Contains(hidden.get(), alternative)) {
            return alternative;
        }
    }
    // When all are hidden the first is given, which the caller skips when it is the node itself.
    return alternatives.empty() ? 0 : alternatives.front();
}

int CollapseBelow(MtfNode* root, MtfNode* first)
{
    int replaced = 0;
    for (MtfNode* node = first; node != nullptr; node = node->next) {
        if (node->GetType() == FE::kMtfComposite) {
            // The new field takes the composite's set and field number, so it stands where the
            // composite stood.
            FE::MtfNodeList field =
                MsgDefHelper::NewFieldNode(node->GetSetNumber(), node->GetFieldNumber(), false);
            field->SetText(JoinedComponents(node).c_str());
            node = Replace(root, node, std::move(field));
            ++replaced;
        } else if (DescendsInto(node)) {
            replaced += CollapseBelow(root, node->GetFirstChild());
        }
    }
    return replaced;
}

int ReplaceHiddenBelow(ProxyDocument& document, MtfNode* first, char marker)
{
    int replaced = 0;
    for (MtfNode* node = first; node != nullptr; node = node->next) {
        const int type = node->GetType();
        if (type == FE::kMtfComposite || type == FE::kMtfField || type == FE::kMtfPlainField) {
            if (!HoldsOnlyMarker(node, marker)) {
                continue;
            }
            const int alternative = VisibleAlternative(document, node);
            // 0 means nothing to move; the node's own number comes back when every alternative is
            // hidden and it is the first.
            if (alternative == 0 || alternative == node->GetFieldNumber()) {
                continue;
            }
            FE::MtfNodeList rebuilt =
                document.NewFieldInstance(node->GetSetNumber(), alternative, false, nullptr);
            if (!rebuilt) {
                continue;
            }
            // A rebuilt container keeps what NewFieldInstance put into it; only a plain field
            // takes the marker as its text.
            if (!rebuilt->IsContainer()) {
                const char text[] = {marker, '\0'};
                rebuilt->SetText(text);
            }
            // The document's root is passed since a top-level field has no parent through which to
            // reach its list.
            node = Replace(document.Root(), node, std::move(rebuilt));
            ++replaced;
        } else if (DescendsInto(node)) {
            replaced += ReplaceHiddenBelow(document, node->GetFirstChild(), marker);
        }
    }
    return replaced;
}

} // namespace

int CollapseCompositeFields(ProxyDocument& document, MtfNode* first)
{
    return CollapseBelow(document.Root(), first);
}

FE::MtfNodeList CollapsedCopy(const MtfNode* root)
{
    FE::MtfNodeList copy;
    FE::CopyMtfNodeList(root, copy);
    // The copy is its own root; its count is dropped, as nothing can yet point into the new copy.
    CollapseBelow(copy.get(), copy.get());
    return copy;
}

int ReplaceHiddenAlternatives(ProxyDocument& document, MtfNode* first)
{
    // Every whole tree passes here: a template without settings of its sets hides no
    // alternative, and its message need not be walked.
    const FE::MtfTemplate* settings = document.GetTemplateSettings();
    // An empty set-settings list means no hidden alternative, so the whole walk is skipped.
    if (settings == nullptr || settings->GetSetSettings().empty()) {
        return 0;
    }
    return ReplaceHiddenBelow(document, first, document.GetNoDataMarker());
}

} // namespace TealProxy::ProxyFunctions
