// How large a session's message may grow (Server/MaxDocumentSize): every road that sets or grows
// the message (opening a text, replacing it, an edit that adds values or elements) asks here first
// and is refused whole, with error 50032 naming the bound, before it changes anything. So no
// browser can grow its document, and the answers made from it, until its engine runs out of
// memory. A message is measured as its text would be: the bytes of its values, and one for each of
// its elements (a delimiter, a set's end).
#pragma once

#include "base/mtf/MtfNode.h"

#include <cstdint>
#include <string_view>

namespace TealProxy {

class ProxyDocument;

// Server/MaxDocumentSize in bytes, read once.
std::uint64_t MaxDocumentSize();

// The node and everything below it.
std::uint64_t TreeSize(const Forms::Engine::MtfNode* node);
// A sibling list and everything below it.
std::uint64_t ListSize(const Forms::Engine::MtfNode* first);
// The document's message: its tree when it has one, else its stored text.
std::uint64_t DocumentSize(const ProxyDocument& document);

// Refuses the edit under way (50032): the message would pass the bound.
[[noreturn]] void RefuseLargerDocument();
// Refuses (50032) a message of `size` bytes when it passes the bound.
void RequireDocumentSize(std::uint64_t size);
// Refuses (50032) an edit that puts `added` bytes into the document and takes `removed` out of it.
void RequireDocumentGrowth(const ProxyDocument& document, std::uint64_t added, std::uint64_t removed = 0);

} // namespace TealProxy
