/*
 * Moves single nodes into, out of and within the document's tree for the edits and their undo
 * records, keeping the document's first node right. A node taken out or replaced comes back with
 * its next link cleared, owned by the returned list.
 */
#include "operations/edit/TreeLinks.h"

#include "proxy/document/ProxyDocument.h"

namespace TealProxy::Operations {

using Forms::Engine::MtfNode;
using Forms::Engine::MtfNodeList;

void LinkIntoTree(ProxyDocument& document, MtfNode* node, MtfNode* previous, MtfNode* parent)
{
    if (previous) {
        InsertNodeAfter(previous, node);
    } else if (parent) {
        InsertChildNode(parent, node, 0);
    } else {
        // Cleared so that a node handed in standing alone brings no old parent or sibling link to
        // the top level.
        node->parent = nullptr;
        node->next = nullptr;
        InsertSiblingNode(document.Root(), node, 0);
        document.SetFirstNode(node);
    }
}

MtfNodeList TakeOutOfTree(ProxyDocument& document, MtfNode* node, MtfNode* previous)
{
    // Checked before unlinking: when the first top-level node goes, its next sibling becomes the
    // document's first node.
    if (document.Root() == node) {
        document.SetFirstNode(node->next);
    }
    MsgDefHelper::RemoveNode(previous ? previous : node, node, false);
    node->next = nullptr;
    return MtfNodeList(node);
}

MtfNodeList ReplaceInTree(ProxyDocument& document, MtfNode* old, MtfNode* previous, MtfNode* replacement)
{
    const bool first = document.Root() == old;
    MsgDefHelper::ReplaceNode(previous ? previous : old, old, replacement, false);
    if (first) {
        document.SetFirstNode(replacement);
    }
    old->next = nullptr;
    return MtfNodeList(old);
}

} // namespace TealProxy::Operations
