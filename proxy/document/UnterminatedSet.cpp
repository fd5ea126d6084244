#include "proxy/document/UnterminatedSet.h"

namespace TealProxy {

namespace {

namespace FE = Forms::Engine;
using FE::MtfNode;

// Every node below the first one, depth first, before the first one's next sibling.
const MtfNode* NextWithin(const MtfNode* node, const MtfNode* top)
{
    if (const MtfNode* child = node->GetFirstChild()) {
        return child;
    }
    for (; node && node != top; node = node->parent) {
        if (node->next) {
            return node->next;
        }
    }
    return nullptr;
}

// The values of a set's fields in order, each with its place, so that any change shows.
std::string ValuesOf(const MtfNode* set)
{
    std::string values;
    for (const MtfNode* n = set->GetFirstChild(); n; n = NextWithin(n, set)) {
        if (const char* text = n->GetText()) {
            values += std::to_string(n->GetFieldNumber()) + ":" + std::to_string(n->GetComponentNumber()) +
                      "=" + text + '\x1f';
        }
    }
    return values;
}

// The last set in document order (sets hold no sets, so the last one met depth first).
const MtfNode* LastSet(const MtfNode* root)
{
    const MtfNode* last = nullptr;
    for (const MtfNode* n = root; n; n = NextWithin(n, nullptr)) {
        if (n->GetType() == FE::kMtfSet) {
            last = n;
        }
    }
    return last;
}

} // namespace

std::optional<UnterminatedSet> UnterminatedSet::Find(const FE::_MSG_ERRORCODE_LIST_T* errors,
                                                     const MtfNode* root)
{
    for (const FE::_MSG_ERRORCODE_LIST_T* e = errors; e; e = e->next) {
        if (e->errorNumber != FE::kErrNotTerminated) {
            continue;
        }
        const MtfNode* set = LastSet(root);
        if (!set) {
            return std::nullopt;
        }
        UnterminatedSet found;
        (void)FE::NodeIdText(set); // gives the set its id number
        found.serial_ = set->serial;
        found.values_ = ValuesOf(set);
        found.error_ = *e;
        found.error_.next = nullptr;
        found.error_.node = nullptr;
        return found;
    }
    return std::nullopt;
}

FE::SharedErrorCodeList UnterminatedSet::StillThere(MtfNode* root) const
{
    for (MtfNode* n = root; n; n = const_cast<MtfNode*>(NextWithin(n, nullptr))) {
        if (n->serial != serial_ || n->GetType() != FE::kMtfSet) {
            continue;
        }
        if (ValuesOf(n) != values_) {
            return {};
        }
        auto* error = new FE::_MSG_ERRORCODE_LIST_T(error_); // NOLINT(cppcoreguidelines-owning-memory)
        error->node = n;
        return FE::SharedErrorCodeList(error);
    }
    return {};
}

} // namespace TealProxy
