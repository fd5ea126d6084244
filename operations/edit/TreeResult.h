// How an edit answers with the changed part of the browser's tree: the tree expansion of the
// document's current tree into the reply object, always with the "sets" and "fields" lists.
#pragma once

#include "proxy/json/JsonUtil.h"
#include "proxy/tree/ParseTreeExpand.h"

#include <string>

namespace TealProxy {
class ProxyDocument;
}

namespace TealProxy::Operations {

// Adds the tree members to result (see ParseTreeExpand.h): options.node is the start node (null
// with anchorOnly lists the top level; null otherwise renders the whole tree).
void AddTreeResult(ProxyDocument& document, JsonUtil::Value& result, TreeExpandOptions options);
// The same members written straight into the text of the reply, exactly as JsonUtil::Write writes
// them: out holds the start of an object and is left open after them. A reply that carries a large
// part of the tree is many times its text's size as a JSON value.
void AddTreeResult(ProxyDocument& document, std::string& out, TreeExpandOptions options);
// Appends the members of the object to the open object text out, as JsonUtil::Write writes them.
void AppendMembers(std::string& out, const JsonUtil::Value& object);

// Shorthands for the requests the edits make.
inline TreeExpandOptions StartIncluded(Forms::Engine::MtfNode* node, bool recurse)
{
    TreeExpandOptions options;
    options.node = node;
    options.includeNode = true;
    options.recurse = recurse;
    return options;
}
inline TreeExpandOptions ParentMode(Forms::Engine::MtfNode* parent)
{
    TreeExpandOptions options;
    options.node = parent;
    options.anchorOnly = true;
    return options;
}

} // namespace TealProxy::Operations
