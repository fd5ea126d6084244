// Conversion of collected errors into the engine's error list.
#include "formsengine/core/ErrorList.h"

#include "formsengine/core/TypeView.h"

#include <cstring>
#include <unordered_map>

namespace Forms::Engine {

namespace {

void CopyName(char (&target)[100], const std::string& text)
{
    std::size_t n = std::min(text.size(), sizeof(target) - 1);
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

// The set or segment a node lies in (the node itself when it is one).
const MtfNode* OwnSet(const MtfNode* node)
{
    while (node && node->GetType() != kMtfSet && node->GetType() != kMtfSegment) {
        node = node->parent;
    }
    return node;
}

// The ordinals of the sets and segments in the table, counted through the whole tree: a set is
// numbered in document order, a segment with the number of its first set. The table holds only
// the nodes errors name, so a walk of a large message fills no table as large as it.
void Number(const MtfNode* node, int& counter, std::unordered_map<const MtfNode*, int>& ordinals)
{
    for (; node; node = node->next) {
        int type = node->GetType();
        if (type == kMtfSet) {
            ++counter;
            if (const auto named = ordinals.find(node); named != ordinals.end()) {
                named->second = counter;
            }
        } else if (type == kMtfSegment) {
            int first = counter + 1;
            Number(node->GetFirstChild(), counter, ordinals);
            if (const auto named = ordinals.find(node); named != ordinals.end()) {
                named->second = first;
            }
        }
    }
}

} // namespace

_MSG_ERRORCODE_LIST_T* BuildErrorList(const ErrorRecs& errors, const MtfNode* root, const TypeView* type,
                                      const NodeSpans* spans)
{
    if (errors.empty()) {
        return nullptr;
    }
    // The sets and segments the errors lie in (0 until the walk numbers them; one the tree does not
    // hold keeps 0).
    std::unordered_map<const MtfNode*, int> ordinals;
    ordinals.reserve(2 * errors.size());
    for (const auto& e : errors) {
        if (const MtfNode* set = OwnSet(e.node)) {
            ordinals.emplace(set, 0);
            if (set->GetType() == kMtfSet && set->parent && set->parent->GetType() == kMtfSegment) {
                ordinals.emplace(set->parent, 0);
            }
        }
    }
    int counter = 0;
    Number(root, counter, ordinals);

    _MSG_ERRORCODE_LIST_T* head = nullptr;
    _MSG_ERRORCODE_LIST_T** tail = &head;
    try {
        for (const auto& e : errors) {
            // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): C record, released by its F_ function
            auto* r = new _MSG_ERRORCODE_LIST_T;
            *tail = r;
            tail = &r->next;
            r->errorNumber = e.number;
            r->line = e.line;
            r->startColumn = e.startColumn;
            r->endColumn = e.endColumn;
            r->ghostNumber = e.ghostNumber;
            r->fieldNumber = e.fieldNumber;
            r->componentNumber = e.componentNumber;
            r->detail = e.detail;
            r->value = e.value;
            r->node = const_cast<MtfNode*>(e.node);
            r->setDefinitionNumber = e.setDefinition;
            if (spans && r->line == 0) {
                for (const MtfNode* n = e.node; n; n = n->parent) {
                    auto it = spans->find(n);
                    if (it != spans->end()) {
                        r->line = it->second.line;
                        r->startColumn = it->second.startColumn;
                        r->endColumn = it->second.endColumn;
                        break;
                    }
                }
            }
            const MtfNode* set = OwnSet(e.node);
            if (set) {
                r->setDefinitionNumber = set->GetSetNumber();
                r->setNumber = ordinals.at(set);
                const MtfNode* seg = set->GetType() == kMtfSegment ? set : set->parent;
                if (seg && seg->GetType() == kMtfSegment) {
                    r->segmentNumber = ordinals.at(seg);
                    if (type && type->IsSegmentStart(seg->GetSetNumber())) {
                        CopyName(r->segmentName, type->Msg().Entry(seg->GetSetNumber()).longName);
                    }
                }
                if (r->line == 0) {
                    r->line = r->setNumber;
                }
            }
            if (type) {
                int def = r->setDefinitionNumber;
                std::string key = set && def == kUnrecognisedSet ? set->GetName() : type->KeyOf(def);
                CopyName(r->setName, key);
                if (def >= 1 && def <= type->Msg().Count()) {
                    CopyName(r->longSetName, type->Msg().Entry(def).longName);
                } else if (const auto* s = type->SetOf(def)) {
                    CopyName(r->longSetName, s->longName);
                }
            }
        }
    } catch (...) {
        F_MSG_ERRORCODE_LIST_T(head);
        throw;
    }
    return head;
}

} // namespace Forms::Engine
