// Opening a message text as the session's document: identification of its type by the forms
// engine, extraction from a larger buffer, and the replies that ask the browser to pick a
// template or report that the text cannot be parsed.
#pragma once

#include "formsengine/Engine.h"
#include "proxy/load/TemplateArgs.h"

#include <memory>
#include <string>

namespace TealProxy {
class FormsMetaDataMessage;
class ProxyDocument;
} // namespace TealProxy

namespace TealProxy::ProxyFunctions {

class ProxyContext;

struct OpenFlags
{
    bool instantiateAllElements = false;
    bool bestMatch = false;  // let identify-and-validate choose the type, no candidate step
    bool importFile = false; // with a current document: open the text on its template
    bool reidentify = false; // without a text: open the document's message anew (else reparse)
    bool updateTimestamp = true;
    bool isBinary = false;
};

// Opens text (null: the current document or the pending template's message) and gives the reply
// JSON text (also stored in result). No text, no document and no pending template: error 50010.
// The current document, its undo history and its auto-recover copy stay until a new document has
// opened: a text that is not identified, waits for a template choice, does not parse or fails
// leaves them as they were.
std::string OpenDocument(ProxyContext& context, std::string& result, const std::string* text,
                         const OpenFlags& flags);

// Opens text with the named template (error 50012 when it does not exist); a failure leaves the
// current document as it was.
std::string OpenDocumentWithTemplate(ProxyContext& context, std::string& result, const std::string& text,
                                     bool instantiateAllElements, const TemplateArgs& args,
                                     bool updateTimestamp, bool isBinary);

// Makes the message the pending template with the candidates of ids (null: none) and gives
// {"selectTemplate", "noMatchingTemplatesFound", "readOnly", "schemaReferenceInMessage"}.
std::string ReplyTemplateSelection(ProxyContext& context, std::string& result,
                                   const FormsMetaDataMessage& message,
                                   const Forms::Engine::MessageIdList* ids, int flags,
                                   const Forms::Engine::SchemaReference& reference);

// Makes the message the pending template without candidates and gives {"unableToParseMessage",
// "readOnly", "schemaReferenceInMessage"[, "schemaReference"]}: "schemaReference" only of the
// document the text opened as (its type known, its text kept for a later parse), never of the
// document open before, which is no part of the text.
std::string ReplyUnableToParse(ProxyContext& context, std::string& result,
                               const FormsMetaDataMessage& message,
                               const Forms::Engine::SchemaReference& reference,
                               ProxyDocument* opened = nullptr);

// Replaces the current document by a new one; the undo history of the old one goes with it.
void ReplaceDocument(ProxyContext& context, std::shared_ptr<ProxyDocument> document);

} // namespace TealProxy::ProxyFunctions
