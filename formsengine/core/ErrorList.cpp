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

void Number(const MtfNode* node, int& counter, std::unordered_map<const MtfNode*, int>& ordinals)
{
    for (; node; node = node->next) {
        int type = node->GetType();
        if (type == kMtfSet) {
            ordinals[node] = ++counter;
        } else if (type == kMtfSegment) {
            int first = counter + 1;
            Number(node->GetFirstChild(), counter, ordinals);
            ordinals[node] = first;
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
    std::unordered_map<const MtfNode*, int> ordinals;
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
            const MtfNode* set = e.node;
            while (set && set->GetType() != kMtfSet && set->GetType() != kMtfSegment) {
                set = set->parent;
            }
            if (set) {
                r->setDefinitionNumber = set->GetSetNumber();
                auto it = ordinals.find(set);
                r->setNumber = it == ordinals.end() ? 0 : it->second;
                const MtfNode* seg = set->GetType() == kMtfSegment ? set : set->parent;
                if (seg && seg->GetType() == kMtfSegment) {
                    auto s = ordinals.find(seg);
                    r->segmentNumber = s == ordinals.end() ? 0 : s->second;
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
