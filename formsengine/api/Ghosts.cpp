// Public ghost function: where sets and segments could still be inserted.
#include "formsengine/Engine.h"
#include "formsengine/core/TypeView.h"

namespace Forms::Engine {

namespace {

using Cat::EntryKind;

// Returns a linked list of insertion gaps for one tree level: one before the first node and one
// after each node, each giving the range of entry numbers that could be inserted there. A segment
// that opens a group recurses into its children, covering the entries strictly between the group's
// start and end.
_GHOST_ITEM_T* Level(const TypeView& type, const MtfNode* first, int levelStart, int levelEnd)
{
    const auto& msg = type.Msg();
    std::vector<const MtfNode*> nodes;
    // Only set and segment nodes whose set number lies within 1 to Count() take part; all other
    // siblings are ignored.
    for (const MtfNode* n = first; n; n = n->next) {
        int a = n->GetSetNumber();
        if ((n->GetType() == kMtfSet || n->GetType() == kMtfSegment) && a >= 1 && a <= msg.Count()) {
            nodes.push_back(n);
        }
    }
    _GHOST_ITEM_T* head = nullptr;
    _GHOST_ITEM_T** tail = &head;
    try {
        for (std::size_t p = 0; p <= nodes.size(); ++p) {
            int firstEntry = levelStart;
            _GHOST_ITEM_T* children = nullptr;
            if (p > 0) {
                const MtfNode* node = nodes[p - 1];
                int a = node->GetSetNumber();
                const auto& e = msg.Entry(a);
                // After a repeatable entry, the same entry may be inserted again, so the gap
                // starts at a. After a group start, the gap starts past the group's end entry.
                if (e.repeatable) {
                    firstEntry = a;
                } else {
                    firstEntry = e.kind == EntryKind::Start ? e.partner + 1 : a + 1;
                }
                if (node->GetType() == kMtfSegment && e.kind == EntryKind::Start) {
                    children = Level(type, node->GetFirstChild(), a + 1, e.partner - 1);
                }
            }
            // A gap ends just before the next node's entry, or at levelEnd after the last node.
            // For example, with non-repeatable nodes 2 and 5 in a 7-entry message, the gaps are 1
            // to 1, 3 to 4, and 6 to 7.
            int lastEntry = p < nodes.size() ? nodes[p]->GetSetNumber() - 1 : levelEnd;
            // An empty range is kept only when it carries children. In that case, first is set to
            // last + 1, so first greater than last marks that nothing can go there.
            if (firstEntry <= lastEntry || children) {
                _GHOST_ITEM_T* item = nullptr;
                try {
                    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): C record, released by its F_ function
                    item = new _GHOST_ITEM_T;
                } catch (...) {
                    // Frees the child list before rethrowing, because the item that was to own it
                    // could not be made.
                    F_GHOST_ITEM_T(children);
                    throw;
                }
                item->position = static_cast<int>(p);
                item->first = firstEntry <= lastEntry ? firstEntry : lastEntry + 1;
                item->last = lastEntry;
                item->children = children;
                *tail = item;
                // tail always points at the last next pointer, so items are appended in position
                // order without walking the list.
                tail = &item->next;
            }
        }
    } catch (...) {
        // On any failure, the whole partial list is released, including the child lists already
        // attached to its items.
        F_GHOST_ITEM_T(head);
        throw;
    }
    return head;
}

} // namespace

GhostHolder MsgGhost(const MsgId& id, const MtfNode* root)
{
    TypeView type = RequireView(id);
    // The top level covers every entry of the message, from 1 to Count().
    return GhostHolder(Level(type, root, 1, type.Msg().Count()));
}

} // namespace Forms::Engine
