// Loading a piece of message text as one element of the document: canLoadContents tells whether
// it parses as that element, loadContents shows its tree or pastes it into the message as one
// undo step.
#pragma once

#include "formsengine/Engine.h"
#include "proxy/ProxyContext.h"

#include <string>
#include <vector>

namespace TealProxy {
class ProxyDocument;
}

namespace TealProxy::Operations {

using ProxyFunctions::ProxyContext;

// {"canLoadContents": bool}; false for anything that fails.
std::string CanLoadContents(ProxyContext& context, const std::string& arguments);
// The parse's "fileError" list and either the element's tree or, with insertInMessage, the undo
// state "do" (the nodes join the document as one undo step).
std::string LoadContents(ProxyContext& context, const std::string& arguments);

// Where parsed top-level nodes went: in order, the first after previous (null: the document had
// no tree and took them as its tree).
struct InsertedNodes
{
    Forms::Engine::MtfNode* previous = nullptr;
    std::vector<Forms::Engine::MtfNode*> nodes;
};

// Links the top-level nodes of parsed into the document's top level, in order, after the last
// node whose successor's set number is not greater than the first parsed node's (the document's
// first node stays first); a document without a tree takes them as its tree.
InsertedNodes InsertParsedNodes(ProxyDocument& document, Forms::Engine::SharedMtfNode parsed);

} // namespace TealProxy::Operations
