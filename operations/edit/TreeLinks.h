// Moving one node into, out of and within the document's tree while keeping the document's first
// top-level node right. Shared by the edits and by their undo records, so an edit and its undo
// take exactly the same road.
#pragma once

#include "base/mtf/MtfNode.h"

namespace TealProxy {
class ProxyDocument;
}

namespace TealProxy::Operations {

// Links node (standing alone) after previous; without previous as the parent's first child;
// without either in front of the top level, where it becomes the first node.
void LinkIntoTree(ProxyDocument& document, Forms::Engine::MtfNode* node, Forms::Engine::MtfNode* previous,
                  Forms::Engine::MtfNode* parent);

// Unlinks node (previous: its previous sibling or null) and hands it over, standing alone.
Forms::Engine::MtfNodeList TakeOutOfTree(ProxyDocument& document, Forms::Engine::MtfNode* node,
                                         Forms::Engine::MtfNode* previous);

// Puts replacement (standing alone) in the place of old, which is handed over standing alone.
Forms::Engine::MtfNodeList ReplaceInTree(ProxyDocument& document, Forms::Engine::MtfNode* old,
                                         Forms::Engine::MtfNode* previous,
                                         Forms::Engine::MtfNode* replacement);

} // namespace TealProxy::Operations
