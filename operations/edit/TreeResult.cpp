/*
 * Renders the document's current tree into a reply, either as a JSON value or straight into open
 * reply text, with the sets and fields lists always switched on.
 */
#include "operations/edit/TreeResult.h"

#include "proxy/document/ProxyDocument.h"

namespace TealProxy::Operations {

void AddTreeResult(ProxyDocument& document, JsonUtil::Value& result, TreeExpandOptions options)
{
    options.withLists = true;
    Forms::Engine::MtfTree tree(document.Root());
    ParseTreeExpand expand(document, tree, result, options);
}

void AddTreeResult(ProxyDocument& document, std::string& out, TreeExpandOptions options)
{
    options.withLists = true;
    Forms::Engine::MtfTree tree(document.Root());
    ParseTreeExpand expand(document, tree, out, options);
}

void AppendMembers(std::string& out, const JsonUtil::Value& object)
{
    const std::string text = JsonUtil::Write(object);
    if (text.size() <= 2) {
        return;
    }
    // A comma goes in only after an earlier member: {"a":1} appended to "{" gives {"a":1, and the
    // object stays open.
    if (out.back() != '{') {
        out += ',';
    }
    out.append(text, 1, text.size() - 2);
}

} // namespace TealProxy::Operations
