// Scope guards for the short-lived changes an operation makes to a parse tree around one engine
// call: a node cut from its following siblings, and a field holding a trial value. The change is
// undone when the guard ends, also when the engine call throws. The nodes must outlive the guard.
#pragma once

#include "base/mtf/MtfNode.h"

#include <optional>
#include <string>

namespace TealProxy {

// The node stands alone for the guard's lifetime: its next link is cleared and put back after.
class DetachedSiblings
{
public:
    explicit DetachedSiblings(Forms::Engine::MtfNode* node) : node_(node), next_(node->next)
    {
        node_->next = nullptr;
    }
    DetachedSiblings(const DetachedSiblings&) = delete;
    DetachedSiblings& operator=(const DetachedSiblings&) = delete;
    ~DetachedSiblings() { node_->next = next_; }

private:
    Forms::Engine::MtfNode* node_;
    Forms::Engine::MtfNode* next_;
};

// The node holds value for the guard's lifetime and its own text (or none) again after.
class TemporaryNodeText
{
public:
    TemporaryNodeText(Forms::Engine::MtfNode* node, const std::string& value) : node_(node)
    {
        if (const char* text = node->GetText()) {
            saved_ = text;
        }
        node_->SetText(value.c_str());
    }
    TemporaryNodeText(const TemporaryNodeText&) = delete;
    TemporaryNodeText& operator=(const TemporaryNodeText&) = delete;
    ~TemporaryNodeText() { node_->SetText(saved_ ? saved_->c_str() : nullptr); }

private:
    Forms::Engine::MtfNode* node_;
    std::optional<std::string> saved_;
};

} // namespace TealProxy
