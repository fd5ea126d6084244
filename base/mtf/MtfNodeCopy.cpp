// Deep copy of parse-tree node lists.
#include "base/mtf/MtfNodeCopy.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Forms::Engine {

namespace {

// Copies one sibling list under the given parent, hooking the first copy into *slot before
// anything else is copied, so a partial copy is always reachable from the first slot. Containers
// carry their child list, value kinds their text, every node its name (a process-lifetime text the
// copy shares: an unrecognised set is known only by it); extra flag and serial start clear. A text
// that cannot be allocated is copied as null; a node that cannot be allocated throws.
void CopyList(const MtfNode* source, MtfNode* parent, MtfNode** slot)
{
    for (const MtfNode* node = source; node; node = node->next) {
        // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
        auto* copy = static_cast<MtfNode*>(std::calloc(1, sizeof(MtfNode)));
        if (!copy) {
            throw std::bad_alloc();
        }
        copy->flags = node->flags;
        copy->name = node->name;
        copy->parent = parent;
        *slot = copy;
        slot = &copy->next;
        if (node->IsContainer()) {
            CopyList(node->firstChild, copy, &copy->firstChild);
        } else if (node->text) {
            copy->text = strdup(node->text);
        }
    }
}

} // namespace

int CopyMtfNodeList(const MtfNode* source, MtfNodeList& copy)
{
    copy.reset();
    MtfNode* first = nullptr;
    try {
        CopyList(source, nullptr, &first);
    } catch (...) {
        MtfNode::DeleteMtfNode(first);
        throw;
    }
    if (!first) {
        return kMtfCopyEmpty;
    }
    copy.reset(first);
    return 0;
}

} // namespace Forms::Engine
