// The API operation getReadModeMessage: the current message as the read-mode JSON the browser
// draws, or the message's schema references when it cannot be parsed; and the run of parser and
// JSON generator that it shares with callers that have a tree and options of their own.
#pragma once

#include "base/mtf/MtfNode.h"
#include "readmode/ReadModeOptions.h"
#include "readmode/json/JsonTextWriter.h"

#include <memory>
#include <string>

namespace TealProxy {
class MsgDefHelper;
class ProxyDocument;
namespace ProxyFunctions {
class ProxyContext;
}
} // namespace TealProxy

namespace TealProxy::ReadMode {

// The current message as read mode and print read it. A message without a tree (its text replaced,
// APP-11 or VMF alike) is reparsed once first; parsable is false when it still has none, or only
// had one after its field descriptors were corrected. document is null without a current document.
struct ReadableDocument
{
    std::shared_ptr<ProxyDocument> document;
    Forms::Engine::MtfNode* root = nullptr;
    bool parsable = false;
};
ReadableDocument ReadCurrentDocument(ProxyFunctions::ProxyContext& context);

// Builds the model of the tree beginning at root (null: an empty message) and writes "opt",
// "header" and "sections" into the object the writer has open.
void buildReadModeJson(Forms::Engine::MtfNode* root, MsgDefHelper& document, const ReadModeOptions& options,
                       JsonTextWriter& out);

// {"unableToParseMessage":true} without a document; that flag with "schemaReferenceInMessage" and
// "schemaReference" for a message without a tree (after one reparse attempt); else the read-mode
// JSON with "before", "after" (when not empty) and "StandardType". Reads "includePositionFieldMarkers".
std::string GetReadModeMessage(ProxyFunctions::ProxyContext& context, const std::string& arguments);

} // namespace TealProxy::ReadMode
