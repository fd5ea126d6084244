#include "operations/edit/ElementLookup.h"

#include "proxy/document/ProxyDocument.h"
#include "proxy/tree/ParseTreeSearch.h"
#include "proxy/tree/TreeSearchOper.h"

namespace TealProxy::Operations {

namespace {

constexpr std::string_view kLeadsNowhere = "the path leads to no element of the message";

} // namespace

ElementLookup FindElement(const ProxyDocument& document, const JsonUtil::Value& path,
                          std::string_view argument)
{
    // An absent path (null) names the message, as an empty one does; any other kind than a list of
    // ids would be read as one too, and an edit would land on the first element.
    if (!path.is_null() && !path.is_array()) {
        JsonUtil::ThrowBadArgument(argument, "the path is no list of element ids");
    }
    FindNodeOper found;
    ParseTreeSearch search;
    ElementLookup lookup;
    lookup.found = search.Find(document.Root(), path, &found);
    if (!lookup.found) {
        JsonUtil::ThrowBadArgument(argument, kLeadsNowhere);
    }
    lookup.node = found.node;
    lookup.previous = found.previous;
    lookup.parent = found.parent;
    return lookup;
}

ElementLookup FindNode(const ProxyDocument& document, const JsonUtil::Value& path, std::string_view argument)
{
    ElementLookup lookup = FindElement(document, path, argument);
    if (!lookup.node) {
        JsonUtil::ThrowBadArgument(argument, kLeadsNowhere);
    }
    return lookup;
}

JsonUtil::Value ParentPath(const JsonUtil::Value& path)
{
    JsonUtil::Value parent = JsonUtil::Value::array();
    if (path.is_array() && !path.empty()) {
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            parent.push_back(path[i]);
        }
    }
    return parent;
}

} // namespace TealProxy::Operations
