// What a path search over the parse tree does with the node it finds: the callback interface and
// the plain callback that just keeps the node, its previous sibling and its parent.
#pragma once

#include "base/mtf/MtfNode.h"

namespace TealProxy {

using Forms::Engine::MtfNode;

class TreeSearchOper
{
public:
    TreeSearchOper() = default;
    TreeSearchOper(const TreeSearchOper&) = default;
    TreeSearchOper& operator=(const TreeSearchOper&) = default;
    virtual ~TreeSearchOper() = default;

    // Called once with the node the path names, the last matched ancestor (null at the top level)
    // and the sibling visited just before the node (null for the first). An empty path calls it
    // with three nulls.
    virtual bool Match(MtfNode* parent, MtfNode* previous, MtfNode* node) = 0;
};

class FindNodeOper : public TreeSearchOper
{
public:
    bool Match(MtfNode* parentNode, MtfNode* previousNode, MtfNode* foundNode) override
    {
        parent = parentNode;
        previous = previousNode;
        node = foundNode;
        return true;
    }

    MtfNode* node = nullptr;
    MtfNode* previous = nullptr;
    MtfNode* parent = nullptr;
};

} // namespace TealProxy
