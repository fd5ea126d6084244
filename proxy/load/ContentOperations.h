// Loading a piece of message text as one element of the document: canLoadContents tells whether
// it parses as that element, loadContents shows its tree or inserts it into the message.
#pragma once

#include "formsengine/Engine.h"
#include "proxy/OperationTable.h"

#include <string>

namespace TealProxy {
class ProxyDocument;
}

namespace TealProxy::ProxyFunctions {

class ProxyContext;

// {"canLoadContents": bool}; false for anything that fails.
std::string CanLoadContents(ProxyContext& context, const std::string& arguments);
// The parse's "fileError" list and either the element's tree or, with insertInMessage, nothing
// more (the nodes join the document, which counts as changed).
std::string LoadContents(ProxyContext& context, const std::string& arguments);

// Links the top-level nodes of parsed into the document's top level, in order, after the last
// node whose successor's set number is not greater than the first parsed node's (the document's
// first node stays first); a document without a tree takes them as its tree.
void InsertParsedNodes(ProxyDocument& document, Forms::Engine::SharedMtfNode parsed);

void RegisterContentOperations(OperationTable& table);

} // namespace TealProxy::ProxyFunctions
