// How large a session's message may grow (Server/MaxDocumentSize), measured one way on every road:
// the bytes of its text form (as the engine writes it without options) and one for each node that
// text does not show (Forms::Engine::MeasureMsg); a document without a tree measures its text. A
// message opened from any form this program saves measures no more than the message saved, so
// whatever the editor accepted and saved opens again; and since every node counts, no browser can
// grow its document, and the answers made from it, until its engine runs out of memory.
//
// Every road that sets or grows the message asks here first and is refused whole, with error 50032
// naming the bound, before it changes anything: an open, once the new document is made (its tree
// parsed, its defaults applied) and before it replaces the open one; a replaced text, measured as
// the message it parses into; an edit, measured by the sets it changes before and after it. The
// document's size is kept with it between the calls that leave the tree as it was (a whole measure
// is one formatting of the message), and forgotten after any other call (KeepsDocumentSize).
#pragma once

#include "base/mtf/MtfNode.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace TealProxy {

class ProxyDocument;

// Server/MaxDocumentSize in bytes, read once.
std::uint64_t MaxDocumentSize();

// The measure of the sibling list from first and all below it, as part of the document's message.
std::uint64_t MeasureNodes(const ProxyDocument& document, const Forms::Engine::MtfNode* first);
// The measure of the part of the message that a change of node changes: the set that holds it (or
// the node itself, a set or segment); sets are measured each on its own.
const Forms::Engine::MtfNode* ChangedPart(const Forms::Engine::MtfNode* node);
// The measure of each part once (parts listed twice count once), every one on its own.
std::uint64_t MeasureParts(const ProxyDocument& document, std::vector<const Forms::Engine::MtfNode*> parts);

// The document's message: its tree measured (kept with the document until the tree changes), else
// its stored text's bytes.
std::uint64_t DocumentSize(ProxyDocument& document);

// Refuses the edit under way (50032): the message would pass the bound.
[[noreturn]] void RefuseLargerDocument();
// Refuses (50032) a message of `size` when it passes the bound.
void RequireDocumentSize(std::uint64_t size);

// Refuses (50032) an edit that turns parts of the document measuring `before` into parts measuring
// `after` when the message would then pass the bound; otherwise the document's size becomes the
// one it has once the edit is made, which the caller makes next.
void RequireChangedSize(ProxyDocument& document, std::uint64_t before, std::uint64_t after);

// Values about to be put into fields of the document (an empty text clears a field): each field's
// set is measured before and with the value in place, which is then put back; refused or kept as
// RequireChangedSize says.
void RequireValuesFit(ProxyDocument& document,
                      const std::vector<std::pair<Forms::Engine::MtfNode*, std::string>>& values);
void RequireValueFits(ProxyDocument& document, Forms::Engine::MtfNode* field, const std::string& value);

// Refuses (50032) a document just opened or made (its tree parsed, defaults applied) whose message
// passes the bound; otherwise keeps its size with it.
void RequireOpenedDocumentSize(ProxyDocument& document);

// Refuses (50032) a text that is to replace the document's message when the message it parses into
// (as the document parses its text) passes the bound, or its bytes do when it parses into none.
void RequireReplacingTextSize(ProxyDocument& document, const std::string& text);

// Whether the operation keeps the document's size right: it leaves the tree as it was, or it is an
// edit that measured itself. After any other one the size is forgotten and measured again.
bool KeepsDocumentSize(std::string_view operation);

} // namespace TealProxy
