// The text a document's tree formats into now, in the type's own form (the packet of a VMF
// message): what a reparse and a template applied to the open document read the message from.
#pragma once

#include <optional>
#include <string>

namespace TealProxy {
class ProxyDocument;
}

namespace TealProxy::ProxyFunctions {

// The text of the document's tree (nothing when it has no tree or the engine gives no text). A
// tree that form cannot hold unchanged (a character a VMF packet has no code for, a set it cannot
// carry) is refused with 50018 naming the values, as a save refuses it, before anything changes:
// the text would open with other values.
std::optional<std::string> TreeText(const ProxyDocument& document);

} // namespace TealProxy::ProxyFunctions
