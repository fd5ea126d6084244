// Makes a node stand alone for an engine call that walks a whole sibling list (formatting or
// validating one element): its next-sibling link is cut for the lifetime of the guard and put back
// when the guard goes, also when the call throws, so the following siblings are never lost.
#pragma once

#include "base/mtf/MtfNode.h"

namespace TealProxy::Operations {

class NextLinkCut
{
public:
    explicit NextLinkCut(Forms::Engine::MtfNode* node) : node_(node), next_(node ? node->next : nullptr)
    {
        if (node_) {
            node_->next = nullptr;
        }
    }
    NextLinkCut(const NextLinkCut&) = delete;
    NextLinkCut& operator=(const NextLinkCut&) = delete;
    ~NextLinkCut()
    {
        if (node_) {
            node_->next = next_;
        }
    }

private:
    Forms::Engine::MtfNode* node_;
    Forms::Engine::MtfNode* next_;
};

} // namespace TealProxy::Operations
