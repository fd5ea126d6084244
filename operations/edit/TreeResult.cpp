#include "operations/edit/TreeResult.h"

#include "proxy/document/ProxyDocument.h"

namespace TealProxy::Operations {

void AddTreeResult(ProxyDocument& document, JsonUtil::Value& result, TreeExpandOptions options)
{
    options.withLists = true;
    Forms::Engine::MtfTree tree(document.Root());
    ParseTreeExpand expand(document, tree, result, options);
}

} // namespace TealProxy::Operations
