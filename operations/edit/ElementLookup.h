// Finding the element a browser's element path names in the document's tree, with the neighbours
// an edit needs to take it out or put something beside it.
#pragma once

#include "base/mtf/MtfNode.h"
#include "proxy/json/JsonUtil.h"

#include <string_view>

namespace TealProxy {
class ProxyDocument;
}

namespace TealProxy::Operations {

struct ElementLookup
{
    // The path led somewhere; an empty or absent (null) path counts as found with no node: it
    // names the message itself.
    bool found = false;
    Forms::Engine::MtfNode* node = nullptr;
    // The sibling just before the node; null for the first of its level.
    Forms::Engine::MtfNode* previous = nullptr;
    // The node of the path's second-to-last element; null at the top level.
    Forms::Engine::MtfNode* parent = nullptr;
};

// The element the path names, read from the argument of that name. A path whose ids lead to no
// element (a typo, ids of a tree the message text has since renewed) is refused with 50006 naming
// the argument, so a caller that finds nothing never answers as if it had done its work; so is a
// path of another kind than an array (a string, a number, an object). An empty or absent (null)
// path is found with no node.
ElementLookup FindElement(const ProxyDocument& document, const JsonUtil::Value& path,
                          std::string_view argument);

// As FindElement, for the calls that work on one element: an empty path, which names none, is
// refused too. The lookup answered always has a node.
ElementLookup FindNode(const ProxyDocument& document, const JsonUtil::Value& path, std::string_view argument);

// The path without its last element (a copy); an empty array for an empty path or a non-array.
JsonUtil::Value ParentPath(const JsonUtil::Value& path);

} // namespace TealProxy::Operations
