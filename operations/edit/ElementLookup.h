// Finding the element a browser's element path names in the document's tree, with the neighbours
// an edit needs to take it out or put something beside it.
#pragma once

#include "proxy/json/JsonUtil.h"
#include "base/mtf/MtfNode.h"

namespace TealProxy {
class ProxyDocument;
}

namespace TealProxy::Operations {

struct ElementLookup
{
    // The path led somewhere; an empty path (or one that is not an array) counts as found with
    // no node.
    bool found = false;
    Forms::Engine::MtfNode* node = nullptr;
    // The sibling just before the node; null for the first of its level.
    Forms::Engine::MtfNode* previous = nullptr;
    // The node of the path's second-to-last element; null at the top level.
    Forms::Engine::MtfNode* parent = nullptr;
};

ElementLookup FindElement(const ProxyDocument& document, const JsonUtil::Value& path);

// The path without its last element (a copy); an empty array for an empty path or a non-array.
JsonUtil::Value ParentPath(const JsonUtil::Value& path);

} // namespace TealProxy::Operations
