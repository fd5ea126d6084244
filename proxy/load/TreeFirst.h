// Which operations work on the document's tree, and bringing the tree up from the stored text
// before they run. Replacing the whole text leaves the document without a tree until something
// parses it; an edit on the missing tree would make its one new node the whole message, and a
// search would find nothing in a text that holds the word. The stored text and the tree are one
// document: an operation that needs the tree parses the text first.
#pragma once

#include <string_view>

namespace TealProxy::ProxyFunctions {

class ProxyContext;

enum class TreeNeed
{
    None, // works on the text, or takes care of a missing tree itself
    Read, // reads the tree: parsed first, and goes on without one when the text does not parse
    Edit  // changes the tree: parsed first, and refused when the text gives no tree
};

TreeNeed TreeNeedOf(std::string_view operation);

// When the session's document has no tree and the operation needs one, parses the stored text as
// getMessageTree does. An edit is then refused with error 50010 naming the operation when the
// text still gives no tree (a document with no text at all goes on with an empty one).
void ParseStoredTextFor(ProxyContext& context, std::string_view operation);

} // namespace TealProxy::ProxyFunctions
